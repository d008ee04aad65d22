/*
 * Checks what NvrWriter produces: file name, recording times, decodable H.264 video, audio framing
 * and file layout, and runs the nvrgen command line tool. The writer tests fill in an
 * NvrRecordingPlan, let the writer build it and compare its bytes or its list of records with
 * figures worked out from the plan; two of them read the bytes back with NvrRecordScanner. The
 * video test needs ffmpeg in the search path, and the last test runs the program that
 * NVRGEN_BINARY names. Local times depend on TZ, which initTestCase() sets and TimeZone swaps for
 * one scope.
 */
#include "AlarmEvent.h"
#include "NvrFileHeader.h"
#include "NvrFrames.h"
#include "NvrMetadataPoint.h"
#include "NvrPlaybackFile.h"
#include "NvrRecordScanner.h"
#include "NvrWriter.h"
#include "QtMessageGuard.h"

#include <QBuffer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <memory>

namespace {

// Sets the process's time zone until the end of the scope.
class TimeZone
{
public:
    // The old value is saved in the initializer list, before the body overwrites it. tzset()
    // follows each change so that the C library does not go on with the former zone.
    explicit TimeZone(const QByteArray& zone)
        : m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    // Also runs when a failed check returns early, so the next row does not inherit this zone.
    // Restoring relies on TZ having had a value before, which initTestCase() sees to.
    ~TimeZone()
    {
        qputenv("TZ", m_previous);
        tzset();
    }

private:
    QByteArray m_previous;
};

// Decodes an Annex B stream with ffmpeg into its pictures' luma planes.
QList<QByteArray> decodeLuma(const QByteArray& stream, const QSize& size, QString* error)
{
    QProcess ffmpeg;
    // The -nostdin option turns off ffmpeg's keyboard commands, since standard input carries the
    // stream.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-f"), QStringLiteral("h264"), QStringLiteral("-i"), QStringLiteral("-"),
                  QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                  QStringLiteral("yuv420p"), QStringLiteral("-")});
    QList<QByteArray> planes;
    if (!ffmpeg.waitForStarted()) {
        *error = ffmpeg.errorString();
        return planes;
    }
    ffmpeg.write(stream);
    // ffmpeg reads its input up to the end of file; with the channel left open it would keep
    // waiting until the limit of 120 seconds below.
    ffmpeg.closeWriteChannel();
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        *error = QString::fromLocal8Bit(ffmpeg.readAllStandardError());
        return planes;
    }
    const QByteArray raw = ffmpeg.readAllStandardOutput();
    // In yuv420p two chroma planes of a quarter of the luma size follow the luma plane, so a
    // picture takes 3/2 of it: 15,360 and 23,040 bytes for 160 x 96. The loop condition drops an
    // incomplete picture at the end.
    const int lumaSize = size.width() * size.height();
    const int frameSize = lumaSize * 3 / 2;
    for (int pos = 0; pos + frameSize <= raw.size(); pos += frameSize)
        planes.append(raw.mid(pos, lumaSize));
    return planes;
}

} // namespace

class TestNvrWriter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void fileName();
    void recordingTimes_data();
    void recordingTimes();
    void lumaCodedVideoDecodes();
    void audioFraming_data();
    void audioFraming();
    void layoutAndPadding();
    void nvrgenCommandLine();
};

void TestNvrWriter::initTestCase()
{
    qputenv("TZ", "Europe/Amsterdam");
    qputenv("LC_ALL", "C.UTF-8");
    tzset();
    QtMessageGuard::install();
}

void TestNvrWriter::cleanup()
{
    QTMESSAGEGUARD_VERIFY_NONE();
}

