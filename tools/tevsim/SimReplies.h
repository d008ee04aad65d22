#pragma once

#include "SimDocument.h"
#include "SimFrameWriter.h"

#include <QByteArray>
#include <QList>

/// The frames answering one request, in order.
class SimReplies
{
public:
    /// fileDirect: a file read's payload is sent from the file after the frame
    /// (fileSpan()), not read into the frame.
    SimReplies(SimFrameWriter* writer, bool unknownNameFirst, bool fileDirect = false);

    void add(const char* name, SimDocument& body, const QByteArray& payload = QByteArray());
    /// Bytes of a file that follow the last frame as its payload, sent from the file.
    struct FileSpan {
        QFileDevice* file = nullptr;
        qint64 pos = 0;
        qint64 count = 0;
    };

    /// A reply carrying up to count bytes of file from pos; returns how many it carries.
    /// The frame holds the message only; its payload is fileSpan().
    qint64 addFileRead(const char* name, SimDocument& body, QFileDevice& file, qint64 pos, qint64 count);
    const FileSpan& fileSpan() const { return m_span; }
    void addRaw(const QByteArray& frame) { m_frames.append(frame); }

    const QList<QByteArray>& frames() const { return m_frames; }
    bool isEmpty() const { return m_frames.isEmpty(); }

private:
    void addUnknownName();

    SimFrameWriter* m_writer;
    bool m_unknownNameFirst;
    bool m_fileDirect;
    QList<QByteArray> m_frames;
    FileSpan m_span;
};
