#pragma once

#include <QIODevice>
#include <QString>

#include <vector>

/// Read-only device over a local recording, made for the record scanner's access
/// pattern: many small reads and short forward jumps. Reads are served from one
/// block read ahead with a positioned read, so positioning costs no system call and
/// the size is taken once at open.
class RecordingFileDevice : public QIODevice
{
    Q_OBJECT

public:
    static constexpr qint64 BlockSize = 64 * 1024;

    explicit RecordingFileDevice(const QString& path, QObject* parent = nullptr);
    ~RecordingFileDevice() override;

    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    bool seek(qint64 pos) override;
    qint64 bytesAvailable() const override;
    bool atEnd() const override;

    QString fileName() const { return m_path; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    qint64 readAt(char* data, qint64 offset, qint64 length);

    QString m_path;
    int m_fd = -1;
    qint64 m_size = 0;
    qint64 m_pos = 0;
    std::vector<char> m_block;
    qint64 m_blockStart = 0;
    qint64 m_blockLength = 0;
};
