/*
 * Runs ffmpeg synchronously and turns its end into a Result. run starts the process and polls it
 * in short slices; each slice passes new standard error through readError, which keeps it, logs it
 * and derives progress from it. The handler is therefore called on the thread that called run.
 * failureText words the stored result afterwards.
 */
#include "FfmpegJob.h"

#include "FfmpegOutput.h"
#include "LogManager.h"

#include <QElapsedTimer>

FfmpegJob::FfmpegJob(QString program, QStringList arguments)
    : m_program(std::move(program))
    , m_arguments(std::move(arguments))
{
}

QString FfmpegJob::commandLine(const QStringList& arguments)
{
    // This text is only for the log. The process receives the argument list itself, so the quoting
    // here does not affect the run.
    QString line = QStringLiteral("ffmpeg");
    for (const QString& argument : arguments) {
        line += QLatin1Char(' ');
        if (argument.contains(QLatin1Char('/')))
            line += QLatin1Char('"') + argument + QLatin1Char('"');
        else
            line += argument;
    }
    return line;
}

void FfmpegJob::readError(QProcess& process)
{
    const QString text = QString::fromLocal8Bit(process.readAllStandardError());
    if (text.isEmpty())
        return;
    m_errorOutput += text;
    LogManager::writeDebug(text, LogManager::FFmpeg);
    // Without a handler or an expected length there is no fraction to report, but the text has
    // already been kept and logged.
    if (!m_progress || m_expectedSeconds <= 0)
        return;
    // A chunk may hold several reports; the newest one counts.
    const int last = text.lastIndexOf(QLatin1String("time="));
    if (last < 0)
        return;
    // Cutting at the last marker makes progressTimeMs, which takes the first one, read the newest
    // report. 15000 ms of an expected 60 s gives 0.25; an unreadable time gives -1 and no report.
    const qint64 ms = FfmpegOutput::progressTimeMs(text.mid(last));
    if (ms >= 0)
        m_progress(ms / 1000.0 / m_expectedSeconds);
}

FfmpegJob::Result FfmpegJob::run()
{
    LogManager::writeDebug(commandLine(m_arguments), LogManager::FFmpeg);
    if (m_program.isEmpty()) {
        m_errorString = QStringLiteral("ffmpeg was not found");
        return m_result = NotStarted;
    }
    QProcess process;
    process.setProgram(m_program);
    process.setArguments(m_arguments);
    // ffmpeg listens for key presses on its standard input; the null device keeps it from waiting
    // there.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(30000)) {
        m_errorString = process.errorString();
        return m_result = NotStarted;
    }
    QElapsedTimer clock;
    clock.start();
    // Waited in slices so that a stop request or the time-out is seen promptly.
    for (;;) {
        const bool ended = process.waitForFinished(100);
        readError(process);
        const QByteArray out = process.readAllStandardOutput();
        if (!out.isEmpty())
            LogManager::writeDebug(QString::fromLocal8Bit(out), LogManager::FFmpeg);
        // waitForFinished also returns false when the process had already ended, so the state is
        // checked too; otherwise the loop would not stop.
        if (ended || process.state() == QProcess::NotRunning)
            break;
        const bool aborted = m_abort && m_abort->load();
        // A negative time-out means no limit. If a stop request and the time-out coincide, the
        // stop request names the result.
        const bool late = m_timeoutMs >= 0 && clock.elapsed() > m_timeoutMs;
        if (aborted || late) {
            process.kill();
            // The process gets time to go down before its QProcess object is destroyed on return.
            process.waitForFinished(10000);
            return m_result = aborted ? Aborted : TimedOut;
        }
    }
    readError(process);
    m_exitCode = process.exitCode();
    // Checked before the exit code, which means nothing after a crash.
    if (process.exitStatus() == QProcess::CrashExit)
        return m_result = Crashed;
    return m_result = (m_exitCode == 0 ? Finished : Failed);
}

QString FfmpegJob::failureText() const
{
    switch (m_result) {
    case Finished:
        return QString();
    case NotStarted:
        return QStringLiteral("ffmpeg did not start (%1)").arg(m_errorString);
    case Crashed:
        return QStringLiteral("ffmpeg crashed");
    case Failed:
        return QStringLiteral("ffmpeg ended with exit code %1").arg(m_exitCode);
    case TimedOut:
        return QStringLiteral("ffmpeg timed out after %1 s").arg(m_timeoutMs / 1000);
    case Aborted:
        return QStringLiteral("ffmpeg was stopped");
    }
    return QString();
}
