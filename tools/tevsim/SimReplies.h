#pragma once

#include "SimDocument.h"
#include "SimFrameWriter.h"

#include <QByteArray>
#include <QList>

/// The frames answering one request, in order.
class SimReplies
{
public:
    SimReplies(SimFrameWriter* writer, bool unknownNameFirst);

    void add(const char* name, SimDocument& body, const QByteArray& payload = QByteArray());
    void addRaw(const QByteArray& frame) { m_frames.append(frame); }

    const QList<QByteArray>& frames() const { return m_frames; }
    bool isEmpty() const { return m_frames.isEmpty(); }

private:
    SimFrameWriter* m_writer;
    bool m_unknownNameFirst;
    QList<QByteArray> m_frames;
};
