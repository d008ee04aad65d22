#pragma once

#include "NvrFileHeader.h"
#include "NvrFrames.h"
#include "NvrMetadataPoint.h"
#include "NvrPlaybackFile.h"
#include "Qarn4FileParser.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QVector>

#include <cstdio>
#include <cstdlib>

/// Feeds inputs as the record stream of a local recording to the record-stream reader
/// and drives it as its users do: the read loop, the GPS index, the audio-codec
/// probe, the frame-rate estimate, seeks and steps back. The header area in front of
/// the stream is a fixed one; the reader's scans still pass over it.
class RecordStreamFuzzTarget
{
public:
    RecordStreamFuzzTarget()
        : m_path(m_folder.filePath(QStringLiteral("0000000000000001-190305-081500-082000-1HP20010000001.nvr")))
    {
        m_headerArea = QByteArray(NvrFileHeader::HeaderAreaSize, '\0');
        m_headerArea.replace(0, 4, "OLMS");
    }

    /// False when the recording could not be written or opened (not the input's fault).
    bool run(const QByteArray& stream)
    {
        {
            QFile file(m_path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(m_headerArea) != m_headerArea.size()
                || file.write(stream) != stream.size())
                return false;
        }
        NvrPlaybackFile recording(m_path, NvrPlaybackFile::Local);
        Qarn4FileParser reader(&recording);
        if (!reader.device())
            return false;

        struct Key {
            int channel;
            qulonglong pts;
            qint64 filePos;
        };
        QVector<Key> keys;
        // The read loop, one record per turn of the event loop. Every record lies after
        // the one before it, so that the loop always ends.
        qint64 previous = -1;
        QObject::connect(&reader, &Qarn4FileParser::newFrame, [&](NvrGenericFrame* frame) {
            if (frame->filePos <= previous) {
                fprintf(stderr, "record at %lld read after one at %lld\n", qlonglong(frame->filePos),
                        qlonglong(previous));
                abort();
            }
            previous = frame->filePos;
            if (auto* video = dynamic_cast<NvrVideoFrame*>(frame)) {
                readMetadata(*video->metadata);
                if (video->isIFrame && keys.size() < 4)
                    keys.append({video->channel, qulonglong(video->pts), video->filePos});
            }
            delete frame;
        });
        reader.startRead();
        while (reader.isReading())
            QCoreApplication::processEvents();
        reader.getFilePosition();

        // The GPS index: key frames of channel 0 with their metadata.
        reader.device()->seek(Qarn4FileParser::StreamStart);
        while (NvrGenericFrame* frame = reader.getNextFrame(ParseFrameType::Metadata, true, 0)) {
            if (auto* video = dynamic_cast<NvrVideoFrame*>(frame))
                readMetadata(*video->metadata);
            delete frame;
        }
        // The engine's audio-codec probe and the frame-rate estimate keep the read position.
        reader.device()->seek(Qarn4FileParser::StreamStart);
        delete reader.getNextFrame(ParseFrameType::Audio, false, -1, true, 30);
        expectPosition(reader, Qarn4FileParser::StreamStart, "the audio probe");
        reader.calculateFps();
        expectPosition(reader, Qarn4FileParser::StreamStart, "the frame-rate estimate");
        for (float position : {0.0f, 0.5f, 1.0f})
            reader.seek(position);
        for (const Key& key : qAsConst(keys)) {
            reader.stepBack(key.channel, key.pts, qulonglong(key.filePos), false);
            reader.stepBack(key.channel, key.pts, qulonglong(key.filePos), true);
        }
        // A time that matches no key frame widens the search to the start of the stream.
        reader.stepBack(0, ~0ull, qulonglong(m_headerArea.size() + stream.size()), false);
        return true;
    }

private:
    static void expectPosition(const Qarn4FileParser& reader, qint64 position, const char* what)
    {
        if (reader.device()->pos() != position) {
            fprintf(stderr, "%s moved the reader from %lld to %lld\n", what, qlonglong(position),
                    qlonglong(reader.device()->pos()));
            abort();
        }
    }

    static void readMetadata(const NvrMetadataPoint& point)
    {
        point.getValue(QStringLiteral("meta.ts")).toDateTime();
        point.getValue(QStringLiteral("meta.gps.lat"), 0).toDouble();
        point.keyExists(QStringLiteral("meta.gps"));
        point.getValue(QStringLiteral("meta.meye.warn.fcw"), false).toBool();
    }

    QTemporaryDir m_folder;
    QString m_path;
    QByteArray m_headerArea;
};
