/*
 * Checks how NvrRecordScanner::nextFrame finds video and audio records in a byte stream, and how
 * NvrMetadataPoint reads the BSON document of a video frame. The usual path is to build records
 * with NvrWriter, place them behind a header area with stream() and scan them through Source.
 * Source has one read position that moves on from call to call, so the order of the next() calls
 * matters. The round trip compares the scanned frames with the list the writer kept. The last two
 * tests need no stream: they cover metadata lookup, also from several threads, and the sharing of
 * metadata between a frame and its copy.
 */
#include "NvrFrames.h"
#include "NvrRecordScanner.h"
#include "NvrWriter.h"
#include "QtMessageGuard.h"

#include <QBuffer>
#include <QtTest>

#include <atomic>
#include <ctime>

#include <memory>
#include <thread>
#include <vector>

// Qt Test keeps column values in QVariant, so both types must be declared as metatypes before
// addColumn and QFETCH name them. The macro specializes a Qt template and has to stay outside the
// unnamed namespace below.
Q_DECLARE_METATYPE(ParseFrameTypes)
Q_DECLARE_METATYPE(NvrRecordingPlan::AudioCodec)

namespace {

const QString Name = QStringLiteral("0000000000000001-190305-081500-081502-1HP201000001.nvr");
constexpr ParseFrameTypes All = ParseFrameType::Video | ParseFrameType::Audio | ParseFrameType::Metadata;

// Lays out a file image: header area, records back to back, then zeros. The default of 1024 zeros
// keeps even a short last record within reach, because a scan with fewer than 1,024 bytes ahead
// finds nothing, as searchWindow() checks.
QByteArray stream(const QList<QByteArray>& records, int padding = 1024)
{
    QByteArray bytes = NvrWriter::headerArea(NvrRecordingPlan::Header(), Name);
    for (const QByteArray& record : records)
        bytes.append(record);
    bytes.append(padding, '\0');
    return bytes;
}

// With the default data and no metadata the record is 24 + 100 = 124 bytes long, a size that
// searchWindow() and filePosition() count on.
QByteArray video(char idChar, bool key, qint64 pts, const QByteArray& data = QByteArray(100, '\x55'),
                 const QByteArray& metadata = QByteArray())
{
    return NvrWriter::videoRecord(idChar, key ? '0' : '1', pts, metadata, data);
}

// Owns the buffer a scan reads from.
class Source
{
public:
    // The buffer works on m_bytes through a pointer, so m_bytes has to be declared, and thus
    // constructed, before m_buffer.
    explicit Source(const QByteArray& bytes)
        : m_bytes(bytes)
        , m_buffer(&m_bytes)
    {
        m_buffer.open(QIODevice::ReadOnly);
    }

    // Takes ownership of the raw frame from nextFrame; null means that the scan ended without a
    // match. The scan starts at the device's current position, 0 after opening, and leaves it
    // moved, so a second call carries on behind the first find. A channel of -1 lets any channel
    // through, and a maxDepth of -1 sets no limit.
    std::unique_ptr<NvrGenericFrame> next(ParseFrameTypes flags, bool keyOnly = false, int channel = -1,
                                          int maxDepth = -1)
    {
        return std::unique_ptr<NvrGenericFrame>(
            NvrRecordScanner::nextFrame(&m_buffer, flags, keyOnly, channel, maxDepth, 0));
    }

    QBuffer& device() { return m_buffer; }

private:
    QByteArray m_bytes;
    QBuffer m_buffer;
};

} // namespace

class TestNvrRecordScanner : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void audioRecords_data();
    void audioRecords();
    void channelCharacters_data();
    void channelCharacters();
    void flagsChooseWhatIsRead_data();
    void flagsChooseWhatIsRead();
    void keyOnlyAndChannelFilter();
    void depthLimit_data();
    void depthLimit();
    void searchWindow_data();
    void searchWindow();
    void filePosition_data();
    void filePosition();
    void writerRoundTrip_data();
    void writerRoundTrip();
    void metadataPoint_data();
    void metadataPoint();
    void repeatedVideoFrameSharesMetadata();
};

void TestNvrRecordScanner::initTestCase()
{
    // With zone and locale pinned, local times do not depend on the machine's settings. tzset()
    // makes the C library take up the new TZ, so it has to follow qputenv.
    qputenv("TZ", "Europe/Amsterdam");
    qputenv("LC_ALL", "C.UTF-8");
    tzset();
    QtMessageGuard::install();
}

