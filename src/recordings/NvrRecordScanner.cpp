#include "NvrRecordScanner.h"

#include "NvrAudioFrame.h"
#include "NvrVideoFrame.h"

#include <QIODevice>
#include <QtEndian>

#include <limits>
#include <memory>

namespace {

constexpr int VideoIdSize = 8;
constexpr int AudioIdSize = 4;
constexpr int VideoHeadSize = 24;
constexpr int AudioHeadSize = 8;

enum class RecordKind { None, Video, Audio };

// Positions past the end are refused here rather than by the device: nothing follows
// them, and some devices warn about such a seek. A refused seek inside the device is
// the device failing (a remote link that went silent), not the end of the stream.
bool seekWithin(QIODevice* device, qint64 position, bool& failed)
{
    if (position > device->size())
        return false;
    if (device->seek(position))
        return true;
    failed = true;
    return false;
}

// A read error (-1) is told apart from a short read, which is the end of the data.
bool readExactly(QIODevice* device, char* data, qint64 length, bool& failed)
{
    const qint64 got = device->read(data, length);
    if (got < 0)
        failed = true;
    return got == length;
}

bool readExactly(QIODevice* device, QByteArray& data, qint64 length, bool& failed)
{
    if (length < 0 || length > std::numeric_limits<int>::max())
        return false;
    data.resize(int(length));
    return readExactly(device, data.data(), length, failed);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isIdLead(char c)
{
    return c >= '0' && c <= 'z';
}

// At least 8 bytes at p. Audio candidates also need a plausible length pair
// (0 <= B - A <= 8) in the bytes that follow the id.
RecordKind idAt(const char* p)
{
    if (!isIdLead(p[0]) || !isDigit(p[1]))
        return RecordKind::None;
    if (p[2] == 'd' && p[3] == 'c' && p[4] == 'H' && p[5] == '2' && p[6] == '6' && p[7] == '4')
        return RecordKind::Video;
    if (p[2] == 'w' && p[3] == 'b') {
        const int a = qFromLittleEndian<quint16>(p + 4);
        const int b = qFromLittleEndian<quint16>(p + 6);
        if (b - a >= 0 && b - a <= 8)
            return RecordKind::Audio;
    }
    return RecordKind::None;
}

// Finds the next record id; the device is left at its start.
RecordKind findId(QIODevice* device, char id[VideoIdSize], bool& failed)
{
    char window[NvrRecordScanner::WindowSize];
    for (;;) {
        const qint64 p = device->pos();
        if (device->atEnd() || device->size() - p < NvrRecordScanner::WindowSize)
            return RecordKind::None;
        if (!readExactly(device, window, NvrRecordScanner::WindowSize, failed))
            return RecordKind::None;
        for (int i = 0; i <= NvrRecordScanner::WindowSize - VideoIdSize; ++i) {
            const RecordKind kind = idAt(window + i);
            if (kind != RecordKind::None) {
                if (!seekWithin(device, p + i, failed))
                    return RecordKind::None;
                memcpy(id, window + i, VideoIdSize);
                return kind;
            }
        }
        // Windows overlap by 8 bytes, so every id start is tested exactly once.
        if (!seekWithin(device, p + NvrRecordScanner::WindowSize - VideoIdSize, failed))
            return RecordKind::None;
    }
}

enum class Step { Accepted, Skipped, Failed };

Step readAudio(QIODevice* device, const char* id, qint64 start, ParseFrameTypes flags,
               NvrGenericFrame** result, bool& failed)
{
    char head[4];
    if (!seekWithin(device, start + AudioIdSize, failed) || !readExactly(device, head, 4, failed))
        return Step::Failed;
    const int a = qFromLittleEndian<quint16>(head);
    const int b = qFromLittleEndian<quint16>(head + 2);
    const int digit = id[1] - '0';
    const bool stamped = digit >= 6;
    const bool headed = digit <= 6;
    // Digits 1-6 put 4 bytes before their payload; a length below that has no payload
    // and is passed over (the skip below always moves forward).
    const bool tooShort = headed && a < 4;
    if (!flags.testFlag(ParseFrameType::Audio) || digit == 0 || tooShort)
        return seekWithin(device, start + AudioHeadSize + b, failed) ? Step::Skipped : Step::Failed;

    auto frame = std::make_unique<NvrAudioFrame>();
    frame->channel = NvrRecordScanner::channelFromChar(id[0]);
    frame->codecDigit = digit;
    frame->filePos = start;
    if (stamped) {
        char pts[8];
        if (!readExactly(device, pts, 8, failed))
            return Step::Failed;
        frame->pts = qFromLittleEndian<qint64>(pts);
    }
    int wanted = a;
    if (headed) {
        if (!seekWithin(device, device->pos() + 4, failed))
            return Step::Failed;
        wanted = a - 4;
    }
    if (!readExactly(device, frame->data, wanted, failed))
        return Step::Failed;
    *result = frame.release();
    return Step::Accepted;
}

Step readVideo(QIODevice* device, const char* id, qint64 start, ParseFrameTypes flags, bool keyOnly,
               int channel, NvrGenericFrame** result, bool& failed)
{
    auto frame = std::make_unique<NvrVideoFrame>();
    frame->channel = NvrRecordScanner::channelFromChar(id[0]);
    char head[16];
    if (!seekWithin(device, start + VideoIdSize, failed) || !readExactly(device, head, 16, failed))
        return Step::Failed;
    const qint64 dataSize = qFromLittleEndian<qint32>(head);
    const qint64 metadataSize = qFromLittleEndian<quint16>(head + 4);
    const qint64 pts = qFromLittleEndian<qint64>(head + 8);
    const qint64 deviceSize = device->size();
    // Checked for every record, whatever the flags: a negative size would send the
    // next scan back to this record or before it, and a size past the end cannot be
    // followed to the next record.
    if (dataSize < 0 || start + VideoHeadSize + metadataSize + dataSize > deviceSize)
        return Step::Failed;
    // The next scan starts 4 bytes before the record's end and finds the following id
    // 4 bytes into its window.
    const qint64 next = start + 20 + metadataSize + dataSize;

    const bool isKey = id[1] == '0';
    const bool wanted = flags & (ParseFrameType::Video | ParseFrameType::Metadata | ParseFrameType::HeaderOnly);
    if (!wanted || (channel != -1 && channel != frame->channel) || (keyOnly && !isKey))
        return seekWithin(device, next, failed) ? Step::Skipped : Step::Failed;

    frame->isIFrame = isKey;
    frame->pts = pts;
    frame->filePos = start;
    // A file no longer than its header area has no record stream to be a fraction of.
    const qint64 streamSize = deviceSize - NvrRecordScanner::StreamStart;
    frame->metadata->filePosition = streamSize > 0
        ? float(start - NvrRecordScanner::StreamStart) / float(streamSize)
        : 0.0f;
    if (flags.testFlag(ParseFrameType::Metadata)) {
        QByteArray metadata;
        if (!readExactly(device, metadata, metadataSize, failed))
            return Step::Failed;
        frame->metadata->readMetadata(metadata);
        frame->metadata->isIFrame = isKey;
    } else if (!seekWithin(device, start + VideoHeadSize + metadataSize, failed)) {
        return Step::Failed;
    }
    if (flags.testFlag(ParseFrameType::Video)) {
        if (!readExactly(device, frame->data, dataSize, failed))
            return Step::Failed;
    }
    if (!seekWithin(device, next, failed))
        return Step::Failed;
    *result = frame.release();
    return Step::Accepted;
}

} // namespace

int NvrRecordScanner::channelFromChar(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 36;
    return -1;
}

NvrGenericFrame* NvrRecordScanner::nextFrame(QIODevice* device, ParseFrameTypes flags, bool keyOnly,
                                             int channel, int maxDepth, int depth, bool* readFailed)
{
    bool failed = false;
    NvrGenericFrame* frame = scan(device, flags, keyOnly, channel, maxDepth, depth, failed);
    if (readFailed)
        *readFailed = failed;
    return frame;
}

NvrGenericFrame* NvrRecordScanner::scan(QIODevice* device, ParseFrameTypes flags, bool keyOnly,
                                        int channel, int maxDepth, int depth, bool& failed)
{
    if (!device || !device->isReadable())
        return nullptr;
    // A loop, not recursion: a long run of rejected records never deepens the stack.
    for (;; ++depth) {
        if (maxDepth != -1 && depth >= maxDepth)
            return nullptr;
        char id[VideoIdSize];
        const RecordKind kind = findId(device, id, failed);
        if (kind == RecordKind::None)
            return nullptr;
        const qint64 start = device->pos();
        NvrGenericFrame* frame = nullptr;
        const Step step = kind == RecordKind::Audio
            ? readAudio(device, id, start, flags, &frame, failed)
            : readVideo(device, id, start, flags, keyOnly, channel, &frame, failed);
        if (step == Step::Accepted)
            return frame;
        if (step == Step::Failed)
            return nullptr;
    }
}
