#pragma once

#include <QByteArray>
#include <QObject>

/// One window of a remote file: the bytes last fetched and where they start.
/// A new window is empty at offset 0.
class NetworkBuffer : public QObject
{
public:
    explicit NetworkBuffer(QObject* parent = nullptr);

    /// start <= pos <= start + size: the window's end counts as inside.
    bool isInBuffer(qint64 pos) const;
    /// The whole range [pos, pos + length) lies in the window.
    bool canRead(qint64 pos, qint64 length) const;
    /// The bytes from pos, at most length and at most to the window's end.
    QByteArray read(qint64 pos, qint64 length) const;
    /// The same bytes copied to data; returns their number.
    qint64 copyTo(qint64 pos, char* data, qint64 length) const;
    void refill(qint64 start, const QByteArray& bytes);

    qint64 start() const { return m_start; }
    qint64 size() const { return m_bytes.size(); }
    qint64 end() const { return m_start + m_bytes.size(); }

private:
    QByteArray m_bytes;
    qint64 m_start = 0;
};