// Qt Test calls this after each test function and, for those with data, after each row, so a
// failed check is tied to the row that caused it.
void TestNvrRecordScanner::cleanup()
{
    QTMESSAGEGUARD_VERIFY_NONE();
}

void TestNvrRecordScanner::audioRecords_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("digit");
    QTest::addColumn<qint64>("pts");
    QTest::addColumn<int>("payload");

    const QByteArray p160(160, '\x11');
    const QByteArray p100(100, '\x22');
    // The expected pts is 0 although the writer is given 5, because digit 4 comes back without a
    // time stamp. The same holds for 1, 2, 3 and 5 in the loop below, while 6 to 9 return the
    // value passed in.
    QTest::newRow("mu-law 4, no time stamp") << NvrWriter::audioRecord('0', '4', 5, p160) << true << 4 << qint64(0) << 160;
    QTest::newRow("opus 9") << NvrWriter::audioRecord('0', '9', 123456, p100) << true << 9 << qint64(123456) << 100;
    QTest::newRow("aac 8") << NvrWriter::audioRecord('1', '8', 42, p100) << true << 8 << qint64(42) << 100;
    QTest::newRow("mu-law 7") << NvrWriter::audioRecord('2', '7', 43, p160) << true << 7 << qint64(43) << 160;
    QTest::newRow("digit 6: time stamp and 4 bytes") << NvrWriter::audioRecord('0', '6', 44, p100) << true << 6 << qint64(44) << 100;
    for (char d : {'1', '2', '3', '5'}) {
        QTest::addRow("digit %c", d) << NvrWriter::audioRecord('0', d, 9, p100) << true << (d - '0') << qint64(0) << 100;
    }
    QTest::newRow("digit 0 is passed over") << NvrWriter::audioRecord('0', '0', 9, p100) << false << 0 << qint64(0) << 0;
    // The last two arguments set the lengths A and B. Here they differ by 109 - 100 = 9 and the
    // pair has to be refused; 164 and 172 further down differ by 8 and are accepted. With digit 4
    // the payload is 4 bytes less than A: 164 - 4 = 160.
    QTest::newRow("B - A = 9 is no record") << NvrWriter::audioRecord('0', '9', 9, p100, 100, 109) << false << 0 << qint64(0) << 0;
    QTest::newRow("B below A is no record") << NvrWriter::audioRecord('0', '4', 9, p100, 104, 103) << false << 0 << qint64(0) << 0;
    QTest::newRow("B - A = 8 with digit 4 reads 4 + A") << NvrWriter::audioRecord('0', '4', 9, p160, 164, 172) << true << 4 << qint64(0) << 160;
    // A is 2, less than the 4 bytes it counts besides the payload, so the payload size would come
    // out as -2.
    QTest::newRow("length below the fixed part is passed over")
        << NvrWriter::audioRecord('0', '4', 9, QByteArray(), 2, 2) << false << 0 << qint64(0) << 0;
    // In ASCII '/' comes right before '0' and '{' right after 'z', so these two rows pin both ends
    // of the range accepted for the lead byte.
    QTest::newRow("lead byte below '0'") << NvrWriter::audioRecord('/', '9', 9, p100) << false << 0 << qint64(0) << 0;
    QTest::newRow("lead byte above 'z'") << NvrWriter::audioRecord('{', '9', 9, p100) << false << 0 << qint64(0) << 0;
    QTest::newRow("second byte not a digit") << NvrWriter::audioRecord('0', 'x', 9, p100) << false << 0 << qint64(0) << 0;
}

