#pragma once

#include "NvrFileName.h"
#include "NvrFrameMetadata.h"
#include "NvrRecordingPlan.h"
#include "NvrWrittenRecord.h"

#include <QByteArray>
#include <QList>
#include <QString>

/// Writes ".nvr" recordings for tests and benchmarks: 65,536-byte header area (signature,
/// version, name field, header document), then video and audio records interleaved by
/// time stamp, then zero padding so the record scanner's 1 KiB window reaches the last
/// record. Video is real H.264 from ffmpeg (libx264 baseline, one access unit per
/// record, AUD + SPS/PPS in every access unit); audio is mu-law 8 kHz (160-byte records),
/// AAC (one ADTS frame per record, 16 kHz mono) or Opus (libopus, 48 kHz mono, 20 ms).
/// ffmpeg output is cached per parameter set for the life of the process.
///
/// Typical use:
///     NvrRecordingPlan plan;
///     plan.channels = {{0}, {1}};
///     NvrWriter writer(plan);
///     QString path = writer.writeInto(tempDir.path());   // empty on failure
///     writer.records();                                   // what was written, in file order
class NvrWriter
{
public:
    static constexpr qint64 HeaderAreaSize = 65536;
    static constexpr int NameFieldOffset = 36;
    static constexpr int DocumentOffset = 164;

    explicit NvrWriter(const NvrRecordingPlan& plan = NvrRecordingPlan());

    /// Encodes the media (or takes it from the cache) and lays out the whole file in
    /// memory. Called by bytes()/writeTo()/writeInto() when needed. False on failure
    /// (ffmpeg missing or failing, bad plan); error() then says why.
    bool build();
    QString error() const;

    /// The file's bytes; empty when build() fails.
    QByteArray bytes();
    /// The records in file order (after build()).
    const QList<NvrWrittenRecord>& records();
    /// Number of records of a kind, optionally of one channel (-2: any channel).
    int count(NvrWrittenRecord::Kind kind, int channel = -2);

    /// The 54-character file name of this recording.
    QString fileName() const;
    /// The effective name fields (defaults filled in from the recording).
    NvrFileName name() const;
    /// The recording description with defaults filled in (channels, start time, header size).
    const NvrRecordingPlan& plan() const;

    /// Writes the file to path. False on failure.
    bool writeTo(const QString& path);
    /// Writes the file as dir/fileName(); returns its path, or an empty string.
    QString writeInto(const QString& dir);

    // Building blocks for hand-made files.

    /// The 65,536-byte header area. name is used when header.originalName is null.
    static QByteArray headerArea(const NvrRecordingPlan::Header& header, const QString& name,
                                 int defaultWidth = 640, int defaultHeight = 360);
    /// The header document (raw BSON) built from header.
    static QByteArray headerDocument(const NvrRecordingPlan::Header& header,
                                     int defaultWidth = 640, int defaultHeight = 360);
    /// document (raw BSON) with one more element at its end: binary (subtype 0) key
    /// holding bytes. For header documents that carry foreign bytes.
    static QByteArray withBinaryElement(const QByteArray& document, const char* key, const QByteArray& bytes);
    /// A video record: 8-byte id (idChar, typeDigit, "dcH264"), data size (int32),
    /// metadata size (uint16), a zero uint16, pts (int64), metadata, data.
    /// dataSizeField/metadataSizeField override the size fields when not -1 (the
    /// metadata size is written as its low 16 bits).
    static QByteArray videoRecord(char idChar, char typeDigit, qint64 pts, const QByteArray& metadata,
                                  const QByteArray& data, qint64 dataSizeField = -1,
                                  qint64 metadataSizeField = -1);
    /// An audio record: 4-byte id (idChar, codecDigit, "wb"), A, B, then the pts for
    /// digits '6'-'9', then 4 zero bytes for digits '0'-'6', then the payload. A counts
    /// the 4 bytes and the payload, B every byte after offset 8 (B = A, or A + 8 with a
    /// pts). lengthA/bodyLengthB override the length fields when not -1 (the bytes
    /// written stay the same).
    static QByteArray audioRecord(char idChar, char codecDigit, qint64 pts, const QByteArray& payload,
                                  int lengthA = -1, int bodyLengthB = -1);
    /// What a recorder writes as "meta.ts" for a moment: its clock reading, the local
    /// date and time of the moment, stored as a UTC date-time with the same date and time.
    static QDateTime clockReading(const QDateTime& moment);
    /// The default metadata of a frame: ts = clockReading(start) + frameIndex / fps
    /// (the same date and time as the file name shows); GPS (dir, lat,
    /// lon, speed) only on key frames of the main channel (channelIndex 0); the other
    /// values follow the frame index so that every frame differs. See NvrWriter.cpp
    /// for the formulas: lat = 52.0 + 0.0001 * frameIndex, lon = 4.9 + 0.0002 *
    /// frameIndex, dir = (frameIndex * 3) % 360, speed = 30 + frameIndex % 50,
    /// acc = (0.01 * (n % 100), -0.01 * (n % 50), 1.0), temp = 20 + n % 10,
    /// volt = 12.0 + 0.1 * (n % 20), signals and warnings from the bits of n.
    static NvrFrameMetadata defaultMetadata(const QDateTime& start, int fps, int channelIndex,
                                            int frameIndex, bool key);
    /// The luma level of frame n of a luma-coded channel: 16 + (n * 8 mod 224).
    static int lumaForFrame(int frameIndex);
    /// The frame index a decoded luma level stands for, modulo 28 (nearest level).
    static int frameForLuma(int luma);
    /// Base-62 character of a channel number (0-61), '0' otherwise.
    static char channelChar(int channel);

private:
    NvrRecordingPlan m_plan;
    NvrFileName m_name;
    QList<NvrWrittenRecord> m_records;
    QByteArray m_bytes;
    QString m_error;
    bool m_built = false;
};
