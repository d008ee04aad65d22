/*
 * Collects the frames that answer one request, in sending order. Each reply built by name can be
 * preceded by a frame with an unknown message name. A file read either becomes one frame with its
 * bytes or, in direct mode, a head plus a span the sender must stream right after it.
 */
#include "SimReplies.h"

SimReplies::SimReplies(SimFrameWriter* writer, bool unknownNameFirst, bool fileDirect)
    : m_writer(writer)
    , m_unknownNameFirst(unknownNameFirst)
    , m_fileDirect(fileDirect)
{
}

void SimReplies::addUnknownName()
{
    if (m_unknownNameFirst) {
        SimDocument empty;
        m_frames.append(m_writer->frame(QStringLiteral("NoSuchMessage"), empty.bson()));
    }
}

void SimReplies::add(const char* name, SimDocument& body, const QByteArray& payload)
{
    addUnknownName();
    m_frames.append(m_writer->frame(QString::fromLatin1(name), body.bson(), payload));
}

qint64 SimReplies::addFileRead(const char* name, SimDocument& body, QFileDevice& file, qint64 pos, qint64 count)
{
    addUnknownName();
    const QString message = QString::fromLatin1(name);
    // Clamped to what the file holds: 100 bytes with pos 120 gives 0, not -20.
    const qint64 length = qBound<qint64>(0, file.size() - pos, count);
    if (m_fileDirect && length > 0) {
        const QByteArray head = m_writer->head(message, body.bson(), length);
        m_frames.append(head);
        // Without a head no span may be set, or payload bytes would go out unannounced. Returning
        // 0 also keeps the caller's position where it was.
        if (head.isEmpty())
            return 0;
        // The span borrows the file, which must stay open until the bytes are sent. There is one
        // span only, so a second direct read would replace the first.
        m_span = FileSpan{&file, pos, length};
        return length;
    }
    // Read here: the frame may wait (a fault) or go out piecewise.
    const QByteArray bytes = SimFrameWriter::readSpan(file, pos, length);
    // The head announces the bytes actually read, so a short read cannot leave the receiver
    // waiting for more.
    const QByteArray head = m_writer->head(message, body.bson(), bytes.size());
    m_frames.append(head.isEmpty() ? head : head + bytes);
    return head.isEmpty() ? 0 : bytes.size();
}
