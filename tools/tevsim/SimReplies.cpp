#include "SimReplies.h"

SimReplies::SimReplies(SimFrameWriter* writer, bool unknownNameFirst)
    : m_writer(writer)
    , m_unknownNameFirst(unknownNameFirst)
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
    qint64 read = 0;
    m_frames.append(m_writer->fileFrame(QString::fromLatin1(name), body.bson(), file, pos, count, &read));
    return read;
}