void TestNvrRecordScanner::audioRecords()
{
    QFETCH(QByteArray, record);
    QFETCH(bool, accepted);
    QFETCH(int, digit);
    QFETCH(qint64, pts);
    QFETCH(int, payload);

    // A sentinel after the record shows what the scan made of it.
    const QByteArray sentinel = NvrWriter::audioRecord('5', '7', 777, QByteArray(10, '\x33'));
    Source source(stream({record, sentinel}));
    auto frame = source.next(ParseFrameType::Audio);
    QVERIFY(frame);
    auto* audio = qobject_cast<NvrAudioFrame*>(frame.get());
    QVERIFY(audio);
    // A refused record must not swallow what follows it: the first frame found is then the
    // sentinel, known by pts 777 and channel 5.
    if (!accepted) {
        QCOMPARE(audio->pts, qint64(777));
        QCOMPARE(audio->channel, 5);
        return;
    }
    QCOMPARE(audio->codecDigit, digit);
    QCOMPARE(audio->pts, pts);
    QCOMPARE(audio->filePos, NvrWriter::HeaderAreaSize);
    QCOMPARE(audio->data.size(), payload);
    QCOMPARE(audio->data, record.right(payload));
    auto next = source.next(ParseFrameType::Audio);
    QVERIFY(next);
    QCOMPARE(next->pts, qint64(777));
    // Only zeros are left behind the sentinel, so a third search has to come back empty.
    QVERIFY(!source.next(ParseFrameType::Audio));
}

// Digits give 0 to 9, capitals go on from 10 and small letters from 36: 'Z' is 10 + 25 = 35 and
// 'z' is 36 + 25 = 61. Characters between these groups, such as ':' right after '9', still make a
// valid record, but its channel is -1.
void TestNvrRecordScanner::channelCharacters_data()
{
    QTest::addColumn<char>("idChar");
    QTest::addColumn<int>("channel");
    QTest::newRow("0") << '0' << 0;
    QTest::newRow("9") << '9' << 9;
    QTest::newRow(":") << ':' << -1;
    QTest::newRow("@") << '@' << -1;
    QTest::newRow("A") << 'A' << 10;
    QTest::newRow("Z") << 'Z' << 35;
    QTest::newRow("_") << '_' << -1;
    QTest::newRow("a") << 'a' << 36;
    QTest::newRow("z") << 'z' << 61;
}

void TestNvrRecordScanner::channelCharacters()
{
    QFETCH(char, idChar);
    QFETCH(int, channel);
    Source source(stream({video(idChar, true, 1000), NvrWriter::audioRecord(idChar, '9', 2000, "opus")}));
    auto frame = source.next(All);
    QVERIFY(frame);
    QCOMPARE(frame->channel, channel);
    auto audio = source.next(All);
    QVERIFY(audio);
    QCOMPARE(audio->channel, channel);

    // The channel filter picks the same record (-1 itself means any channel).
    if (channel == -1)
        return;
    // The first record is a decoy on channel 7 that the filter has to pass over to reach pts 1000.
    Source filtered(stream({video('7', true, 1), video(idChar, true, 1000)}));
    auto found = filtered.next(ParseFrameType::HeaderOnly, false, channel);
    QVERIFY(found);
    QCOMPARE(found->pts, channel == 7 ? qint64(1) : qint64(1000));
}

void TestNvrRecordScanner::flagsChooseWhatIsRead_data()
{
    QTest::addColumn<ParseFrameTypes>("flags");
    QTest::addColumn<bool>("data");
    QTest::addColumn<bool>("metadata");
    QTest::newRow("HeaderOnly") << ParseFrameTypes(ParseFrameType::HeaderOnly) << false << false;
    QTest::newRow("Metadata") << ParseFrameTypes(ParseFrameType::Metadata) << false << true;
    QTest::newRow("Video") << ParseFrameTypes(ParseFrameType::Video) << true << false;
    QTest::newRow("all") << All << true << true;
}

