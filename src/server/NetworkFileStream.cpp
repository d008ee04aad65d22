/*
 * Presents a remote file as a random-access device by passing the work on to a NetworkFileClient
 * that the stream owns. The device and the client each keep a position of their own: seek moves
 * both, readAtOffset moves the client's alone, and readData brings the client back to the device's
 * before it reads. A negative result from the client becomes an error text on the device.
 */
#include "NetworkFileStream.h"

#include "NetworkFileClient.h"

NetworkFileStream::NetworkFileStream(const QString& path, const TevLinkConfig& config, QObject* parent)
    : QIODevice(parent)
    , m_path(path)
    , m_shareKey(config.shareKey)
    , m_client(new NetworkFileClient(config, this))
{
}

NetworkFileStream::~NetworkFileStream()
{
    // The client is still alive here: as a child object it is deleted later, by the QObject base
    // destructor.
    close();
}

bool NetworkFileStream::open(OpenMode mode)
{
    if (isOpen())
        return false;
    QIODevice::open(mode | Unbuffered);
    // The length is asked here, once: without it no read could tell its end.
    const bool ready = m_client->connectFileClient() && m_client->authenticate(m_shareKey)
        && m_client->openFile(m_path, mode) && m_client->size() >= 0;
    if (!ready) {
        m_client->disconnectFileClient();
        QIODevice::close();
        // Set after QIODevice::close(), which clears the error string; in the other order the
        // caller would find no reason for the failure.
        setErrorString(tr("Cannot open the recording on the storage server"));
        return false;
    }
    return true;
}

void NetworkFileStream::close()
{
    if (!isOpen())
        return;
    QIODevice::close();
    m_client->closeFile();
    m_client->disconnectFileClient();
}

qint64 NetworkFileStream::size() const
{
    if (!isOpen())
        return 0;
    // The client gives -1 when it has no length, while a device size must not be negative.
    return qMax<qint64>(0, m_client->size());
}

bool NetworkFileStream::seek(qint64 pos)
{
    if (!isOpen() || pos < 0)
        return false;
    // The device's position moves even when the request below fails; the client's does too, so
    // both still agree afterwards.
    QIODevice::seek(pos);
    if (m_client->seek(pos))
        return true;
    setErrorString(tr("The storage server did not answer"));
    return false;
}

bool NetworkFileStream::atEnd() const
{
    return !isOpen() || pos() >= size();
}

bool NetworkFileStream::reset()
{
    return seek(0);
}

qint64 NetworkFileStream::bytesAvailable() const
{
    if (!isOpen())
        return 0;
    // With a size of 1000 and a position of 400 this gives 600; a position past the end gives 0.
    return qMax<qint64>(0, size() - pos());
}

qint64 NetworkFileStream::readAtOffset(qint64 offset, char* data, qint64 maxSize)
{
    if (!isOpen() || !isReadable())
        return -1;
    const qint64 got = m_client->readAt(offset, data, maxSize);
    if (got < 0)
        setErrorString(tr("The storage server did not answer"));
    return got;
}

qint64 NetworkFileStream::readData(char* data, qint64 maxSize)
{
    if (maxSize <= 0)
        return 0;
    // Reads at an offset leave the client elsewhere; this read starts at the stream's
    // own position.
    if (m_client->pos() != pos() && !m_client->seek(pos())) {
        setErrorString(tr("The storage server did not answer"));
        return -1;
    }
    bool failed = false;
    const qint64 got = m_client->read(data, maxSize, &failed);
    if (failed) {
        setErrorString(tr("The storage server did not answer"));
        return -1;
    }
    return got;
}

qint64 NetworkFileStream::writeData(const char* data, qint64 size)
{
    const qint64 written = m_client->write(data, size);
    if (written < 0)
        setErrorString(tr("The storage server did not answer"));
    return written;
}
