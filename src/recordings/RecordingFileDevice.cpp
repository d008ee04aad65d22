#include "RecordingFileDevice.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Blocks start on a page boundary and their buffer is page-aligned: the kernel's copy
// into user space slows down sharply on some processors when source and destination
// lie just apart within a page.
constexpr qint64 PageSize = 4096;
}

RecordingFileDevice::RecordingFileDevice(const QString& path, QObject* parent)
    : QIODevice(parent)
    , m_path(path)
{
}

RecordingFileDevice::~RecordingFileDevice()
{
    close();
}

bool RecordingFileDevice::open(OpenMode mode)
{
    if (isOpen() || (mode & WriteOnly) || !(mode & ReadOnly))
        return false;
    const QByteArray name = QFile::encodeName(m_path);
    int fd = -1;
    do {
        // Non-blocking, so that a FIFO given as a recording cannot hold the open.
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        setErrorString(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        setErrorString(QStringLiteral("not a regular file"));
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_size = qint64(info.st_size);
    m_pos = 0;
    m_blockStart = 0;
    m_blockLength = 0;
    return QIODevice::open(ReadOnly | Unbuffered);
}

void RecordingFileDevice::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_blockLength = 0;
    if (isOpen())
        QIODevice::close();
}

bool RecordingFileDevice::seek(qint64 pos)
{
    if (m_fd < 0 || pos < 0)
        return false;
    m_pos = pos;
    return QIODevice::seek(pos);
}

qint64 RecordingFileDevice::bytesAvailable() const
{
    return m_fd < 0 ? 0 : qMax<qint64>(0, m_size - m_pos);
}

bool RecordingFileDevice::atEnd() const
{
    return m_fd < 0 || m_pos >= m_size;
}

qint64 RecordingFileDevice::preadFully(char* data, qint64 offset, qint64 length)
{
    qint64 total = 0;
    while (total < length) {
        const ssize_t got = ::pread(m_fd, data + total, size_t(length - total), off_t(offset + total));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            setErrorString(QString::fromLocal8Bit(strerror(errno)));
            return total > 0 ? total : -1;
        }
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

bool RecordingFileDevice::fillBlock(qint64 offset)
{
    // The first block is a small one (a header read needs no more), and so is one
    // after a jump far past the block: the reader passes over most of the data, and
    // reading it all would copy payloads nobody looks at.
    const bool small = !m_block || offset - (m_blockStart + m_blockLength) > FarJump;
    const qint64 length = small ? MinBlockSize : MaxBlockSize;
    if (length > m_blockCapacity) {
        m_block.reset(static_cast<char*>(std::aligned_alloc(size_t(PageSize), size_t(length))));
        m_blockCapacity = m_block ? length : 0;
        m_blockLength = 0;
        if (!m_block) {
            setErrorString(QStringLiteral("out of memory"));
            return false;
        }
    }
    const qint64 start = offset & ~(PageSize - 1);
    const qint64 got = preadFully(m_block.get(), start, length);
    if (got < 0)
        return false;
    m_blockStart = start;
    m_blockLength = got;
    return true;
}

qint64 RecordingFileDevice::readAtOffset(qint64 offset, char* data, qint64 maxSize)
{
    if (m_fd < 0 || offset < 0 || maxSize < 0)
        return -1;
    qint64 total = 0;
    while (total < maxSize) {
        const qint64 at = offset + total;
        const qint64 inBlock = m_blockStart + m_blockLength - at;
        if (at >= m_blockStart && inBlock > 0) {
            const qint64 n = qMin(inBlock, maxSize - total);
            memcpy(data + total, m_block.get() + (at - m_blockStart), size_t(n));
            total += n;
            continue;
        }
        const qint64 wanted = maxSize - total;
        if (wanted >= DirectReadSize) {
            // Payloads go straight to the caller.
            const qint64 got = preadFully(data + total, at, wanted);
            if (got < 0)
                return total > 0 ? total : -1;
            total += got;
            break;
        }
        if (!fillBlock(at))
            return total > 0 ? total : -1;
        if (m_blockStart + m_blockLength <= at)
            break; // the file ended before the end its size gave
    }
    return total;
}

qint64 RecordingFileDevice::readData(char* data, qint64 maxSize)
{
    const qint64 got = readAtOffset(m_pos, data, maxSize);
    if (got > 0)
        m_pos += got;
    return got;
}

qint64 RecordingFileDevice::writeData(const char*, qint64)
{
    return -1;
}
