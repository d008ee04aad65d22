#pragma once

#include "OffsetReader.h"
#include "TevLinkConfig.h"

#include <QIODevice>
#include <QString>

class NetworkFileClient;

/// A recording on the storage server, read like a local file: random access over a
/// link of its own. Reads are served from a window of at least 64 KiB, so the
/// record reader's many small reads cost one request per window. A failed or
/// unanswered request reads as an error (-1), never as the end of the file.
class NetworkFileStream : public QIODevice, public OffsetReader
{
    Q_OBJECT

public:
    /// path is the recording's server path as the server's file list gives it.
    NetworkFileStream(const QString& path, const TevLinkConfig& config, QObject* parent = nullptr);
    ~NetworkFileStream() override;

    /// Connects, says hello with the share key and opens the file; any failure
    /// drops the link and leaves the stream closed. Reads are never buffered here:
    /// the client's window is the buffer.
    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 pos) override;
    bool atEnd() const override;
    bool reset() override;
    qint64 bytesAvailable() const override;
    qint64 bytesToWrite() const override { return 0; }

    /// Reads on across windows up to maxSize or the end of the file; the stream's
    /// position stays (the record scanner sets it when it is done).
    qint64 readAtOffset(qint64 offset, char* data, qint64 maxSize) override;

    QString path() const { return m_path; }
    NetworkFileClient* client() const { return m_client; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    QString m_path;
    QString m_shareKey;
    NetworkFileClient* m_client;
};
