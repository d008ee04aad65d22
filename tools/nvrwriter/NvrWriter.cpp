/*
 * Turns a recording plan into the bytes of a whole file, held in memory. The constructor settles
 * the plan's defaults and the name; build() then fetches the media of each channel, merges video
 * and audio into one time-ordered list, lays out each record intact, applies the planned damage
 * and joins header, garbage, records and padding. The accessors that return content and writeTo()
 * call build() themselves, and it does its work once per writer, sharing its results through
 * m_records, m_bytes and m_error. The static functions touch no instance state, so a caller can
 * also assemble a file by hand from them.
 */
#include "NvrWriter.h"

#include "BsonBuilder.h"
#include "MediaSource.h"

#include <QDir>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

// Appends the value little-endian whatever the host's byte order: 0x1234 becomes the bytes 34 12.
void putInt16(QByteArray& out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void putInt32(QByteArray& out, qint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void putInt64(QByteArray& out, qint64 value)
{
    char bytes[8];
    qToLittleEndian(value, bytes);
    out.append(bytes, 8);
}

// Overwrites a field of a laid-out record; a field that an earlier damage cut away
// stays cut.
template <typename T>
void patch(QByteArray& bytes, int offset, T value)
{
    char field[sizeof(T)];
    qToLittleEndian(value, field);
    // The field is written whole or not at all, and the length never changes. In a record cut to
    // 10 bytes, the int32 at offset 8 would end at 12, so it is skipped.
    if (offset >= 0 && offset + int(sizeof(T)) <= bytes.size())
        bytes.replace(offset, int(sizeof(T)), field, int(sizeof(T)));
}

// Decides both whether audioRecord() writes a pts and whether build() reports one, so the list of
// records agrees with the bytes.
bool hasTimestamp(char digit)
{
    return digit >= '6' && digit <= '9';
}

// The three real codecs get digits that carry a time stamp. The '0' for None is not used by
// build(), because a channel without audio has no payloads to lay out.
char defaultAudioDigit(NvrRecordingPlan::AudioCodec codec)
{
    switch (codec) {
    case NvrRecordingPlan::AudioCodec::MuLaw:
        return '7';
    case NvrRecordingPlan::AudioCodec::Aac:
        return '8';
    case NvrRecordingPlan::AudioCodec::Opus:
        return '9';
    case NvrRecordingPlan::AudioCodec::None:
        break;
    }
    return '0';
}

// Reads an id character as a base-62 digit: '0'-'9' are 0-9, 'A'-'Z' 10-35 and 'a'-'z' 36-61, so
// 'B' gives 11. Other bytes give -1, such as the 0x01 that BadId writes by default.
int channelOfChar(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 36;
    return -1;
}

// One record to be laid out; sorted by time stamp, video before audio, then channel.
struct Planned {
    qint64 pts;
    // 0 for video, 1 for audio; the sort compares these numbers, which puts video first at equal
    // times.
    int kind;
    int channelIndex;
    // Position in the channel's list of access units or audio payloads, depending on kind.
    int index;
};

} // namespace

// Settles the defaults in order of dependence: the channel list before the sizes and frame rate
// taken from its first entry, the start time before the name that shows it. build() relies on the
// result, since it reads the first channel without checking for an empty list.
NvrWriter::NvrWriter(const NvrRecordingPlan& plan)
    : m_plan(plan)
{
    if (m_plan.channels.isEmpty())
        m_plan.channels.append(NvrRecordingPlan::Channel());
    if (!m_plan.startTime.isValid())
        m_plan.startTime = QDateTime(QDate(2019, 3, 5), QTime(8, 15, 0), Qt::LocalTime);
    const NvrRecordingPlan::Channel& main = m_plan.channels.first();
    if (m_plan.header.width < 0)
        m_plan.header.width = main.size.width();
    if (m_plan.header.height < 0)
        m_plan.header.height = main.size.height();

    m_name = m_plan.name;
    if (!m_name.start.isValid())
        m_name.start = m_plan.startTime;
    // Rounded up to whole seconds, so the name covers the full recording: 2.0 s ends 2 s after the
    // start, 2.1 s ends 3 s after it.
    if (!m_name.end.isValid())
        m_name.end = m_name.start.addSecs(qint64(std::ceil(m_plan.duration)));
    if (m_name.fps == 0)
        m_name.fps = main.fps;
    if (m_name.channels.isEmpty()) {
        for (const NvrRecordingPlan::Channel& channel : qAsConst(m_plan.channels)) {
            // The name counts channels from '1', so channel 2 appears as '3'. Only 0-8 fit a
            // single digit; higher channels are recorded but not added to the name here.
            if (channel.channel >= 0 && channel.channel <= 8)
                m_name.channels.append(QChar('1' + channel.channel));
        }
    }
}

QString NvrWriter::error() const
{
    return m_error;
}

NvrFileName NvrWriter::name() const
{
    return m_name;
}

QString NvrWriter::fileName() const
{
    return m_name.toString();
}

const NvrRecordingPlan& NvrWriter::plan() const
{
    return m_plan;
}

char NvrWriter::channelChar(int channel)
{
    return NvrFileName::base62Digit(channel);
}

// 224 is 28 steps of 8, so the levels run from 16 (frame 0) to 232 (frame 27) and start again at
// frame 28. Frame 30 gives 16 + 240 % 224 = 32, the same as frame 2.
int NvrWriter::lumaForFrame(int frameIndex)
{
    return 16 + (frameIndex * 8) % 224;
}

int NvrWriter::frameForLuma(int luma)
{
    const int step = int(std::lround((luma - 16) / 8.0));
    // The second modulo is needed because % keeps the sign in C++. Luma 10 rounds to step -1,
    // which becomes 27; luma 35 rounds to step 2.
    return ((step % 28) + 28) % 28;
}

QDateTime NvrWriter::clockReading(const QDateTime& moment)
{
    // The conversion comes first so that a moment given in another zone yields local wall-clock
    // time. At UTC+1, 08:15 local is stored as 08:15 UTC, not 07:15.
    const QDateTime local = moment.toLocalTime();
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

// Every value is computed from the frame index alone, so a test can predict any frame without the
// ones before it. Time is also not accumulated: at 30 fps, frames 1, 2 and 3 lie 33, 67 and 100 ms
// after the start. A rate below 1 is treated as 1 to avoid dividing by zero.
NvrFrameMetadata NvrWriter::defaultMetadata(const QDateTime& start, int fps, int channelIndex,
                                            int frameIndex, bool key)
{
    const int n = frameIndex;
    NvrFrameMetadata m;
    // Counted on from the clock reading, which has no daylight-saving jumps.
    m.timestamp = clockReading(start).addMSecs(std::llround(n * 1000.0 / std::max(fps, 1)));
    // Only the flag depends on channel and key frame; the GPS values below are filled in for every
    // frame, so a metadata hook can switch GPS on and get usable positions.
    m.hasGps = channelIndex == 0 && key;
    m.gpsDir = (n * 3) % 360;
    m.gpsLat = 52.0 + 0.0001 * n;
    m.gpsLon = 4.9 + 0.0002 * n;
    m.gpsSpeed = 30 + n % 50;
    m.accX = 0.01 * (n % 100);
    m.accY = -0.01 * (n % 50);
    m.accZ = 1.0;
    m.temp = 20 + n % 10;
    m.volt = 12.0 + 0.1 * (n % 20);
    // The flags use different divisors, so they change independently of each other and a mix-up
    // between two of them shows within a few frames.
    m.rTurn = n % 2 == 1;
    m.lTurn = n % 3 == 0;
    m.brakes = n % 5 == 0;
    m.hiBeam = n % 7 == 0;
    m.loBeam = !m.hiBeam;
    m.wipers = n % 11 == 0;
    m.hw = n % 100;
    m.headwayWarningLevel = n % 3;
    m.speedWarning = n % 4;
    m.fcw = n % 13 == 0;
    m.ldw = n % 17 == 0;
    // A lane departure has exactly one side: frame 17 is odd and gives right, frame 34 is even and
    // gives left. Without ldw both stay false.
    m.ldwLeft = m.ldw && n % 2 == 0;
    m.ldwRight = m.ldw && !m.ldwLeft;
    m.pedDZ = n % 19 == 0;
    m.pedForward = n % 23 == 0;
    m.tamper = false;
    m.failsafe = false;
    m.error = 0;
    return m;
}

// Elements are written in call order, and each beginDocument() or beginArray() must be closed by
// its own end() before finish(). A missing end() would nest the following groups inside the open
// one.
QByteArray NvrWriter::headerDocument(const NvrRecordingPlan::Header& h, int defaultWidth, int defaultHeight)
{
    BsonBuilder b;
    b.beginDocument("idInfo");
    b.add("dvrIdNumber", h.unitId);
    b.add("dvrSerialNumber", h.serialNumber);
    b.add("companyName", h.companyName);
    b.add("vehicleNumber", h.vehicleNumber);
    b.add("driverName", h.driverName);
    b.add("longDriverName", h.longDriverName);
    b.add("vehicleSerialNumber", h.vehicleSerialNumber);
    b.add("driverIdNumber", h.driverIdNumber);
    b.add("activeDirectoryUser", h.activeDirectoryUser);
    b.end();
    b.beginDocument("deviceVersionInfo");
    b.add("rootfsVersion", h.rootfsVersion);
    b.add("appVersion", h.appVersion);
    b.end();
    b.beginDocument("alarmThresholdInfo");
    b.add("hiSpeed", 100.0);
    b.add("lowSpeed", 0.0);
    b.add("hiTemp", 60.0);
    b.add("lowTemp", -20.0);
    // Nested inside alarmThresholdInfo, hence the two end() calls in a row below.
    b.beginDocument("acc");
    b.add("x", 1.5);
    b.add("y", 1.5);
    b.add("z", 2.5);
    b.end();
    b.end();
    b.beginDocument("meye");
    b.add("enabled", h.mobileye);
    b.end();
    b.add("clipSourceFilename", h.clipSourceFilename);
    b.beginDocument("resolution");
    // The fallback matters for direct callers of this function; a writer's own header had its
    // negative sizes replaced in the constructor.
    b.add("width", h.width < 0 ? defaultWidth : h.width);
    b.add("height", h.height < 0 ? defaultHeight : h.height);
    b.end();
    if (h.writeSensors) {
        if (h.listsAsArrays)
            b.beginArray("sensorInfo");
        else
            b.beginDocument("sensorInfo");
        for (int i = 0; i < h.sensors.size(); ++i) {
            // BSON stores an array as a document whose keys are "0", "1" and so on, so the same
            // loop serves both the array and the sub-document form.
            b.beginDocument(QByteArray::number(i).constData());
            b.add("name", h.sensors[i].name);
            b.add("shortName", h.sensors[i].shortName);
            b.add("alarm", h.sensors[i].alarm);
            b.end();
        }
        b.end();
    }
    if (h.writeAlarms) {
        if (h.listsAsArrays)
            b.beginArray("alarms");
        else
            b.beginDocument("alarms");
        for (int i = 0; i < h.alarms.size(); ++i) {
            const NvrRecordingPlan::Alarm& alarm = h.alarms[i];
            b.beginDocument(QByteArray::number(i).constData());
            b.add("type", alarm.type);
            if (alarm.startTime.isValid())
                b.add("startTime", alarm.startTime);
            if (alarm.endTime.isValid())
                b.add("endTime", alarm.endTime);
            if (alarm.value.isValid())
                b.add("value", alarm.value);
            b.end();
        }
        b.end();
    }
    return b.finish();
}

QByteArray NvrWriter::withBinaryElement(const QByteArray& document, const char* key, const QByteArray& bytes)
{
    // The smallest BSON document is 5 bytes, a 4-byte length and a closing NUL. Anything shorter
    // cannot be extended and is returned as it came.
    if (document.size() < 5)
        return document;
    QByteArray out = document.left(document.size() - 1); // without the closing NUL
    out.append('\x05');
    // The extra byte copies the key's own NUL, which ends an element name in BSON. After it come
    // the data length, the subtype and the data.
    out.append(key, int(qstrlen(key)) + 1);
    putInt32(out, bytes.size());
    out.append('\0');
    out.append(bytes);
    out.append('\0');
    char length[4];
    // The length counts the whole document, itself and the closing NUL included. An empty 5-byte
    // document given key "k" and 3 bytes becomes 4 + 1 + 2 + 4 + 1 + 3 + 1 = 16 bytes.
    qToLittleEndian(qint32(out.size()), length);
    out.replace(0, 4, length, 4);
    return out;
}

// Fields are appended in order without seeking, so their sizes alone produce the offsets:
// signature 4, four int32 values 16 and 16 zero bytes reach 36, and the 128-byte name field
// reaches 164. Resizing one moves everything after it.
QByteArray NvrWriter::headerArea(const NvrRecordingPlan::Header& header, const QString& name,
                                 int defaultWidth, int defaultHeight)
{
    QByteArray area;
    area.reserve(int(HeaderAreaSize));
    area.append(header.signature.left(4));
    area.append(4 - area.size(), '\0');
    putInt32(area, 1);
    putInt32(area, qint32(header.version));
    putInt32(area, 0);
    putInt32(area, 0);
    area.append(16, '\0');
    // The test is for null, not empty: an empty but non-null name is kept and leaves the field all
    // zeros.
    QByteArray nameField = header.originalName.isNull() ? name.toUtf8() : header.originalName;
    nameField = nameField.left(128);
    area.append(nameField);
    area.append(128 - nameField.size(), '\0');
    if (header.writeDocument) {
        const QByteArray document = header.rawDocument.isEmpty()
            ? headerDocument(header, defaultWidth, defaultHeight)
            : header.rawDocument;
        // At most 65,536 - 164 = 65,372 bytes are taken, which keeps the fill count below from
        // going negative and the record stream at its fixed start.
        area.append(document.left(int(HeaderAreaSize) - DocumentOffset));
    }
    area.append(int(HeaderAreaSize) - area.size(), '\0');
    return area;
}

// The fixed part is 8 + 4 + 2 + 2 + 8 = 24 bytes. build() patches the data size at offset 8, the
// metadata size at 12 and the metadata itself at 24, so a change of layout here must be made there
// too.
QByteArray NvrWriter::videoRecord(char idChar, char typeDigit, qint64 pts, const QByteArray& metadata,
                                  const QByteArray& data, qint64 dataSizeField, qint64 metadataSizeField)
{
    QByteArray record;
    record.reserve(24 + metadata.size() + data.size());
    record.append(idChar);
    record.append(typeDigit);
    record.append("dcH264", 6);
    putInt32(record, qint32(dataSizeField == -1 ? data.size() : dataSizeField));
    putInt16(record, quint16(metadataSizeField == -1 ? metadata.size() : metadataSizeField));
    putInt16(record, 0);
    putInt64(record, pts);
    record.append(metadata);
    record.append(data);
    return record;
}

QByteArray NvrWriter::audioRecord(char idChar, char codecDigit, qint64 pts, const QByteArray& payload,
                                  int lengthA, int bodyLengthB)
{
    const bool stamped = hasTimestamp(codecDigit);
    // Digits up to '6' put 4 uninterpreted bytes before the payload, counted in A.
    const bool headed = codecDigit <= '6';
    // For a 160-byte payload, digit '7' gives A = 160 and B = 168, '6' gives 164 and 172, and '0'
    // gives 164 for both. Without overrides the record is B + 8 bytes long.
    const int a = headed ? payload.size() + 4 : payload.size();
    const int b = stamped ? a + 8 : a;
    QByteArray record;
    record.reserve(20 + payload.size());
    record.append(idChar);
    record.append(codecDigit);
    record.append("wb", 2);
    putInt16(record, quint16(lengthA == -1 ? a : lengthA));
    putInt16(record, quint16(bodyLengthB == -1 ? b : bodyLengthB));
    if (stamped)
        putInt64(record, pts);
    if (headed)
        record.append(4, '\0');
    record.append(payload);
    return record;
}

bool NvrWriter::build()
{
    if (m_built)
        return m_error.isEmpty();
    // Set before the work starts, so a failed build is not tried again; later calls return false
    // because m_error is set.
    m_built = true;
    m_records.clear();
    m_bytes.clear();

    const int channelCount = m_plan.channels.size();
    // These lists are indexed by position in the plan's channels, and a Planned entry refers into
    // them rather than holding media itself.
    QVector<QList<QByteArray>> videoUnits(channelCount);
    QVector<QList<QByteArray>> audioPayloads(channelCount);
    QVector<qint64> audioStep(channelCount, 0);
    QList<Planned> plan;

    for (int ci = 0; ci < channelCount; ++ci) {
        const NvrRecordingPlan::Channel& channel = m_plan.channels[ci];
        if (channel.fps <= 0 || channel.size.isEmpty()) {
            m_error = QStringLiteral("channel %1: bad frame rate or size").arg(ci);
            return false;
        }
        if (channel.video) {
            const int gop = channel.gop > 0 ? channel.gop : channel.fps;
            // Even a very short duration gives one frame; 2.0 s at 25 fps gives 50.
            const int frames = std::max(1, int(std::lround(m_plan.duration * channel.fps)));
            int encoded = frames;
            if (channel.sourceFrames > 0 && channel.sourceFrames < frames) {
                // Repeating whole GOPs keeps the stream decodable: each starts with an IDR.
                encoded = std::max(gop, channel.sourceFrames / gop * gop);
                // A GOP can be longer than the recording. With 50 frames wanted, a GOP of 100 and
                // 10 source frames, the line above gives 100 and this one cuts it to 50.
                encoded = std::min(encoded, frames);
            }
            QList<QByteArray> source;
            if (!MediaSource::h264(channel.size, channel.fps, gop, encoded, channel.lumaCoded, &source, &m_error))
                return false;
            QList<QByteArray>& units = videoUnits[ci];
            units.reserve(frames);
            // Wraps around the encoded frames when fewer were encoded than needed. Repeated units
            // share their data through Qt's implicit sharing.
            for (int n = 0; n < frames; ++n)
                units.append(source[n % source.size()]);
            // Times come from the index rather than a summed step, so rounding does not build up:
            // at 30 fps, frame 3 is at 100,000 microseconds, not 99,999.
            for (int n = 0; n < frames; ++n)
                plan.append({m_plan.startPts + std::llround(n * 1e6 / channel.fps), 0, ci, n});
        }

        const int milliseconds = int(std::lround(m_plan.duration * 1000.0));
        QList<QByteArray>& payloads = audioPayloads[ci];
        switch (channel.audio) {
        case NvrRecordingPlan::AudioCodec::None:
            break;
        case NvrRecordingPlan::AudioCodec::MuLaw: {
            QByteArray samples;
            if (!MediaSource::muLaw(milliseconds, &samples, &m_error))
                return false;
            // Only full records are taken; leftover samples at the end are dropped.
            for (int pos = 0; pos + MediaSource::MuLawRecordBytes <= samples.size(); pos += MediaSource::MuLawRecordBytes)
                payloads.append(samples.mid(pos, MediaSource::MuLawRecordBytes));
            // One mu-law byte is one sample, so 160 bytes at 8000 Hz last 20,000 microseconds.
            audioStep[ci] = 1000000LL * MediaSource::MuLawRecordBytes / 8000;
            break;
        }
        case NvrRecordingPlan::AudioCodec::Aac:
            if (!MediaSource::aac(milliseconds, &payloads, &m_error))
                return false;
            audioStep[ci] = 1000000LL * MediaSource::AacFrameSamples / MediaSource::AacSampleRate;
            break;
        case NvrRecordingPlan::AudioCodec::Opus:
            if (!MediaSource::opus(std::max(1, milliseconds / 20), &payloads, &m_error))
                return false;
            audioStep[ci] = 20000;
            break;
        }
        for (int n = 0; n < payloads.size(); ++n)
            plan.append({m_plan.startPts + n * audioStep[ci], 1, ci, n});
    }

    // Ties on channel go by position in the plan, not by channel number. At the start time, the
    // first frame of every video channel therefore precedes all audio.
    std::stable_sort(plan.begin(), plan.end(), [](const Planned& a, const Planned& b) {
        if (a.pts != b.pts)
            return a.pts < b.pts;
        if (a.kind != b.kind)
            return a.kind < b.kind;
        return a.channelIndex < b.channelIndex;
    });

    // First pass: the undamaged records, so that damage can refer to their sizes.
    QList<QByteArray> recordBytes;
    recordBytes.reserve(plan.size());
    for (const Planned& p : qAsConst(plan)) {
        const NvrRecordingPlan::Channel& channel = m_plan.channels[p.channelIndex];
        NvrWrittenRecord record;
        record.idChar = channel.idChar ? channel.idChar : channelChar(channel.channel);
        // Derived from the character written, so the list matches what a reader of the file sees:
        // idChar 'C' on plan channel 0 is reported as channel 12.
        record.channel = channelOfChar(record.idChar);
        record.frameIndex = p.index;
        record.pts = p.pts;
        if (p.kind == 0) {
            record.kind = NvrWrittenRecord::Video;
            record.payload = videoUnits[p.channelIndex][p.index];
            // Taken from the encoded unit rather than from the GOP length, so the type digit and
            // the GPS flag follow the actual picture.
            record.key = MediaSource::isKeyUnit(record.payload);
            record.digit = record.key ? '0' : '1';
            QByteArray metadata;
            if (m_plan.metadata) {
                record.metadata = defaultMetadata(m_plan.startTime, channel.fps, p.channelIndex, p.index, record.key);
                // Runs after the defaults and before encoding, and changes the stored copy, so
                // records() reports the values that went into the file.
                if (m_plan.metadataHook)
                    m_plan.metadataHook(record.metadata, p.channelIndex, p.index);
                metadata = record.metadata.toBson();
            }
            record.metadataSize = metadata.size();
            record.dataSize = record.payload.size();
            recordBytes.append(videoRecord(record.idChar, record.digit, record.pts, metadata, record.payload));
        } else {
            record.kind = NvrWrittenRecord::Audio;
            record.digit = channel.audioDigit ? channel.audioDigit : defaultAudioDigit(channel.audio);
            record.payload = audioPayloads[p.channelIndex][p.index];
            // The file holds no time for such a record, so none is reported; its planned time has
            // already fixed its place in the order.
            if (!hasTimestamp(record.digit))
                record.pts = 0;
            const QByteArray bytes = audioRecord(record.idChar, record.digit, p.pts, record.payload);
            // Read back from the finished bytes, so the list holds the 16-bit values as written.
            record.dataSize = qFromLittleEndian<quint16>(bytes.constData() + 4);
            record.bodyLength = qFromLittleEndian<quint16>(bytes.constData() + 6);
            recordBytes.append(bytes);
        }
        m_records.append(record);
    }

    bool truncate = false;
    qint64 truncateTo = 0;
    // Kept apart until layout, so that inserted garbage does not shift the record numbers used by
    // later damages.
    QHash<int, QByteArray> garbageBefore;
    // Damages apply in list order, and several may hit one record, each working on the bytes the
    // previous one left. The last TruncateFile wins, and it skips the record check because it
    // concerns the whole file.
    for (const NvrRecordingPlan::Damage& damage : qAsConst(m_plan.damages)) {
        if (damage.kind == NvrRecordingPlan::Damage::TruncateFile) {
            truncate = true;
            truncateTo = damage.value;
            continue;
        }
        if (damage.record < 0 || damage.record >= m_records.size()) {
            m_error = QStringLiteral("damage names record %1 of %2").arg(damage.record).arg(m_records.size());
            return false;
        }
        NvrWrittenRecord& record = m_records[damage.record];
        QByteArray& bytes = recordBytes[damage.record];
        const bool video = record.kind == NvrWrittenRecord::Video;
        record.damaged = true;
        switch (damage.kind) {
        case NvrRecordingPlan::Damage::HugeDataSize:
        case NvrRecordingPlan::Damage::NegativeDataSize: {
            if (!video) {
                m_error = QStringLiteral("size damage needs a video record");
                return false;
            }
            qint64 value = damage.value;
            // The negative default is minus the full record length, 24-byte fixed part included: a
            // 1,000-byte record gets -1000.
            if (value == 0)
                value = damage.kind == NvrRecordingPlan::Damage::HugeDataSize ? 0x7fff0000LL : -qint64(bytes.size());
            record.dataSize = qint32(value);
            patch(bytes, 8, qint32(value));
            break;
        }
        case NvrRecordingPlan::Damage::HugeMetadataSize: {
            if (!video) {
                m_error = QStringLiteral("size damage needs a video record");
                return false;
            }
            const quint16 value = quint16(damage.value ? damage.value : 0xffff);
            record.metadataSize = value;
            patch(bytes, 12, value);
            break;
        }
        case NvrRecordingPlan::Damage::BadMetadataDocument:
            // The length to overwrite is the document's first four bytes, so there must be at
            // least that much metadata.
            if (!video || record.metadataSize < 4) {
                m_error = QStringLiteral("metadata damage needs a video record with metadata");
                return false;
            }
            patch(bytes, 24, qint32(damage.value ? damage.value : 0x7fff));
            break;
        case NvrRecordingPlan::Damage::TruncatedRecord:
            // The size fields inside the record keep their values and so claim more data than
            // remains; only the size noted at layout shows the cut.
            bytes.truncate(int(damage.value ? damage.value : bytes.size() / 2));
            break;
        case NvrRecordingPlan::Damage::BadId: {
            QByteArray id = damage.bytes;
            if (id.isEmpty()) {
                // By default only the first byte changes. The rest of the id is kept, 8 bytes in
                // total for video and 4 for audio.
                id = QByteArray(1, '\x01') + bytes.mid(1, video ? 7 : 3);
            }
            // Replaces as many bytes as it removes, so the record keeps its length and its later
            // fields stay in place.
            bytes.replace(0, std::min(id.size(), bytes.size()), id.left(bytes.size()));
            record.idChar = bytes.at(0);
            record.channel = channelOfChar(record.idChar);
            break;
        }
        case NvrRecordingPlan::Damage::GarbageBefore: {
            QByteArray garbage = damage.bytes;
            if (garbage.isEmpty()) {
                // Bytes above 0x7a can never start a record id.
                const int size = int(damage.value ? damage.value : 1000);
                // Since 37 is odd, the pattern passes through all 128 values from 0x80 to 0xff
                // before repeating: 0x80, 0xa5, 0xca and so on. The same size always gives the
                // same bytes.
                garbage.resize(size);
                for (int i = 0; i < size; ++i)
                    garbage[i] = char(0x80 + (i * 37) % 128);
            }
            // Several garbage entries for one record are joined in list order into a single run.
            garbageBefore[damage.record].append(garbage);
            record.damaged = false;
            break;
        }
        case NvrRecordingPlan::Damage::AudioLength: {
            if (video) {
                m_error = QStringLiteral("audio length damage needs an audio record");
                return false;
            }
            // Both lengths are packed into one value: 0x00a800a0 sets A to 160 and B to 168. Zero
            // has no special meaning here and sets both to 0.
            const quint16 a = quint16(damage.value & 0xffff);
            const quint16 b = quint16((damage.value >> 16) & 0xffff);
            record.dataSize = a;
            record.bodyLength = b;
            patch(bytes, 4, a);
            patch(bytes, 6, b);
            break;
        }
        // Handled before the switch; listed so that every kind has a case.
        case NvrRecordingPlan::Damage::TruncateFile:
            break;
        }
    }

    // The header goes in first, so the size of m_bytes is at each step the file offset of the next
    // piece, starting at 65,536.
    m_bytes = headerArea(m_plan.header, fileName(), m_plan.channels.first().size.width(),
                         m_plan.channels.first().size.height());
    QList<NvrWrittenRecord> laidOut;
    laidOut.reserve(m_records.size() + garbageBefore.size());
    for (int i = 0; i < m_records.size(); ++i) {
        auto garbage = garbageBefore.constFind(i);
        if (garbage != garbageBefore.constEnd()) {
            NvrWrittenRecord filler;
            filler.kind = NvrWrittenRecord::Garbage;
            filler.channel = -1;
            filler.offset = m_bytes.size();
            filler.size = garbage.value().size();
            filler.damaged = true;
            m_bytes.append(garbage.value());
            laidOut.append(filler);
        }
        NvrWrittenRecord record = m_records[i];
        // Taken after any garbage was appended, so it points at the record's id and not at the
        // filler.
        record.offset = m_bytes.size();
        record.size = recordBytes[i].size();
        m_bytes.append(recordBytes[i]);
        laidOut.append(record);
    }
    m_records = laidOut;
    m_bytes.append(std::max(0, m_plan.padding), '\0');
    if (m_plan.padToSize > m_bytes.size())
        m_bytes.append(int(m_plan.padToSize - m_bytes.size()), '\0');
    // Cutting comes after padding, so a negative value counts from the padded end: with 1,024
    // bytes of padding and no padToSize, -1024 removes just the padding. Zero empties the file.
    // The list of records is left alone, so offsets in it can lie beyond the end.
    if (truncate && truncateTo >= 0)
        m_bytes.truncate(int(std::min<qint64>(truncateTo, m_bytes.size())));
    else if (truncate)
        m_bytes.chop(int(std::min<qint64>(-truncateTo, m_bytes.size())));
    return true;
}

QByteArray NvrWriter::bytes()
{
    build();
    return m_bytes;
}

const QList<NvrWrittenRecord>& NvrWriter::records()
{
    build();
    return m_records;
}

// Damaged records count too. Garbage has channel -1, as do records whose id character is no
// base-62 digit, which is why -2 stands for any channel.
int NvrWriter::count(NvrWrittenRecord::Kind kind, int channel)
{
    build();
    return int(std::count_if(m_records.cbegin(), m_records.cend(), [&](const NvrWrittenRecord& r) {
        return r.kind == kind && (channel == -2 || r.channel == channel);
    }));
}

bool NvrWriter::writeTo(const QString& path)
{
    if (!build())
        return false;
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves an existing file at path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(m_bytes) != m_bytes.size() || !file.commit()) {
        m_error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

QString NvrWriter::writeInto(const QString& dir)
{
    // The directory must already exist, because QSaveFile does not create it.
    const QString path = QDir(dir).filePath(fileName());
    return writeTo(path) ? path : QString();
}
