/*
 * Checks that recording names decode into channel, times and code, and that the time text made
 * from a name is right. Data tables feed two decoders held to different rules: one goes by
 * character positions and the total length, the other splits at hyphens and judges the parts. A
 * round trip through NvrFileName then runs both decoders on the same written text. Expected values
 * are local times, so the time zone has to be set before the first table is filled.
 */
#include "NvrFileName.h"
#include "RecordingFileName.h"
#include "RecordingTexts.h"
#include "QtMessageGuard.h"

#include <QtTest>

#include <ctime>

namespace {
// The length is 54: 16 characters of channel, 6 each for date, start and end, 12 of code, 4 of
// extension and 4 hyphens. Rows that cut or extend the name rely on it.
const QString Example = QStringLiteral("0000000000001234-190305-081500-082000-1HU70CC1F001.nvr");

QDateTime local(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}
}

// QtTest runs the private slots in the order declared here. A slot ending in _data fills the table
// for the slot of the same name, which then runs once per row.
class TestRecordingFileName : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void fixedPositions_data();
    void fixedPositions();
    void parts_data();
    void parts();
    void codeCharacters();
    void writtenNamesDecode_data();
    void writtenNamesDecode();
    void fileTimeText_data();
    void fileTimeText();
};

void TestRecordingFileName::initTestCase()
{
    // A fixed zone keeps results the same on each machine. tzset() has to follow, since it makes
    // the C library read TZ again.
    qputenv("TZ", "Europe/Amsterdam");
    tzset();
    QtMessageGuard::install();
}

// QtTest calls this after each data row, not just after each slot, so a failure here belongs to
// the row that just ran.
void TestRecordingFileName::cleanup()
{
    QTMESSAGEGUARD_VERIFY_NONE();
}

void TestRecordingFileName::fixedPositions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QString>("code");

    const QDateTime start = local(2019, 3, 5, 8, 15, 0);
    const QDateTime end = local(2019, 3, 5, 8, 20, 0);
    QTest::newRow("example") << Example << true << "1234" << start << end << "1HU70CC1F001";
    QTest::newRow("empty") << QString() << false << "" << QDateTime() << QDateTime() << "";
    QTest::newRow("1 character") << "0" << false << "" << QDateTime() << QDateTime() << "";
    QTest::newRow("53 characters") << Example.mid(1) << false << "" << QDateTime() << QDateTime() << "";
    QTest::newRow("55 characters") << Example + "x" << false << "" << QDateTime() << QDateTime() << "";
    QTest::newRow("twice the length") << Example + Example << false << "" << QDateTime() << QDateTime() << "";
    QTest::newRow("separators are not examined") << QString(Example).replace('-', '_') << true << "1234" << start
                                                 << end << "1HU70CC1F001";
    // Padded at the end to 54 characters, so the length passes but the fields are cut from the
    // wrong text. Characters 0 to 15 are 12-190305-081500, expected back as 12-1935-815 with every
    // zero gone. The date field reads 082000, and as there is no month 20 both times are invalid.
    // Characters 38 to 49 give the code.
    QTest::newRow("short channel field shifts every field") << QStringLiteral("12-190305-081500-082000-1HU70CC1F001.nvr-0000000000000")
                                                            << true << "12-1935-815" << QDateTime() << QDateTime()
                                                            << "vr-000000000";
    // Each time is read on its own: aa spoils the start, while the end still decodes and the name
    // stays valid.
    QTest::newRow("letters are no time") << QStringLiteral("0000000000001234-190305-08aa00-082000-1HU70C000001.nvr")
                                         << true << "1234" << QDateTime() << end << "1HU70C000001";
    // Both times take the one date field, so an end of 000000 is the midnight that begins 29
    // February, earlier than the start.
    QTest::newRow("29 February of a leap year") << QStringLiteral("0000000000000001-200229-235959-000000-1HU70C000001.nvr")
                                                << true << "1" << local(2020, 2, 29, 23, 59, 59)
                                                << local(2020, 2, 29, 0, 0, 0) << "1HU70C000001";
    // 2019 has no such day, which makes both times invalid; isValid() stays true because it does
    // not cover the date.
    QTest::newRow("29 February of another year") << QStringLiteral("0000000000000001-190229-100000-110000-1HU70C000001.nvr")
                                                 << true << "1" << QDateTime() << QDateTime() << "1HU70C000001";
}

