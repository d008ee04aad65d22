#include "RecordingFileDevice.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    m_block.resize(size_t(BlockSize));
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

qint64 RecordingFileDevice::readAt(char* data, qint64 offset, qint64 length)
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

qint64 RecordingFileDevice::readData(char* data, qint64 maxSize)
{
    if (m_fd < 0)
        return -1;
    qint64 total = 0;
    while (total < maxSize) {
        const qint64 inBlock = m_blockStart + m_blockLength - m_pos;
        if (m_pos >= m_blockStart && inBlock > 0) {
            const qint64 n = qMin(inBlock, maxSize - total);
            memcpy(data + total, m_block.data() + (m_pos - m_blockStart), size_t(n));
            total += n;
            m_pos += n;
            continue;
        }
        const qint64 wanted = maxSize - total;
        if (wanted >= BlockSize) {
            // Payloads go straight to the caller.
            const qint64 got = readAt(data + total, m_pos, wanted);
            if (got < 0)
                return total > 0 ? total : -1;
            total += got;
            m_pos += got;
            break;
        }
        const qint64 got = readAt(m_block.data(), m_pos, BlockSize);
        if (got < 0)
            return total > 0 ? total : -1;
        m_blockStart = m_pos;
        m_blockLength = got;
        if (got == 0)
            break;
    }
    return total;
}

qint64 RecordingFileDevice::writeData(const char*, qint64)
{
    return -1;
}
