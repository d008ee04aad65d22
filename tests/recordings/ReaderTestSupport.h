#pragma once

#include "NvrWriter.h"

#include <QByteArray>
#include <QFile>
#include <QFutureWatcher>
#include <QIODevice>
#include <QList>
#include <QSignalSpy>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace ReaderTestSupport {

/// A hand-made video record: enough for the reader's header-only scans.
struct VideoRecord {
    char idChar = '0';
    bool key = false;
    qint64 pts = 0;
    int dataSize = 64;
    qint64 offset = 0; ///< filled by buildFile()
};

/// Header area, the records (data of zero bytes, which never look like an id) and
/// padding so that the last record is within the scanner's reach.
inline QByteArray buildFile(QList<VideoRecord>& records, qint64 padToSize = 0)
{
    QByteArray bytes = NvrWriter::headerArea(NvrRecordingPlan::Header(),
                                             QStringLiteral("0000000000000001-190305-081500-082000-1HP20010000001.nvr"));
    for (VideoRecord& record : records) {
        record.offset = bytes.size();
        bytes.append(NvrWriter::videoRecord(record.idChar, record.key ? '0' : '1', record.pts, QByteArray(),
                                            QByteArray(record.dataSize, '\0')));
    }
    bytes.append(2048, '\0');
    if (padToSize > bytes.size())
        bytes.append(int(padToSize - bytes.size()), '\0');
    return bytes;
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

/// A random-access device over a byte array whose reads hand out at most chunk bytes.
class ShortReadDevice : public QIODevice
{
public:
    ShortReadDevice(const QByteArray& data, int chunk)
        : m_data(data)
        , m_chunk(chunk)
    {
    }
    ~ShortReadDevice() override
    {
        if (onDestroy)
            onDestroy();
    }
    /// Called on the reading thread after every read, with the number of reads so far.
    std::function<void(int)> onRead;
    std::function<void()> onDestroy;
    /// Reads that start at or after this offset fail (-1), as a link that went silent.
    qint64 failFrom = -1;
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_data.size(); }
    bool seek(qint64 pos) override
    {
        m_at = pos;
        return QIODevice::seek(pos);
    }
    int reads() const { return m_reads; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        ++m_reads;
        if (failFrom >= 0 && m_at >= failFrom) {
            setErrorString(QStringLiteral("no answer"));
            return -1;
        }
        const qint64 n = qMax<qint64>(0, qMin<qint64>(qMin<qint64>(maxSize, m_chunk), m_data.size() - m_at));
        memcpy(data, m_data.constData() + m_at, size_t(n));
        m_at += n;
        if (onRead)
            onRead(m_reads);
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
    int m_chunk;
    qint64 m_at = 0;
    int m_reads = 0;
};

/// Runs work on a pool thread; a hang ends the test process instead of blocking ctest.
inline void runWithWatchdog(const char* what, std::function<void()> work, int timeoutMs = 30000)
{
    QFutureWatcher<void> watcher;
    QSignalSpy finished(&watcher, &QFutureWatcher<void>::finished);
    watcher.setFuture(QtConcurrent::run(work));
    if (!watcher.isFinished() && !finished.wait(timeoutMs) && !watcher.isFinished()) {
        fprintf(stderr, "FAIL! watchdog: '%s' did not finish within %d ms\n", what, timeoutMs);
        fflush(stderr);
        std::_Exit(3);
    }
}

} // namespace ReaderTestSupport
