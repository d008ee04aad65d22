#include "FullReadDevice.h"

FullReadDevice::FullReadDevice(QIODevice* inner, QObject* parent)
    : QIODevice(parent)
    , m_inner(inner)
    , m_innerOffsets(dynamic_cast<OffsetReader*>(inner))
{
    if (m_inner)
        m_inner->setParent(this);
}

FullReadDevice::~FullReadDevice()
{
    close();
}

bool FullReadDevice::open(OpenMode mode)
{
    if (!m_inner || (mode & WriteOnly))
        return false;
    if (!m_inner->isOpen() && !m_inner->open(ReadOnly))
        return false;
    // Unbuffered: the inner device buffers, and positions stay in step with it.
    if (!QIODevice::open(ReadOnly | Unbuffered))
        return false;
    if (!m_inner->isSequential() && m_inner->pos() != 0)
        QIODevice::seek(m_inner->pos());
    return true;
}

void FullReadDevice::close()
{
    if (m_inner && m_inner->isOpen())
        m_inner->close();
    if (isOpen())
        QIODevice::close();
}

bool FullReadDevice::isSequential() const
{
    return m_inner && m_inner->isSequential();
}

qint64 FullReadDevice::size() const
{
    return m_inner ? m_inner->size() : 0;
}

bool FullReadDevice::seek(qint64 pos)
{
    if (!m_inner || !m_inner->seek(pos))
        return false;
    return QIODevice::seek(pos);
}

qint64 FullReadDevice::bytesAvailable() const
{
    return m_inner ? m_inner->bytesAvailable() : 0;
}

qint64 FullReadDevice::readData(char* data, qint64 maxSize)
{
    if (!m_inner)
        return -1;
    const qint64 start = m_inner->pos();
    qint64 total = 0;
    while (total < maxSize) {
        const qint64 got = m_inner->read(data + total, maxSize - total);
        // A failure part-way is still a failure: a short count would read as the end.
        if (got < 0) {
            // The inner device is put back where this read began, in step with ours.
            if (total > 0 && !m_inner->isSequential())
                m_inner->seek(start);
            setErrorString(m_inner->errorString());
            return -1;
        }
        if (got == 0)
            break; // the end, or nothing more to come: never wait here
        total += got;
    }
    return total;
}

qint64 FullReadDevice::readAtOffset(qint64 offset, char* data, qint64 maxSize)
{
    if (!m_innerOffsets || !isOpen())
        return -1;
    // Such a read is whole already: short only at the end.
    const qint64 got = m_innerOffsets->readAtOffset(offset, data, maxSize);
    if (got < 0)
        setErrorString(m_inner->errorString());
    return got;
}

qint64 FullReadDevice::writeData(const char*, qint64)
{
    return -1;
}