void TestRecordingFileName::fixedPositions()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QFETCH(QString, channel);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(QString, code);

    const RecordingFileName decoded = RecordingFileName::fromFixedPositions(name);
    QCOMPARE(decoded.isValid(), valid);
    // With fixed positions the channel field is present exactly when the name is valid, so one
    // column serves both checks.
    QCOMPARE(decoded.hasChannelField(), valid);
    QCOMPARE(decoded.channelText(), channel);
    QCOMPARE(decoded.startTime(), start);
    QCOMPARE(decoded.endTime(), end);
    QCOMPARE(decoded.code(), code);
}

// fromParts() is held to two levels. Five parts are enough for the channel to be read, but a valid
// name also needs parts of the right length. Rows that reach only the first level expect a channel
// with no time and no code.
void TestRecordingFileName::parts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("channelField");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QString>("code");

    const QDateTime start = local(2019, 3, 5, 8, 15, 0);
    QTest::newRow("example") << Example << true << true << "1234" << start << "1HU70CC1F001";
    QTest::newRow("empty") << QString() << false << false << "" << QDateTime() << "";
    QTest::newRow("four parts") << "0012-190305-081500-082000.nvr" << false << false << "" << QDateTime() << "";
    QTest::newRow("short parts keep the channel") << "0012-1-2-3-4" << true << false << "12" << QDateTime() << "";
    QTest::newRow("a short channel field is read") << "12-190305-081500-082000-1HU70CC1F001.nvr" << true << true
                                                   << "12" << start << "1HU70CC1F001";
    QTest::newRow("parts after the code are ignored") << Example + "-copy" << true << true << "1234" << start
                                                      << "1HU70CC1F001";
    // The fifth part has to be 16 characters, 12 of code plus the extension; this row and the next
    // give it 15 and 17.
    QTest::newRow("code part one short") << Example.left(53) << true << false << "1234" << QDateTime() << "";
    QTest::newRow("code part one long") << Example + "x" << true << false << "1234" << QDateTime() << "";
    QTest::newRow("date one short") << "0000000000001234-19030-081500-082000-1HU70CC1F001.nvr" << true << false
                                    << "1234" << QDateTime() << "";
    QTest::newRow("underscores are no separators") << QString(Example).replace('-', '_') << false << false << ""
                                                   << QDateTime() << "";
}

void TestRecordingFileName::parts()
{
    QFETCH(QString, name);
    QFETCH(bool, channelField);
    QFETCH(bool, valid);
    QFETCH(QString, channel);
    QFETCH(QDateTime, start);
    QFETCH(QString, code);

    const RecordingFileName decoded = RecordingFileName::fromParts(name);
    QCOMPARE(decoded.hasChannelField(), channelField);
    QCOMPARE(decoded.isValid(), valid);
    QCOMPARE(decoded.channelText(), channel);
    QCOMPARE(decoded.startTime(), start);
    QCOMPARE(decoded.code(), code);
}

void TestRecordingFileName::codeCharacters()
{
    // The example: HD, 30 fps, pre/post, acceleration and video loss, ignition off,
    // sensor inputs 0-3, no Mobileye flag, video source 1.
    const RecordingFileName name = RecordingFileName::fromFixedPositions(Example);
    QCOMPARE(name.resolutionCode(), 'H');
    QCOMPARE(name.fps(), 30);
    QCOMPARE(name.recordType(), int(RecordingFileName::PrePostRecord));
    QVERIFY(!name.hasEvent(RecordingFileName::SpeedEvent));
    QVERIFY(name.hasEvent(RecordingFileName::AccelEvent));
    QVERIFY(name.hasEvent(RecordingFileName::VideoLossEvent));
    QVERIFY(!name.hasEvent(RecordingFileName::MotionEvent));
    QVERIFY(!name.hasEvent(RecordingFileName::TempVoltEvent));
    QVERIFY(!name.ignitionOn());
    QCOMPARE(name.inputs(), 15);
    QCOMPARE(name.mobileyeFlags(), 0);
    QCOMPARE(name.videoSource(), 1);

    // A name that decodes to nothing answers neutral values rather than reading
    // past its code.
    const RecordingFileName nothing = RecordingFileName::fromFixedPositions(QStringLiteral("short.nvr"));
    QCOMPARE(nothing.resolutionCode(), '\0');
    QCOMPARE(nothing.recordType(), 0);
    QCOMPARE(nothing.videoSource(), 0);
    QVERIFY(!nothing.startTime().isValid());
}