// Scans the same key frame under different flags. Video and Metadata each switch on one part of
// the record, and a part not asked for stays empty, while channel, pts, key flag and file position
// are filled in for all four settings.
void TestNvrRecordScanner::flagsChooseWhatIsRead()
{
    QFETCH(ParseFrameTypes, flags);
    QFETCH(bool, data);
    QFETCH(bool, metadata);

    NvrFrameMetadata values = NvrWriter::defaultMetadata(QDateTime::currentDateTime(), 25, 0, 0, true);
    values.gpsLat = 52.25;
    const QByteArray document = values.toBson();
    const QByteArray payload(3000, '\x42');
    const QByteArray record = video('3', true, 5000, payload, document);
    Source source(stream({record, video('3', false, 6000)}));
    auto frame = source.next(flags);
    QVERIFY(frame);
    auto* v = qobject_cast<NvrVideoFrame*>(frame.get());
    QVERIFY(v);
    QCOMPARE(v->channel, 3);
    QCOMPARE(v->pts, qint64(5000));
    QVERIFY(v->isIFrame);
    QCOMPARE(v->filePos, NvrWriter::HeaderAreaSize);
    QCOMPARE(v->data, data ? payload : QByteArray());
    // The metadata object exists even when the document is not read; only its content is missing.
    QCOMPARE(v->metadata->keyExists(QStringLiteral("meta.gps")), metadata);
    if (metadata) {
        QCOMPARE(v->metadata->getValue(QStringLiteral("meta.gps.lat"), 0).toDouble(), 52.25);
        QVERIFY(v->metadata->isIFrame);
    }
    // Left four bytes before the record's end, whatever was read.
    QCOMPARE(source.device().pos(), NvrWriter::HeaderAreaSize + record.size() - 4);
    // Starting from those four bytes, the search has to reach the following record and not mistake
    // the remainder for an id.
    auto next = source.next(flags);
    QVERIFY(next);
    QCOMPARE(next->pts, qint64(6000));
    QVERIFY(!qobject_cast<NvrVideoFrame*>(next.get())->isIFrame);

    // Audio alone passes over every video record.
    Source audioOnly(stream({record}));
    QVERIFY(!audioOnly.next(ParseFrameType::Audio));
}

void TestNvrRecordScanner::keyOnlyAndChannelFilter()
{
    QList<QByteArray> records;
    for (int i = 0; i < 40; ++i)
        records.append(video('0', false, i));
    records.append(video('1', true, 100));
    records.append(video('0', true, 200));
    Source source(stream(records));
    // Without a channel the search passes the forty non-key frames and stops at pts 100. The next
    // call goes on from there, and its filter for channel 0 leads it to pts 200.
    auto key = source.next(ParseFrameType::HeaderOnly, true);
    QVERIFY(key);
    QCOMPARE(key->pts, qint64(100));
    auto keyOfChannel0 = source.next(ParseFrameType::HeaderOnly, true, 0);
    QVERIFY(keyOfChannel0);
    QCOMPARE(keyOfChannel0->pts, qint64(200));

    // A channel the file lacks: the whole stream is passed over in a loop, not by recursion.
    QList<QByteArray> many;
    // With 4 bytes of data a record takes 24 + 4 bytes, so 60,000 of them stay near 1.7 MB. One
    // level of recursion for each rejected record would go 60,000 calls deep and could exhaust the
    // stack.
    for (int i = 0; i < 60000; ++i)
        many.append(video('0', i % 25 == 0, i, QByteArray(4, '\x01')));
    Source large(stream(many));
    QVERIFY(!large.next(ParseFrameType::HeaderOnly, false, 2));
    // The scan may give up only when less than a window is left; a position further back would
    // mean that it stopped early.
    QVERIFY(large.device().pos() > large.device().size() - NvrRecordScanner::WindowSize);
}

// A match is found only while fewer than maxDepth records were rejected before it: 29 rejections
// pass a limit of 30, and 30 do not. A limit of 0 therefore finds nothing even when the match
// comes first.
void TestNvrRecordScanner::depthLimit_data()
{
    QTest::addColumn<int>("rejected");
    QTest::addColumn<int>("maxDepth");
    QTest::addColumn<bool>("found");
    QTest::newRow("30 rejected, limit 30") << 30 << 30 << false;
    QTest::newRow("29 rejected, limit 30") << 29 << 30 << true;
    QTest::newRow("30 rejected, no limit") << 30 << -1 << true;
    QTest::newRow("limit 0") << 0 << 0 << false;
    QTest::newRow("skipped audio counts") << -30 << 30 << false;
}

void TestNvrRecordScanner::depthLimit()
{
    QFETCH(int, rejected);
    QFETCH(int, maxDepth);
    QFETCH(bool, found);
    QList<QByteArray> records;
    // The sign of rejected picks the filler. Positive values make video records on channel 4,
    // which the filter for channel 2 refuses; negative ones make audio records with digit 0, which
    // are passed over. Both kinds count toward the limit.
    for (int i = 0; i < qAbs(rejected); ++i) {
        records.append(rejected > 0 ? video('4', true, i)
                                    : NvrWriter::audioRecord('4', '0', i, QByteArray(20, '\x01')));
    }
    records.append(video('2', true, 999));
    Source source(stream(records));
    auto frame = source.next(ParseFrameType::HeaderOnly, false, 2, maxDepth);
    QCOMPARE(bool(frame), found);
    if (frame)
        QCOMPARE(frame->pts, qint64(999));
}