void TestNvrWriter::fileName()
{
    NvrFileName name;
    name.channels = QStringLiteral("1234");
    name.start = QDateTime(QDate(2019, 3, 5), QTime(8, 15, 0));
    name.end = QDateTime(QDate(2019, 3, 5), QTime(8, 20, 0));
    name.fps = 30;
    name.recordType = 7;
    name.channelIndex = 11;
    name.eventFlags = 0x0c;
    name.ignitionOn = false;
    name.inputs = 0x0f;
    QCOMPARE(name.toString(), QStringLiteral("0000000000001234-190305-081500-082000-1HU70CC1F001.nvr"));

    NvrRecordingPlan plan;
    plan.channels = {{}, {}};
    // Channels count from 0 but are written from 1, so 0 and 3 appear as the 14 that ends the
    // zero-padded first part. The duration of 1.5 seconds is rounded up, which turns a start at
    // 08:15:00 into an end at 08:15:02.
    plan.channels[1].channel = 3;
    plan.duration = 1.5;
    NvrWriter writer(plan);
    const QString written = writer.fileName();
    QCOMPARE(written.size(), 54);
    QVERIFY2(QRegularExpression(QStringLiteral("^0{14}14-190305-081500-081502-1HP201000001\\.nvr$"))
                 .match(written)
                 .hasMatch(),
             qPrintable(written));
    // The header names the file too.
    NvrFileHeader header;
    header.ReadFileHeader(writer.bytes().left(NvrWriter::HeaderAreaSize), false);
    QVERIFY(header.headerValid);
    QCOMPARE(header.getOriginalFilename(), written);
}

void TestNvrWriter::recordingTimes_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<bool>("startInUtc");
    for (const char* zone : {"America/Los_Angeles", "Asia/Tokyo", "UTC", "Europe/Amsterdam"}) {
        QTest::addRow("%s", zone) << QByteArray(zone) << false;
        QTest::addRow("%s, start given in UTC", zone) << QByteArray(zone) << true;
    }
}

