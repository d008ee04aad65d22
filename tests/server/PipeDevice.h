#pragma once

#include <QIODevice>

// A device whose incoming bytes the test feeds in exactly the pieces it chooses,
// and whose written bytes it reads back.
class PipeDevice : public QIODevice
{
    Q_OBJECT
public:
    explicit PipeDevice(QObject* parent = nullptr)
        : QIODevice(parent)
    {
        open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    }
    ~PipeDevice() override { emit destroyedDevice(); }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_incoming.size() + QIODevice::bytesAvailable(); }

    void feed(const QByteArray& bytes)
    {
        m_incoming.append(bytes);
        emit readyRead();
    }
    QByteArray takeWritten()
    {
        QByteArray written;
        written.swap(m_written);
        return written;
    }
    QByteArray written() const { return m_written; }
    /// The most bytes one read asked for.
    qint64 largestRead() const { return m_largestRead; }

signals:
    void destroyedDevice();

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        m_largestRead = qMax(m_largestRead, maxSize);
        const qint64 count = qMin<qint64>(maxSize, m_incoming.size());
        memcpy(data, m_incoming.constData(), size_t(count));
        m_incoming.remove(0, int(count));
        return count;
    }
    qint64 writeData(const char* data, qint64 size) override
    {
        m_written.append(data, int(size));
        return size;
    }

private:
    QByteArray m_incoming;
    QByteArray m_written;
    qint64 m_largestRead = 0;
};