void TestNvrRecordScanner::searchWindow_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("padding");
    QTest::addColumn<bool>("found");
    // The record is 24 + 100 bytes; what counts is what follows the scan's start.
    QTest::newRow("fewer than 1,024 bytes remain") << 0 << 1023 - 124 << false;
    // 124 + 900 gives exactly 1,024 bytes; the row before is one byte short.
    QTest::newRow("exactly 1,024 bytes remain") << 0 << 1024 - 124 << true;
    // 1016 is 1,024 - 8. A match at 1017 or later needs a further window, so the next rows check
    // that no offset is lost between windows.
    QTest::newRow("id at the last tested offset") << 1016 << 1024 << true;
    QTest::newRow("id one past the first window") << 1017 << 1024 << true;
    QTest::newRow("id deep in zeros") << 50000 << 1024 << true;
}

void TestNvrRecordScanner::searchWindow()
{
    QFETCH(int, offset);
    QFETCH(int, padding);
    QFETCH(bool, found);
    Source source(stream({QByteArray(offset, '\0'), video('0', true, 31)}, padding));
    // From position 0 the header area would count among the bytes that remain, and offset would no
    // longer be the distance from the start of the scan.
    source.device().seek(NvrWriter::HeaderAreaSize);
    auto frame = source.next(ParseFrameType::HeaderOnly);
    QCOMPARE(bool(frame), found);
    if (frame)
        QCOMPARE(frame->filePos, NvrWriter::HeaderAreaSize + offset);
}

// The position is (offset - 65536) / (size - 65536), so 115536 gives 50000 / 100000 = 0.5. A
// record inside the header area comes out negative and is not clamped: (40000 - 65536) / 100000 =
// -0.25536. In a file of 65,536 bytes or less the divisor would be zero or negative, and 0 is
// expected instead.
void TestNvrRecordScanner::filePosition_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("size");
    QTest::addColumn<float>("position");
    QTest::newRow("start") << 65536 << 165536 << 0.0f;
    QTest::newRow("middle") << 115536 << 165536 << 0.5f;
    QTest::newRow("inside the header area") << 40000 << 165536 << -0.25536f;
    QTest::newRow("file no longer than the header area") << 30000 << 65536 << 0.0f;
    QTest::newRow("file shorter than the header area") << 1000 << 3000 << 0.0f;
}

void TestNvrRecordScanner::filePosition()
{
    QFETCH(int, offset);
    QFETCH(int, size);
    QFETCH(float, position);
    QByteArray bytes(size, '\0');
    // Replacing 124 bytes with a record of 124 bytes keeps the file at the given size, on which
    // the expected position depends.
    bytes.replace(offset, 124, video('0', true, 8));
    Source source(bytes);
    auto frame = source.next(ParseFrameType::HeaderOnly);
    QVERIFY(frame);
    QCOMPARE(frame->filePos, qint64(offset));
    const float got = qobject_cast<NvrVideoFrame*>(frame.get())->metadata->filePosition;
    // An absolute tolerance also suits the rows that expect 0, where a relative one would demand
    // an exact match.
    QVERIFY2(qAbs(got - position) < 1e-5f, qPrintable(QString::number(got)));
}

void TestNvrRecordScanner::writerRoundTrip_data()
{
    QTest::addColumn<NvrRecordingPlan::AudioCodec>("codec");
    QTest::addColumn<char>("digit");
    // char(0) leaves the digit to the writer; the next row forces '4', the one without a time
    // stamp.
    QTest::newRow("mu-law") << NvrRecordingPlan::AudioCodec::MuLaw << char(0);
    QTest::newRow("mu-law as digit 4") << NvrRecordingPlan::AudioCodec::MuLaw << '4';
    QTest::newRow("aac") << NvrRecordingPlan::AudioCodec::Aac << char(0);
    QTest::newRow("opus") << NvrRecordingPlan::AudioCodec::Opus << char(0);
}

