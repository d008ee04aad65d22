#pragma once

#include "OffsetReader.h"

#include <QIODevice>
#include <QString>

#include <cstdlib>
#include <memory>

/// Read-only device over a local recording, made for the record scanner's access
/// pattern: many small reads and forward jumps. Reads are served from one block read
/// ahead with a positioned read, so positioning costs no system call and the size is
/// taken once at open. A reader that reads on, or jumps a little, gets large blocks;
/// one that jumps far past each block (a header-only scan passing over large
/// payloads) gets small ones, so the payloads are not copied.
class RecordingFileDevice : public QIODevice, public OffsetReader
{
    Q_OBJECT

public:
    /// Reads of at least this many bytes go straight to the caller.
    static constexpr qint64 DirectReadSize = 64 * 1024;
    static constexpr qint64 MaxBlockSize = 256 * 1024;
    static constexpr qint64 MinBlockSize = 8 * 1024;
    /// A jump this far past the block's end makes the next block a small one.
    static constexpr qint64 FarJump = 32 * 1024;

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

    /// Up to maxSize bytes at offset, served like a read but without moving the
    /// device's position: the record scanner keeps its own and seeks once at the end.
    /// Returns the count (less at the end of the file) or -1 when the read failed.
    qint64 readAtOffset(qint64 offset, char* data, qint64 maxSize) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    qint64 preadFully(char* data, qint64 offset, qint64 length);
    bool fillBlock(qint64 offset);

    struct FreeBlock {
        void operator()(char* block) const { std::free(block); }
    };

    QString m_path;
    int m_fd = -1;
    qint64 m_size = 0;
    qint64 m_pos = 0;
    std::unique_ptr<char, FreeBlock> m_block; ///< made at the first block read
    qint64 m_blockCapacity = 0;
    qint64 m_blockStart = 0;
    qint64 m_blockLength = 0;
};
