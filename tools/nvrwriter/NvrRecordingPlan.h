#pragma once

#include "NvrFileName.h"
#include "NvrFrameMetadata.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSize>
#include <QString>
#include <QVariant>

#include <functional>

/// Everything NvrWriter needs to produce one recording. Defaults give a valid 2-second,
/// one-channel, 640x360, 25 fps recording with a full header and metadata on every frame.
class NvrRecordingPlan
{
public:
    enum class AudioCodec { None, MuLaw, Aac, Opus };

    struct Sensor {
        QString name;
        QString shortName;
        bool alarm = false;
    };

    struct Alarm {
        int type = 0;          ///< stored as int32, any value
        QDateTime startTime;   ///< invalid: element left out
        QDateTime endTime;     ///< invalid: element left out
        QVariant value;        ///< int, long long, double, bool or string; invalid: left out
    };

    struct Header {
        QByteArray signature = "OLMS";  ///< first 4 bytes (padded with NUL, cut to 4)
        quint32 version = 20110401;
        /// Raw bytes of the 128-byte name field at offset 36. Null: the generated file
        /// name. Longer than 128 bytes: cut. Exactly 128 bytes: no NUL terminator.
        QByteArray originalName;
        bool writeDocument = true;      ///< false: no document at 164 (zeros)
        /// Written at 164 in place of the built document when not empty; whatever
        /// would pass offset 65,535 is dropped (the record stream still starts at 65,536).
        QByteArray rawDocument;

        int unitId = 1234;              ///< idInfo.dvrIdNumber (int32)
        QString serialNumber = QStringLiteral("SN-0001");
        QString companyName = QStringLiteral("Quellar Test Fleet");
        QString vehicleNumber = QStringLiteral("BUS-42");
        QString driverName = QStringLiteral("J. Jansen");
        QString longDriverName = QStringLiteral("Johannes Jansen");
        QString vehicleSerialNumber = QStringLiteral("VIN-0042");
        QString driverIdNumber = QStringLiteral("D-777");
        QString activeDirectoryUser = QStringLiteral("jjansen");
        QString rootfsVersion = QStringLiteral("1.0.0");
        QString appVersion = QStringLiteral(QUELLAR_VERSION);
        QString clipSourceFilename;
        bool mobileye = true;           ///< meye.enabled
        int width = -1;                 ///< resolution.width; -1: the first channel's width
        int height = -1;                ///< resolution.height; -1: the first channel's height
        QList<Sensor> sensors = {{QStringLiteral("Door"), QStringLiteral("DR"), true},
                                 {QStringLiteral("Ramp"), QStringLiteral("RP"), false},
                                 {QStringLiteral("Lights"), QStringLiteral("LT"), false},
                                 {QStringLiteral("Panic"), QStringLiteral("PB"), true}};
        QList<Alarm> alarms;
        /// false: sensorInfo and alarms are written as sub-documents with keys "0", "1", ...
        bool listsAsArrays = true;
        bool writeSensors = true;       ///< false: no sensorInfo element
        bool writeAlarms = true;        ///< false: no alarms element
    };

    struct Channel {
        int channel = 0;          ///< 0-61, written as one base-62 character
        char idChar = 0;          ///< raw byte 0 of this channel's ids; 0: from channel
        bool video = true;
        QSize size = QSize(640, 360);
        int fps = 25;
        int gop = 0;              ///< frames per GOP; 0: fps
        /// Every picture is one flat luma level coding its frame index:
        /// Y = NvrWriter::lumaForFrame(n) = 16 + (n * 8 mod 224), U = V = 128.
        bool lumaCoded = false;
        /// Encode only this many frames (a multiple of gop) and repeat them for the
        /// duration; 0 encodes every frame. For long benchmark recordings (luma codes
        /// then repeat with the source).
        int sourceFrames = 0;
        AudioCodec audio = AudioCodec::None;
        /// Codec digit of the audio ids ('0'-'9'); 0: '7' mu-law, '8' AAC, '9' Opus.
        /// Digits '0'-'5' are written without a time stamp and with 4 leading bytes
        /// (B = A), '6' with both, '7'-'9' with a time stamp only (B = A + 8).
        char audioDigit = 0;
    };

    struct Damage {
        enum Kind {
            HugeDataSize,     ///< video data size field set to value (default 0x7fff0000)
            NegativeDataSize, ///< video data size field set to value (default -(record size))
            HugeMetadataSize, ///< video metadata size field set to value (default 0xffff)
            BadMetadataDocument, ///< metadata document's own length set to value (default 0x7fff)
            TruncatedRecord,  ///< record cut to value bytes (default half), then the next record
            BadId,            ///< record id replaced by bytes (default "\x01\x01xxH264" / "\x01\x01xx")
            GarbageBefore,    ///< bytes (default value bytes of 0x80-0xff, 1000) inserted before the record
            AudioLength,      ///< audio A and B set to value and value >> 16 (A = low 16 bits, B = high)
            TruncateFile      ///< file cut to value bytes (record ignored); negative: cut -value bytes off the end
        };
        Kind kind = TruncatedRecord;
        /// Index of the video/audio record in file order, counted without Garbage
        /// entries (the index of NvrWriter::records() of the same plan without damage).
        int record = 0;
        qint64 value = 0;     ///< 0: the default named above
        QByteArray bytes;
    };

    Header header;
    QList<Channel> channels;  ///< empty: one video channel 0 with default values
    double duration = 2.0;    ///< seconds of video per channel
    /// The moment of the first frame; invalid: 2019-03-05 08:15:00 local. The name shows
    /// its local time, meta.ts holds the recorder's clock reading of it (the same local
    /// date and time stored as UTC, NvrWriter::clockReading) and alarm times are true
    /// instants, as the time bar measures them from the name's start.
    QDateTime startTime;
    qint64 startPts = 1000000; ///< pts of the first frame of every channel, microseconds
    bool metadata = true;     ///< false: metadata size 0 on every video record
    /// Changes each frame's metadata before it is encoded (channel index into
    /// channels, frame index within that channel).
    std::function<void(NvrFrameMetadata&, int channelIndex, int frameIndex)> metadataHook;
    /// Name fields; start, end, channels and fps are filled from the recording when
    /// left invalid/empty/0.
    NvrFileName name;
    int padding = 1024;       ///< zero bytes after the last record
    qint64 padToSize = 0;     ///< when larger than the file: zero bytes up to this size
    QList<Damage> damages;
};