void TestNvrRecordScanner::writerRoundTrip()
{
    QFETCH(NvrRecordingPlan::AudioCodec, codec);
    QFETCH(char, digit);

    NvrRecordingPlan plan;
    plan.duration = 1.0;
    NvrRecordingPlan::Channel main;
    main.audio = codec;
    main.audioDigit = digit;
    NvrRecordingPlan::Channel second;
    second.channel = 1;
    second.fps = 10;
    second.gop = 5;
    second.size = QSize(320, 180);
    plan.channels = {main, second};
    NvrWriter writer(plan);
    const QByteArray bytes = writer.bytes();
    QVERIFY2(!bytes.isEmpty(), qPrintable(writer.error()));
    // The plan lasts one second, so the frame counts equal the frame rates, 25 for the default
    // channel and 10 for the second.
    QCOMPARE(writer.count(NvrWrittenRecord::Video, 0), 25);
    QCOMPARE(writer.count(NvrWrittenRecord::Video, 1), 10);
    QVERIFY(writer.count(NvrWrittenRecord::Audio, 0) > 0);

    Source source(bytes);
    int index = 0;
    const QList<NvrWrittenRecord>& records = writer.records();
    while (auto frame = source.next(All)) {
        // Each frame is held against the next entry of the writer's list, so a record that is
        // skipped, doubled or out of order fails at once. The bound comes first, as a surplus
        // frame would index past the end.
        QVERIFY(index < records.size());
        const NvrWrittenRecord& r = records[index++];
        QCOMPARE(frame->filePos, r.offset);
        QCOMPARE(frame->channel, r.channel);
        QCOMPARE(frame->pts, r.pts);
        QCOMPARE(frame->data, r.payload);
        if (r.kind == NvrWrittenRecord::Audio) {
            auto* audio = qobject_cast<NvrAudioFrame*>(frame.get());
            QVERIFY(audio);
            QCOMPARE(audio->codecDigit, r.digit - '0');
            continue;
        }
        auto* v = qobject_cast<NvrVideoFrame*>(frame.get());
        QVERIFY(v);
        QCOMPARE(v->isIFrame, r.key);
        const NvrMetadataPoint& m = *v->metadata;
        QCOMPARE(m.getValue(QStringLiteral("meta.ts")).toDateTime(), r.metadata.timestamp);
        QCOMPARE(m.keyExists(QStringLiteral("meta.gps")), r.metadata.hasGps);
        QCOMPARE(m.getValue(QStringLiteral("meta.gps.lat"), 0).toDouble(), r.metadata.hasGps ? r.metadata.gpsLat : 0.0);
        // The default of -1 tells a missing direction from a stored 0.
        QCOMPARE(m.getValue(QStringLiteral("meta.gps.dir"), -1).toInt(), r.metadata.hasGps ? r.metadata.gpsDir : -1);
        QCOMPARE(m.getValue(QStringLiteral("meta.acc.x")).toDouble(), r.metadata.accX);
        QCOMPARE(m.getValue(QStringLiteral("meta.meye.signals.brakes")).toBool(), r.metadata.brakes);
        QCOMPARE(m.getValue(QStringLiteral("meta.meye.warn.hw")).toInt(), r.metadata.hw);
    }
    // Catches records at the end that the scan did not reach, which the loop alone would not
    // notice.
    QCOMPARE(index, records.size());

    // Key frames of the second channel only, head only.
    Source keys(bytes);
    int keyCount = 0;
    while (auto frame = keys.next(ParseFrameType::HeaderOnly, true, 1)) {
        QCOMPARE(frame->channel, 1);
        QVERIFY(frame->data.isEmpty());
        // Ten frames a second with a key frame every 5 put the keys 500,000 microseconds apart, so
        // the second holds two, at 0 and 500,000 after startPts.
        QCOMPARE(frame->pts, plan.startPts + keyCount * 500000);
        ++keyCount;
    }
    QCOMPARE(keyCount, 2);
}

