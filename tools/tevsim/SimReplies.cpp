#include "SimReplies.h"

SimReplies::SimReplies(SimFrameWriter* writer, bool unknownNameFirst)
    : m_writer(writer)
    , m_unknownNameFirst(unknownNameFirst)
{
}

void SimReplies::add(const char* name, SimDocument& body, const QByteArray& payload)
{
    if (m_unknownNameFirst) {
        SimDocument empty;
        m_frames.append(m_writer->frame(QStringLiteral("NoSuchMessage"), empty.bson()));
    }
    m_frames.append(m_writer->frame(QString::fromLatin1(name), body.bson(), payload));
}
