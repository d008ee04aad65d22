#include "NvrRecordScanner.h"

#include "FullReadDevice.h"
#include "NvrAudioFrame.h"
#include "NvrVideoFrame.h"
#include "RecordingFileDevice.h"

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

// The scan reads through one of two readers with the same behaviour: any device
// through QIODevice, or one that reads at an offset (a local recording from its
// read-ahead block, a server recording from its window) with a position of the
// scan's own, which the device is given when the scan returns.

class DeviceReader
{
public:
    explicit DeviceReader(QIODevice* device)
        : m_device(device)
    {
    }

    qint64 pos() const { return m_device->pos(); }
    qint64 size() const { return m_device->size(); }
    bool atEnd() const { return m_device->atEnd(); }

    // Positions past the end are refused here rather than by the device: nothing
    // follows them, and some devices warn about such a seek. A refused seek inside the
    // device is the device failing (a remote link that went silent), not the end.
    bool seekWithin(qint64 position, bool& failed)
    {
        if (position > m_device->size())
            return false;
        if (m_device->seek(position))
            return true;
        failed = true;
        return false;
    }

    // A read error (-1) is told apart from a short read, which is the end of the data.
    bool readExactly(char* data, qint64 length, bool& failed)
    {
        const qint64 got = m_device->read(data, length);
        if (got < 0)
            failed = true;
        return got == length;
    }

    void finish() {}

private:
    QIODevice* m_device;
};

class OffsetDeviceReader
{
public:
    OffsetDeviceReader(QIODevice* device, OffsetReader* reads)
        : m_device(device)
        , m_reads(reads)
        , m_pos(device->pos())
        , m_size(device->size())
    {
    }

    qint64 pos() const { return m_pos; }
    qint64 size() const { return m_size; }
    bool atEnd() const { return m_pos >= m_size; }

    bool seekWithin(qint64 position, bool& failed)
    {
        if (position > m_size)
            return false;
        if (position < 0) {
            failed = true;
            return false;
        }
        m_pos = position;
        return true;
    }

    bool readExactly(char* data, qint64 length, bool& failed)
    {
        const qint64 got = m_reads->readAtOffset(m_pos, data, length);
        if (got < 0) {
            failed = true;
            return false;
        }
        m_pos += got;
        return got == length;
    }

    // A remote device that cannot take its position (its link went silent) fails
    // the scan, as a refused seek does in the device reader: the device would
    // otherwise be left before the record just returned.
    bool finish() { return m_device->pos() == m_pos || m_device->seek(m_pos); }

private:
    QIODevice* m_device;
    OffsetReader* m_reads;
    qint64 m_pos;
    qint64 m_size;
};

template <typename Reader>
bool readExactly(Reader& reader, QByteArray& data, qint64 length, bool& failed)
{
    if (length < 0 || length > std::numeric_limits<int>::max())
        return false;
    data.resize(int(length));
    return reader.readExactly(data.data(), length, failed);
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

// Bytes looked at before the whole window is read. Between records that follow each
// other the next id lies 4 bytes in, so the rest of the window is rarely needed, and
// a header-only scan then reads little more than the heads.
constexpr int ProbeSize = 64;

// The first id starting at from..last of window, or -1.
int firstId(const char* window, int from, int last, RecordKind* kind)
{
    for (int i = from; i <= last; ++i) {
        *kind = idAt(window + i);
        if (*kind != RecordKind::None)
            return i;
    }
    return -1;
}

// Finds the next record id; the reader is left at its start.
template <typename Reader>
RecordKind findId(Reader& reader, char id[VideoIdSize], bool& failed)
{
    char window[NvrRecordScanner::WindowSize];
    for (;;) {
        const qint64 p = reader.pos();
        if (reader.atEnd() || reader.size() - p < NvrRecordScanner::WindowSize)
            return RecordKind::None;
        // The window is read in two parts: an id found in the first is the window's first.
        RecordKind kind = RecordKind::None;
        if (!reader.readExactly(window, ProbeSize, failed))
            return RecordKind::None;
        int at = firstId(window, 0, ProbeSize - VideoIdSize, &kind);
        if (at < 0) {
            if (!reader.readExactly(window + ProbeSize, NvrRecordScanner::WindowSize - ProbeSize, failed))
                return RecordKind::None;
            at = firstId(window, ProbeSize - VideoIdSize + 1, NvrRecordScanner::WindowSize - VideoIdSize, &kind);
        }
        if (at >= 0) {
            if (!reader.seekWithin(p + at, failed))
                return RecordKind::None;
            memcpy(id, window + at, VideoIdSize);
            return kind;
        }
        // Windows overlap by 8 bytes, so every id start is tested exactly once.
        if (!reader.seekWithin(p + NvrRecordScanner::WindowSize - VideoIdSize, failed))
            return RecordKind::None;
    }
}

enum class Step { Accepted, Skipped, Failed };

template <typename Reader>
Step readAudio(Reader& reader, const char* id, qint64 start, ParseFrameTypes flags, NvrGenericFrame** result,
               bool& failed)
{
    char head[4];
    if (!reader.seekWithin(start + AudioIdSize, failed) || !reader.readExactly(head, 4, failed))
        return Step::Failed;
    const int a = qFromLittleEndian<quint16>(head);
    const int b = qFromLittleEndian<quint16>(head + 2);
    const int digit = id[1] - '0';
    const bool stamped = digit >= 6;
    const bool headed = digit <= 6;
    // Digits 1-6 put 4 bytes before their payload; a length below that has no payload
    // and is passed over (the skip below always moves forward).
    const bool tooShort = headed && a < 4;
    if (!result || !flags.testFlag(ParseFrameType::Audio) || digit == 0 || tooShort)
        return reader.seekWithin(start + AudioHeadSize + b, failed) ? Step::Skipped : Step::Failed;

    auto frame = std::make_unique<NvrAudioFrame>();
    frame->channel = NvrRecordScanner::channelFromChar(id[0]);
    frame->codecDigit = digit;
    frame->filePos = start;
    if (stamped) {
        char pts[8];
        if (!reader.readExactly(pts, 8, failed))
            return Step::Failed;
        frame->pts = qFromLittleEndian<qint64>(pts);
    }
    int wanted = a;
    if (headed) {
        if (!reader.seekWithin(reader.pos() + 4, failed))
            return Step::Failed;
        wanted = a - 4;
    }
    if (!readExactly(reader, frame->data, wanted, failed))
        return Step::Failed;
    *result = frame.release();
    return Step::Accepted;
}

// Reads a video record's head and, for a record that is wanted, makes its frame
// (when result is given) or fills head.
template <typename Reader>
Step readVideo(Reader& reader, const char* id, qint64 start, ParseFrameTypes flags, bool keyOnly, int channel,
               NvrGenericFrame** result, NvrRecordScanner::RecordHead* recordHead, bool& failed)
{
    const int recordChannel = NvrRecordScanner::channelFromChar(id[0]);
    char head[16];
    if (!reader.seekWithin(start + VideoIdSize, failed) || !reader.readExactly(head, 16, failed))
        return Step::Failed;
    const qint64 dataSize = qFromLittleEndian<qint32>(head);
    const qint64 metadataSize = qFromLittleEndian<quint16>(head + 4);
    const qint64 pts = qFromLittleEndian<qint64>(head + 8);
    const qint64 deviceSize = reader.size();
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
    if (!wanted || (channel != -1 && channel != recordChannel) || (keyOnly && !isKey))
        return reader.seekWithin(next, failed) ? Step::Skipped : Step::Failed;

    if (!result) {
        if (!reader.seekWithin(start + VideoHeadSize + metadataSize, failed) || !reader.seekWithin(next, failed))
            return Step::Failed;
        recordHead->channel = recordChannel;
        recordHead->pts = pts;
        recordHead->filePos = start;
        recordHead->isKey = isKey;
        return Step::Accepted;
    }

    // Made only for a record that is returned: a scan for one channel's key frames
    // passes over most records.
    auto frame = std::make_unique<NvrVideoFrame>();
    frame->channel = recordChannel;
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
        if (!readExactly(reader, metadata, metadataSize, failed))
            return Step::Failed;
        frame->metadata->setPendingMetadata(metadata);
        frame->metadata->isIFrame = isKey;
    } else if (!reader.seekWithin(start + VideoHeadSize + metadataSize, failed)) {
        return Step::Failed;
    }
    if (flags.testFlag(ParseFrameType::Video)) {
        if (!readExactly(reader, frame->data, dataSize, failed))
            return Step::Failed;
    }
    if (!reader.seekWithin(next, failed))
        return Step::Failed;
    *result = frame.release();
    return Step::Accepted;
}

