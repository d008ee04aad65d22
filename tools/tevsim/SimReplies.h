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
    /// A reply carrying up to count bytes of file from pos; returns how many it carries.
    qint64 addFileRead(const char* name, SimDocument& body, QFileDevice& file, qint64 pos, qint64 count);
    void addRaw(const QByteArray& frame) { m_frames.append(frame); }

    const QList<QByteArray>& frames() const { return m_frames; }
    bool isEmpty() const { return m_frames.isEmpty(); }

private:
    void addUnknownName();

    SimFrameWriter* m_writer;
    bool m_unknownNameFirst;
    QList<QByteArray> m_frames;
};
