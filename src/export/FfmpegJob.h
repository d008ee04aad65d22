#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

/// One ffmpeg run on the calling thread: logs its command and output, reports
/// progress from "time=" against the expected length, and says how it ended.
class FfmpegJob
{
public:
    enum Result { Finished, NotStarted, Crashed, Failed, TimedOut, Aborted };

    FfmpegJob(QString program, QStringList arguments);

    /// Expected output length in seconds; progress is time / length.
    void setExpectedSeconds(int seconds) { m_expectedSeconds = seconds; }
    void setTimeoutMs(qint64 timeoutMs) { m_timeoutMs = timeoutMs; }
    /// Set from another thread to stop the run; the program is killed.
    void setAbortFlag(const std::atomic_bool* abort) { m_abort = abort; }
    /// Called with each new fraction (may exceed 1).
    void setProgressHandler(std::function<void(double)> handler) { m_progress = std::move(handler); }

    /// Runs to the end; the whole standard error is kept.
    Result run();

    QString errorOutput() const { return m_errorOutput; }
    int exitCode() const { return m_exitCode; }
    /// "exit code 1", "crashed", "timed out after 30 s", ...; empty when it finished with 0.
    QString failureText() const;

    /// "ffmpeg" and the arguments, those holding "/" in double quotes.
    static QString commandLine(const QStringList& arguments);

private:
    void readError(QProcess& process);

    QString m_program;
    QStringList m_arguments;
    int m_expectedSeconds = 0;
    qint64 m_timeoutMs = -1;
    const std::atomic_bool* m_abort = nullptr;
    std::function<void(double)> m_progress;
    QString m_errorOutput;
    QString m_errorString;
    int m_exitCode = -1;
    Result m_result = NotStarted;
};