// The next accepted record: a frame in *result, or (without result) a video record's
// head in *head. A loop, not recursion: a long run of rejected records never deepens
// the stack.
template <typename Reader>
Step scanWith(Reader& reader, ParseFrameTypes flags, bool keyOnly, int channel, int maxDepth, int depth,
              NvrGenericFrame** result, NvrRecordScanner::RecordHead* head, bool& failed)
{
    for (;; ++depth) {
        if (maxDepth != -1 && depth >= maxDepth)
            return Step::Failed;
        char id[VideoIdSize];
        const RecordKind kind = findId(reader, id, failed);
        if (kind == RecordKind::None)
            return Step::Failed;
        const qint64 start = reader.pos();
        const Step step = kind == RecordKind::Audio
            ? readAudio(reader, id, start, flags, result, failed)
            : readVideo(reader, id, start, flags, keyOnly, channel, result, head, failed);
        if (step != Step::Skipped)
            return step;
    }
}

bool scanDevice(QIODevice* device, ParseFrameTypes flags, bool keyOnly, int channel, int maxDepth, int depth,
                NvrGenericFrame** result, NvrRecordScanner::RecordHead* head, bool& failed)
{
    if (!device || !device->isReadable())
        return false;
    OffsetReader* reads = qobject_cast<RecordingFileDevice*>(device);
    if (!reads) {
        auto* full = qobject_cast<FullReadDevice*>(device);
        if (full && full->readsAtOffset())
            reads = full;
    }
    if (reads) {
        OffsetDeviceReader reader(device, reads);
        const Step step = scanWith(reader, flags, keyOnly, channel, maxDepth, depth, result, head, failed);
        if (!reader.finish()) {
            failed = true;
            if (result && *result) {
                delete *result;
                *result = nullptr;
            }
            return false;
        }
        return step == Step::Accepted;
    }
    DeviceReader reader(device);
    return scanWith(reader, flags, keyOnly, channel, maxDepth, depth, result, head, failed) == Step::Accepted;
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
    NvrGenericFrame* frame = nullptr;
    if (!scanDevice(device, flags, keyOnly, channel, maxDepth, depth, &frame, nullptr, failed))
        frame = nullptr;
    if (readFailed)
        *readFailed = failed;
    return frame;
}

bool NvrRecordScanner::nextHead(QIODevice* device, bool keyOnly, int channel, RecordHead* head, bool* readFailed)
{
    bool failed = false;
    RecordHead found;
    const bool accepted =
        scanDevice(device, ParseFrameType::HeaderOnly, keyOnly, channel, -1, 0, nullptr, &found, failed);
    if (accepted && head)
        *head = found;
    if (readFailed)
        *readFailed = failed;
    return accepted;
}