// A BSON document opens with its total size, a little-endian 32-bit number that counts itself and
// the closing zero byte, so 5 is the least possible. The broken rows state 4 or -5, state one byte
// more than there is, or are too short to hold the number. Bytes behind the stated end do no harm.
void TestNvrRecordScanner::metadataPoint_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("parsed");

    NvrFrameMetadata values;
    values.timestamp = QDateTime::currentDateTime();
    const QByteArray document = values.toBson();
    QTest::newRow("whole document") << document << true;
    QTest::newRow("document and trailing bytes") << document + QByteArray(10, '\x7f') << true;
    QTest::newRow("cut short") << document.left(document.size() - 1) << false;
    // data() detaches this copy, so overwriting the size leaves document whole for the later rows.
    QByteArray small = document;
    qToLittleEndian<qint32>(4, small.data());
    QTest::newRow("length 4") << small << false;
    QByteArray negative = document;
    qToLittleEndian<qint32>(-5, negative.data());
    QTest::newRow("negative length") << negative << false;
    QTest::newRow("three bytes") << QByteArray("\x05\x00\x00", 3) << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestNvrRecordScanner::metadataPoint()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, parsed);
    NvrMetadataPoint point;
    QCOMPARE(point.readMetadata(bytes), parsed);
    QCOMPARE(point.keyExists(QStringLiteral("meta")), parsed);
    // No GPS in the document: the default comes back.
    QCOMPARE(point.getValue(QStringLiteral("meta.gps.lat"), 0), QVariant(0));
    QCOMPARE(point.keyExists(QStringLiteral("meta.gps")), false);

    // Kept for later, the document reads the same, also when first read by several
    // threads at once.
    NvrMetadataPoint pending;
    pending.setPendingMetadata(bytes);
    std::vector<std::thread> readers;
    std::atomic<int> agreed{0};
    for (int i = 0; i < 4; ++i) {
        // QCOMPARE returns from the function it stands in, which here would be the lambda, so the
        // workers only count and the test thread compares the sum. The joins have to come before
        // that check: destroying a std::thread that was not joined ends the process.
        readers.emplace_back([&] {
            if (pending.keyExists(QStringLiteral("meta")) == parsed
                && pending.getValue(QStringLiteral("meta.acc"), 0) == point.getValue(QStringLiteral("meta.acc"), 0))
                ++agreed;
        });
    }
    for (std::thread& reader : readers)
        reader.join();
    QCOMPARE(agreed.load(), 4);
    QCOMPARE(pending.document().toBson(), point.document().toBson());
    if (!parsed)
        return;
    QCOMPARE(point.getValue(QStringLiteral("meta.acc")), QVariant(QString("")));
    QVERIFY(point.keyExists(QStringLiteral("meta.meye.warn")));
    // An empty path segment matches nothing, and neither does a path that goes on below a leaf
    // such as meta.acc.x.
    QVERIFY(!point.keyExists(QStringLiteral("meta..acc")));
    QVERIFY(!point.keyExists(QStringLiteral("meta.acc.x.y")));
    // As the default is -1, the 0.0 must come from the document.
    QCOMPARE(point.getValue(QStringLiteral("meta.temp"), -1).toDouble(), 0.0);

    // A null element does not count as existing.
    QBson tree;
    tree["meta"]["gone"].type = QBson::Null;
    tree["meta"]["gone"].value = QVariant();
    NvrMetadataPoint withNull;
    QVERIFY(withNull.readMetadata(tree.toBson()));
    QVERIFY(withNull.keyExists(QStringLiteral("meta")));
    QVERIFY(!withNull.keyExists(QStringLiteral("meta.gone")));
}

void TestNvrRecordScanner::repeatedVideoFrameSharesMetadata()
{
    NvrVideoFrame original;
    original.channel = 2;
    original.pts = 77;
    original.filePos = 65600;
    original.data = "h264";
    original.isIFrame = true;
    original.metadata->filePosition = 0.25f;
    QObject parent;
    original.setParent(&parent);
    std::unique_ptr<NvrVideoFrame> copy(new NvrVideoFrame(&original));
    // parent is declared after original and so destroyed first. A QObject deletes its children,
    // and original lives on the stack, so it has to be released from its parent here.
    original.setParent(nullptr);
    QVERIFY(!copy->parent());
    QCOMPARE(copy->channel, 2);
    QCOMPARE(copy->pts, qint64(77));
    QCOMPARE(copy->filePos, qint64(65600));
    QCOMPARE(copy->data, QByteArray("h264"));
    QVERIFY(copy->isIFrame);
    QCOMPARE(copy->metadata.data(), original.metadata.data());
    // A weak pointer does not keep the object alive. Once the copy is gone only the original's
    // share does, so a copy that deleted the shared object would leave this pointer null.
    QWeakPointer<NvrMetadataPoint> point = original.metadata;
    copy.reset();
    QVERIFY(!point.isNull());
}

QTEST_GUILESS_MAIN(TestNvrRecordScanner)
#include "tst_nvrrecordscanner.moc"