// The rows mix low and high values with combined bits: event flags 58 are 32+16+8+2, and inputs 47
// (32+8+4+2+1) and 16 together use all six bits up to 32.
void TestRecordingFileName::writtenNamesDecode_data()
{
    QTest::addColumn<int>("fps");
    QTest::addColumn<int>("recordType");
    QTest::addColumn<int>("channelIndex");
    QTest::addColumn<int>("eventFlags");
    QTest::addColumn<bool>("ignitionOn");
    QTest::addColumn<int>("inputs");
    QTest::addColumn<int>("mobileyeFlags");
    QTest::addColumn<int>("videoSource");

    QTest::newRow("defaults") << 25 << 2 << 0 << 0 << true << 0 << 0 << 1;
    QTest::newRow("critical, many events") << 30 << 6 << 8 << 58 << false << 47 << 15 << 2;
    QTest::newRow("lowest digits") << 0 << 0 << 9 << 2 << true << 16 << 1 << 0;
    QTest::newRow("highest digits") << 61 << 9 << 60 << 32 << false << 48 << 8 << 9;
}

// The writer's encoder is an independent oracle: what it writes must come back.
void TestRecordingFileName::writtenNamesDecode()
{
    NvrFileName written;
    written.channels = QStringLiteral("1234");
    // Start and end must fall on the same day, because a name holds a single date for both.
    written.start = local(2021, 12, 31, 23, 0, 1);
    written.end = local(2021, 12, 31, 23, 59, 59);
    QFETCH(int, fps);
    QFETCH(int, recordType);
    QFETCH(int, channelIndex);
    QFETCH(int, eventFlags);
    QFETCH(bool, ignitionOn);
    QFETCH(int, inputs);
    QFETCH(int, mobileyeFlags);
    QFETCH(int, videoSource);
    written.fps = fps;
    written.recordType = recordType;
    written.channelIndex = channelIndex;
    written.eventFlags = eventFlags;
    written.ignitionOn = ignitionOn;
    written.inputs = inputs;
    written.mobileyeFlags = mobileyeFlags;
    written.videoSource = videoSource;

    const QString text = written.toString();
    // fromFixedPositions() accepts this length only, so wrong padding by the writer shows up here
    // and not as a decoding error below.
    QCOMPARE(text.size(), RecordingFileName::Length);
    // A mismatch returns from the slot at once, so when the fixed-position decoder fails,
    // fromParts() is not checked for that row.
    for (const RecordingFileName& name : {RecordingFileName::fromFixedPositions(text), RecordingFileName::fromParts(text)}) {
        QVERIFY(name.isValid());
        QCOMPARE(name.channelText(), QStringLiteral("1234"));
        QCOMPARE(name.startTime(), written.start);
        QCOMPARE(name.endTime(), written.end);
        QCOMPARE(name.fps(), fps);
        QCOMPARE(name.recordType(), recordType);
        // The index is taken straight from its place in the code, so even 60 has to fit into one
        // character.
        QCOMPARE(RecordingFileName::charToChannel(name.code().at(RecordingFileName::ChannelIndexChar).toLatin1()),
                 channelIndex);
        QCOMPARE(name.eventFlags(), eventFlags);
        QCOMPARE(name.ignitionOn(), ignitionOn);
        QCOMPARE(name.inputs(), inputs);
        QCOMPARE(name.mobileyeFlags(), mobileyeFlags);
        QCOMPARE(name.videoSource(), videoSource);
    }
}

void TestRecordingFileName::fileTimeText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // The date 190305 is shown month first, and the hour loses its leading zero.
    QTest::newRow("example") << Example << "03/05/2019 8:15:00 AM - 03/05/2019 8:20:00 AM";
    // Without the length check the fields of a shorter name were read from the
    // wrong places, or past its end.
    QTest::newRow("53 characters") << Example.mid(1) << Example.mid(1);
    QTest::newRow("55 characters") << "0" + Example << "0" + Example;
    QTest::newRow("only the extension") << ".nvr" << ".nvr";
    // parts_data() lists this name as valid for fromParts(), but it has 40 characters instead of
    // 54, so the text function returns it unchanged.
    QTest::newRow("short name") << "12-190305-081500-082000-1HU70CC1F001.nvr"
                                << "12-190305-081500-082000-1HU70CC1F001.nvr";
}

void TestRecordingFileName::fileTimeText()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(RecordingTexts::fileTimeText(name), expected);
}

QTEST_GUILESS_MAIN(TestRecordingFileName)
#include "tst_recordingfilename.moc"