void TestNvrWriter::recordingTimes()
{
    QFETCH(QByteArray, zone);
    QFETCH(bool, startInUtc);
    // Has to come before the first QDateTime below, as local times are converted by the zone in
    // force.
    const TimeZone inZone(zone);
    // A recorder whose clock reads 2019-03-05 08:15:00 at the first frame.
    const QDateTime start = startInUtc
        ? QDateTime(QDate(2019, 3, 5), QTime(8, 15, 0)).toUTC()
        : QDateTime(QDate(2019, 3, 5), QTime(8, 15, 0));
    // The recorder's wall clock is labelled as UTC without being converted. In Tokyo the start is
    // 23:15 UTC on the day before, yet the reading stays 08:15 on 5 March, whether start is given
    // in local time or in UTC.
    const QDateTime reading(QDate(2019, 3, 5), QTime(8, 15, 0), Qt::UTC);
    QCOMPARE(NvrWriter::clockReading(start), reading);

    NvrRecordingPlan plan;
    plan.channels = {{}};
    plan.channels[0].size = QSize(160, 96);
    plan.duration = 1.2;
    plan.startTime = start;
    plan.header.alarms = {{AlarmEvent::PanicButton, start.addSecs(1), {}, 3}};
    NvrWriter writer(plan);
    // The name carries the clock's date and times.
    QVERIFY2(writer.fileName().contains(QStringLiteral("-190305-081500-081502-")), qPrintable(writer.fileName()));
    const QDateTime nameStart = NvrPlaybackFile::FilenameToStartTime(writer.fileName());
    QCOMPARE(nameStart.time(), QTime(8, 15, 0));

    // meta.ts: the same clock reading stored as UTC, frame by frame.
    QByteArray bytes = writer.bytes();
    QVERIFY2(!bytes.isEmpty(), qPrintable(writer.error()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QVERIFY(buffer.seek(NvrWriter::HeaderAreaSize));
    int frames = 0;
    while (NvrGenericFrame* frame = NvrRecordScanner::nextFrame(&buffer, ParseFrameType::Metadata, false, -1)) {
        // The caller owns the frame, and this frees it even when a check below returns early.
        std::unique_ptr<NvrGenericFrame> owned(frame);
        auto* video = qobject_cast<NvrVideoFrame*>(frame);
        QVERIFY(video);
        const QDateTime ts = video->metadata->getValue(QStringLiteral("meta.ts")).toDateTime();
        QCOMPARE(ts.toUTC(), reading.addMSecs(40 * frames));
        // The plan gives one channel and only video records, so the frame number is also the index
        // into the list.
        QCOMPARE(writer.records().at(frames).metadata.timestamp, reading.addMSecs(40 * frames));
        ++frames;
    }
    // 1.2 seconds at 25 frames a second make 30 frames, 40 ms apart.
    QCOMPARE(frames, 30);

    // Alarm times are instants: one second after the start the name gives.
    NvrFileHeader header;
    header.ReadFileHeader(bytes.left(NvrWriter::HeaderAreaSize), false);
    QCOMPARE(header.alarmEventList().size(), 1);
    // Unlike meta.ts, the alarm is compared as a point in time, so the distance has to be 1,000 ms
    // in whatever zone the row sets.
    QCOMPARE(nameStart.msecsTo(header.alarmEventList().first()->getStartTime()), 1000);
}

void TestNvrWriter::lumaCodedVideoDecodes()
{
    NvrRecordingPlan plan;
    NvrRecordingPlan::Channel channel;
    channel.size = QSize(160, 96);
    channel.fps = 10;
    channel.gop = 7;
    channel.lumaCoded = true;
    plan.channels = {channel};
    // 3.5 seconds give 35 frames, more than the 28 distinct luma codes, so the decoding check also
    // covers the place where the codes start over.
    plan.duration = 3.5;
    NvrWriter writer(plan);
    QVERIFY2(writer.build(), qPrintable(writer.error()));
    QCOMPARE(writer.count(NvrWrittenRecord::Video), 35);

    QByteArray stream;
    int index = 0;
    for (const NvrWrittenRecord& r : writer.records()) {
        QCOMPARE(r.frameIndex, index);
        QCOMPARE(r.key, index % 7 == 0);
        QCOMPARE(r.pts, plan.startPts + index * 100000);
        // Every unit starts with its access-unit delimiter.
        QVERIFY(r.payload.startsWith(QByteArray("\x00\x00\x00\x01\x09", 5)));
        stream.append(r.payload);
        ++index;
    }
    QString error;
    const QList<QByteArray> planes = decodeLuma(stream, channel.size, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(planes.size(), 35);
    for (int n = 0; n < planes.size(); ++n) {
        const auto* y = reinterpret_cast<const uchar*>(planes[n].constData());
        const int middle = y[planes[n].size() / 2];
        // The decoded brightness may be off by up to 2. frameForLuma() has to absorb such an error
        // and yields the frame number modulo 28, so frame 30 comes back as 2.
        QVERIFY2(qAbs(middle - NvrWriter::lumaForFrame(n)) <= 2, qPrintable(QString::number(n)));
        QCOMPARE(NvrWriter::frameForLuma(y[0]), n % 28);
    }
}

void TestNvrWriter::audioFraming_data()
{
    // The codec travels as an int, because the enum is not declared as a metatype in this file.
    QTest::addColumn<int>("codec");
    QTest::addColumn<int>("digit");
    QTest::addColumn<qint64>("step");
    // 160 mu-law samples at 8 kHz last 20,000 microseconds. An AAC frame of 1,024 samples that
    // lasts 64,000 microseconds corresponds to 16 kHz.
    QTest::newRow("mu-law") << int(NvrRecordingPlan::AudioCodec::MuLaw) << 7 << qint64(20000);
    QTest::newRow("aac") << int(NvrRecordingPlan::AudioCodec::Aac) << 8 << qint64(64000);
    QTest::newRow("opus") << int(NvrRecordingPlan::AudioCodec::Opus) << 9 << qint64(20000);
}

void TestNvrWriter::audioFraming()
{
    QFETCH(int, codec);
    QFETCH(int, digit);
    QFETCH(qint64, step);
    NvrRecordingPlan plan;
    plan.channels = {{}};
    plan.channels[0].audio = NvrRecordingPlan::AudioCodec(codec);
    plan.duration = 1.0;
    NvrWriter writer(plan);
    QVERIFY2(writer.build(), qPrintable(writer.error()));
    int packets = 0;
    for (const NvrWrittenRecord& r : writer.records()) {
        if (r.kind != NvrWrittenRecord::Audio)
            continue;
        QCOMPARE(int(r.digit), '0' + digit);
        QCOMPARE(r.pts, plan.startPts + packets * step);
        QCOMPARE(r.bodyLength, r.dataSize + 8);
        QVERIFY(!r.payload.isEmpty());
        const auto* p = reinterpret_cast<const uchar*>(r.payload.constData());
        if (digit == 7)
            QCOMPARE(r.payload.size(), 160);
        if (digit == 8) {
            // An ADTS header opens with twelve set bits. Its 13-bit frame length, which includes
            // the header, is spread over bytes 3 to 5 as 2, 8 and 3 bits.
            QVERIFY(p[0] == 0xff && (p[1] & 0xf0) == 0xf0);
            QCOMPARE(((p[3] & 3) << 11) | (p[4] << 3) | (p[5] >> 5), r.payload.size());
        }
        if (digit == 9)
            QCOMPARE(p[0] >> 3 & 0x03, 0x03); // TOC: a 20 ms frame
        ++packets;
    }
    // Allows for one packet less than the second holds: 49 for a step of 20,000, and 14 for
    // 64,000, where the division is cut to 15.
    QVERIFY(packets >= 1000000 / step - 1);
    // Within one process every writer of a plan makes the same bytes from the cache.
    NvrWriter again(plan);
    QCOMPARE(again.bytes(), writer.bytes());
}

void TestNvrWriter::layoutAndPadding()
{
    NvrRecordingPlan plan;
    plan.duration = 0.4;
    plan.padToSize = 400000;
    NvrWriter writer(plan);
    const QByteArray bytes = writer.bytes();
    QCOMPARE(bytes.size(), 400000);
    const NvrWrittenRecord& last = writer.records().last();
    // padToSize fixes the total size, so all bytes from the end of the last record up to 400,000
    // have to be zeros.
    QVERIFY(bytes.mid(int(last.offset + last.size)).count('\0') == bytes.size() - last.offset - last.size);
    QCOMPARE(writer.records().first().offset, NvrWriter::HeaderAreaSize);

    plan.padToSize = 0;
    plan.padding = 0;
    plan.channels = {{}};
    plan.channels[0].audio = NvrRecordingPlan::AudioCodec::MuLaw;
    NvrWriter bare(plan);
    // records() is the first call on this writer, so the list has to be complete without an
    // earlier build() or bytes().
    QCOMPARE(bare.records().last().kind, NvrWrittenRecord::Audio);
    QCOMPARE(qint64(bare.bytes().size()), bare.records().last().offset + bare.records().last().size);
    // Without padding the last (short) record is out of the scanner's reach.
    QByteArray data = bare.bytes();
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    int found = 0;
    while (NvrGenericFrame* frame = NvrRecordScanner::nextFrame(&buffer, ParseFrameType::HeaderOnly | ParseFrameType::Audio, false, -1)) {
        delete frame;
        ++found;
    }
    QVERIFY(found < bare.records().size());
}

void TestNvrWriter::nvrgenCommandLine()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess nvrgen;
    nvrgen.start(QStringLiteral(NVRGEN_BINARY),
                 {QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("--audio"), QStringLiteral("opus,aac"),
                  QStringLiteral("--duration"), QStringLiteral("1"), QStringLiteral("--vehicle"),
                  QStringLiteral("TRAM 9"), QStringLiteral("--alarm"), QStringLiteral("7:0:1:2"),
                  QStringLiteral("--list"), dir.path()});
    // Returns false on a timeout, and also when the program could not be started.
    QVERIFY(nvrgen.waitForFinished(120000));
    QCOMPARE(nvrgen.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(nvrgen.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Two channels at 25 frames a second account for 50 video lines; the audio lines and the path
    // of the written file come on top.
    QVERIFY(lines.size() > 50);
    // The line ends with the time stamp, 1000000, and the offset, 65536, where the header area
    // stops and the first record begins.
    QVERIFY(lines.first().startsWith(QStringLiteral("video 0 0 0 1000000 65536 ")));
    // The path is the last line of the output, behind the listed records.
    QFile file(lines.last());
    QCOMPARE(QFileInfo(file).fileName().size(), 54);
    QVERIFY(file.open(QIODevice::ReadOnly));
    NvrFileHeader header;
    header.ReadFileHeader(file.read(NvrWriter::HeaderAreaSize), false);
    QVERIFY(header.headerValid);
    QCOMPARE(header.getVehicleNumber(), QStringLiteral("TRAM 9"));
    QCOMPARE(header.alarmEventList().size(), 1);
    QCOMPARE(header.alarmEventList().first()->getType(), AlarmEvent::InputSensor);

    QProcess bad;
    // Five channels are one too many, so the tool has to end with code 2 and state the allowed
    // range on standard error.
    bad.start(QStringLiteral(NVRGEN_BINARY), {QStringLiteral("-c"), QStringLiteral("5"), dir.path()});
    QVERIFY(bad.waitForFinished(30000));
    QCOMPARE(bad.exitCode(), 2);
    QVERIFY(bad.readAllStandardError().contains("channels must be 1 to 4"));
}

// Runs the slots under a QCoreApplication, without a GUI. A class with Q_OBJECT in a .cpp file
// needs its generated .moc file included there.
QTEST_GUILESS_MAIN(TestNvrWriter)
#include "tst_nvrwriter.moc"
