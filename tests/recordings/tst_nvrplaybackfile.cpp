/*
 * Exercises NvrPlaybackFile with Qt Test: decoding recording names, reading headers, loading
 * server records, copying, sorting and building the GPS track of a recording. Name tests use paths
 * where no file exists, so the results can come from the name alone, while header and GPS tests
 * first write real recordings with NvrWriter or buildFile into one shared temporary folder.
 * Table-driven tests take their rows from the matching _data slot. The time zone is fixed before
 * the first test, and cleanup resets the device creator after each one, because one test installs
 * lambdas that refer to its own local variables.
 */
#include "GpsLocation.h"
#include "NvrDiagnosticInfo.h"
#include "NvrFileHeader.h"
#include "NvrPlaybackFile.h"
#include "NvrWriter.h"
#include "QBson.h"
#include "ReaderTestSupport.h"
#include "RecordingDeviceFactory.h"
#include "QtMessageGuard.h"

#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <memory>

using namespace ReaderTestSupport;

namespace {
// The name splits at '-' into five parts: channel, date, start, end and a 12-character code.
// Counting the code from index 0, H is the resolution, U (30) the frame rate, 7 at index 3 the
// record type, F at index 8 the inputs and the last 1 the video source. The length of exactly 54
// characters matters to filenameTimes.
const QString Example = QStringLiteral("0000000000001234-190305-081500-082000-1HU70CC1F001.nvr");
// The code here holds record type 2 and '0' for the inputs, yet namesThatDoNotDecode expects type
// 6 and a sensor event, so this exact name is a special case.
const QString Sample = QStringLiteral("0000000000002081-181107-224103-224200-10P200200402.nvr");

// Keeps channel, date and times fixed so that a row varies only in its code. A 12-character code
// gives the same 54-character length as Example.
QString withCode(const QString& code)
{
    return QStringLiteral("0000000000001234-190305-081500-082000-") + code + QStringLiteral(".nvr");
}

// Builds expected values in local time, which is how the names are read. The result depends on the
// zone set in initTestCase, so this must not be called before that, for instance from a static
// initialiser.
QDateTime local(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}
}

// Qt Test runs initTestCase once at the start and cleanup after each test function, or after each
// row when there is a _data slot. A slot whose name ends in _data only fills the table and is not
// run as a test itself.
class TestNvrPlaybackFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void decodeName_data();
    void decodeName();
    void namesThatDoNotDecode();
    void resolutionText_data();
    void resolutionText();
    void filenameTimes_data();
    void filenameTimes();
    void digitConversions();
    void textGetters();
    void localFileDecodedFromHeaderName();
    void headerBytes();
    void serverPath();
    void serverRecord();
    void serverRecordKeepsOldValues();
    void serverRecordRefusesPathNames_data();
    void serverRecordRefusesPathNames();
    void deepCopy();
    void gpsIndex();
    void gpsIndexReadsOnlyRecords_data();
    void gpsIndexReadsOnlyRecords();
    void gpsIndexCancelledByDestruction();
    void sortByName();
    void diagnosticRecords();

private:
    // Only builds a path and creates nothing. Several tests rely on that: they pass Example and
    // need the file to be absent.
    QString pathFor(const QString& name) const { return m_dir.filePath(name); }
    // Shared by the tests in this class and deleted with it. Recordings saved under the writer's
    // own name go into subfolders such as "copy" and "gps", so that they do not collide with names
    // other tests expect to be missing.
    QTemporaryDir m_dir;
};

// The zone has to be set before the first local time is made, and tzset makes the C library reread
// TZ. Without a fixed zone, the same test could meet a clock change on one machine and not on
// another.
void TestNvrPlaybackFile::initTestCase()
{
    qputenv("TZ", "Europe/Amsterdam");
    tzset();
    qputenv("LC_ALL", "C.UTF-8");
    QVERIFY(m_dir.isValid());
    QtMessageGuard::install();
}

// The creator set in gpsIndexCancelledByDestruction captures that function's locals by reference.
// Leaving it in place would let a later test open a local file through dangling references, and
// would feed it the wrong bytes.
void TestNvrPlaybackFile::cleanup()
{
    RecordingDeviceFactory::setCreator(NvrPlaybackFile::Local, {});
    QTMESSAGEGUARD_VERIFY_NONE();
}

void TestNvrPlaybackFile::decodeName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<int>("fps");
    QTest::addColumn<int>("recordType");
    // Seven positions, one letter per flag and '-' when it is off, so that one string compares all
    // flags at once. "-AV----" means acceleration and video loss, with the ignition off.
    QTest::addColumn<QString>("events"); // speed, accel, video loss, motion, temp/volt, mobileye, ignition
    QTest::addColumn<QList<qint32>>("sensors");
    QTest::addColumn<QString>("driverEvents");
    QTest::addColumn<int>("videoSource");

    const QDateTime start = local(2019, 3, 5, 8, 15, 0);
    const QDateTime end = local(2019, 3, 5, 8, 20, 0);
    // F at index 8 is 15, binary 1111, which gives inputs 0 to 3. C at index 6 is 12, bits 2 and
    // 3, for the two events. The '1' at index 7 goes with ignition off; the rows with '0' there
    // expect it on.
    QTest::newRow("example") << Example << start << end << 30 << 7 << "-AV----" << QList<qint32>{0, 1, 2, 3}
                             << "None" << 1;
    // g counts as 42, binary 101010. Bits 1 and 3 are sensor inputs, while bit 5 is the internal
    // driver event and must not turn up in the sensor list.
    QTest::newRow("inputs g: sensors 1, 3, driver 5") << withCode("1HP20C00g002") << start << end << 25 << 2
                                                       << "------I" << QList<qint32>{1, 3} << "Internal" << 2;
    // m counts as 48, binary 110000: bits 4 and 5 are the two driver events and the four sensor
    // bits are clear. Driver events alone must therefore leave the sensor event flag off.
    QTest::newRow("inputs m: both driver events") << withCode("1HP20C00m000") << start << end << 25 << 2
                                                   << "------I" << QList<qint32>{} << "External, Internal" << 0;
    // o counts as 50, with bits 1, 4 and 5 set for the three events. The last character is not
    // read with the same digit table: x gives 72, its character code 120 minus 48 for '0', where
    // fileCharToInt would give 59.
    QTest::newRow("speed, motion, temperature, Mobileye") << withCode("1H160Co1010x") << start << end << 1 << 6
                                                          << "S--MTY-" << QList<qint32>{} << "None" << 72;
    QTest::newRow("Mobileye bit 3 only") << withCode("1HU70C000801") << start << end << 30 << 7 << "-----YI"
                                         << QList<qint32>{} << "None" << 1;
    // G counts as 16, so only bit 4 is set. Together with the row above, where 8 sets bit 3, this
    // pins the mask to the low four bits; testing for any non-zero digit would fail here.
    QTest::newRow("Mobileye bit 4 is not a flag") << withCode("1HU70C000G01") << start << end << 30 << 7
                                                  << "------I" << QList<qint32>{} << "None" << 1;
    // A recording is not assumed to end the next day. The end stays on the date of the name, so
    // the duration comes out negative: 07:15 minus 08:15 is -3600 seconds.
    QTest::newRow("end before start") << QStringLiteral("0000000000001234-190305-081500-071500-1HU70C000001.nvr")
                                      << start << local(2019, 3, 5, 7, 15, 0) << 30 << 7 << "------I"
                                      << QList<qint32>{} << "None" << 1;
    // A bad start time spoils only the start. The end, frame rate and flags still decode, and
    // DecodeFilename still returns true.
    QTest::newRow("hour 25 is no time") << QStringLiteral("0000000000001234-190305-251500-082000-1HU70C000001.nvr")
                                        << QDateTime() << end << 30 << 7 << "------I" << QList<qint32>{} << "None" << 1;
    QTest::newRow("minute 61 is no time") << QStringLiteral("0000000000001234-190305-081500-086100-1HU70C000001.nvr")
                                          << start << QDateTime() << 30 << 7 << "------I" << QList<qint32>{} << "None"
                                          << 1;
    QTest::newRow("letters are no time") << QStringLiteral("0000000000001234-190305-08aa00-082000-1HU70C000001.nvr")
                                         << QDateTime() << end << 30 << 7 << "------I" << QList<qint32>{} << "None" << 1;
    // Both times share the one date part, so a bad month makes both invalid, unlike a bad hour,
    // which affects just its own time.
    QTest::newRow("month 13 is no date") << QStringLiteral("0000000000001234-191305-081500-082000-1HU70C000001.nvr")
                                         << QDateTime() << QDateTime() << 30 << 7 << "------I" << QList<qint32>{}
                                         << "None" << 1;
    QTest::newRow("parts after the code are ignored")
        << QStringLiteral("0000000000001234-190305-081500-082000-1HU70C000001.nvr-copy") << start << end << 30 << 7
        << "------I" << QList<qint32>{} << "None" << 1;
}

// Runs each row through one object and compares the getters with the table. Derived values are
// checked against their source: critical against type 6, pre/post against type 7, and the sensor
// flag against a non-empty input list.
void TestNvrPlaybackFile::decodeName()
{
    QFETCH(QString, name);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(int, fps);
    QFETCH(int, recordType);
    QFETCH(QString, events);
    QFETCH(QList<qint32>, sensors);
    QFETCH(QString, driverEvents);
    QFETCH(int, videoSource);

    // No such file: everything comes from the name.
    NvrPlaybackFile file(pathFor(name), NvrPlaybackFile::Local);
    // The constructor has already decoded the name, as the sample in namesThatDoNotDecode shows by
    // reading its type without this call. Calling it again must succeed and leave the same values.
    QVERIFY(file.DecodeFilename());
    QCOMPARE(file.getChannelName(), QStringLiteral("1234"));
    QCOMPARE(file.getStartTime(), start);
    QCOMPARE(file.getEndTime(), end);
    // Made when first asked for, the times are still the local clock of the name.
    QCOMPARE(file.getStartTime().timeSpec(), Qt::LocalTime);
    QCOMPARE(file.getStartTime().time(), start.time());
    QCOMPARE(file.getEndTime().timeSpec(), Qt::LocalTime);
    QCOMPARE(file.getFps(), fps);
    QCOMPARE(file.getRecordType(), recordType);
    QCOMPARE(file.getIsCritical(), recordType == 6);
    QCOMPARE(file.getIsPrePost(), recordType == 7);
    const QString flags = QString(file.getHasSpeedEvent() ? "S" : "-") + (file.getHasAccelEvent() ? "A" : "-")
        + (file.getHasVideoLossEvent() ? "V" : "-") + (file.getHasMotionEvent() ? "M" : "-")
        + (file.getHasTempVoltEvent() ? "T" : "-") + (file.getHasMobileyeEvent() ? "Y" : "-")
        + (file.getIgnitionOn() ? "I" : "-");
    QCOMPARE(flags, events);
    QCOMPARE(file.getSensorInputs(), sensors);
    QCOMPARE(file.getHasSensorEvent(), !sensors.isEmpty());
    QCOMPARE(file.getDriverEventsString(), driverEvents);
    QCOMPARE(file.getHasDriverEvent(), driverEvents != QLatin1String("None"));
    QCOMPARE(file.getVideoSource(), videoSource);
    // If either time is invalid the duration must be 0. Otherwise it is the signed difference in
    // seconds, 300 for Example.
    if (start.isValid() && end.isValid())
        QCOMPARE(file.getDuration(), start.secsTo(end));
    else
        QCOMPARE(file.getDuration(), qint64(0));
}

// Failure has two depths. With fewer than five parts nothing is stored, not even the channel; with
// five parts that are too short the channel is kept although the result is false.
void TestNvrPlaybackFile::namesThatDoNotDecode()
{
    NvrPlaybackFile four(pathFor(QStringLiteral("0012-190305-081500-082000.nvr")), NvrPlaybackFile::Local);
    QVERIFY(!four.DecodeFilename());
    QCOMPARE(four.getChannelName(), QString());
    QVERIFY(!four.getStartTime().isValid());

    // The channel loses its leading zeros, "0012" becoming "12", even when the later parts fail.
    // Callers therefore cannot take a filled channel name as proof that decoding worked.
    NvrPlaybackFile shortParts(pathFor(QStringLiteral("0012-1-2-3-4")), NvrPlaybackFile::Local);
    QVERIFY(!shortParts.DecodeFilename());
    QCOMPARE(shortParts.getChannelName(), QStringLiteral("12"));
    QVERIFY(!shortParts.getStartTime().isValid());
    QCOMPARE(shortParts.getFps(), 0);

    // The known sensor-triggered sample is critical whatever its code says.
    NvrPlaybackFile sample(pathFor(Sample), NvrPlaybackFile::Local);
    QCOMPARE(sample.getRecordType(), 6);
    QVERIFY(sample.getIsCritical());
    QVERIFY(sample.getHasSensorEvent());
    QVERIFY(sample.getSensorInputs().isEmpty());
    QCOMPARE(sample.getSensorString(), QStringLiteral("None"));
}

// The letter or digit at index 1 of the code selects the text. An unlisted digit such as 7 gives
// empty text, but the letter X reads as D1, so unknown characters do not share one fallback.
void TestNvrPlaybackFile::resolutionText_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("H") << "H" << "HD";
    QTest::newRow("0") << "0" << "D1";
    QTest::newRow("1") << "1" << "HalfD1";
    QTest::newRow("2") << "2" << "CIF";
    QTest::newRow("3") << "3" << "QCIF";
    QTest::newRow("7") << "7" << "";
    QTest::newRow("X") << "X" << "D1";
}

void TestNvrPlaybackFile::resolutionText()
{
    QFETCH(QString, code);
    QFETCH(QString, text);
    NvrPlaybackFile file(pathFor(withCode(QStringLiteral("1%1U70C000001").arg(code))), NvrPlaybackFile::Local);
    QCOMPARE(file.getResolutionString(), text);
}

// The static functions read fixed columns instead of splitting the name: date at 17, start at 24
// and end at 31, counted from 0. Hence the exact length is required while the separators may be
// anything.
void TestNvrPlaybackFile::filenameTimes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::newRow("54 characters") << Example << local(2019, 3, 5, 8, 15, 0) << local(2019, 3, 5, 8, 20, 0);
    QTest::newRow("53 characters") << Example.mid(1) << QDateTime() << QDateTime();
    QTest::newRow("55 characters") << Example + "x" << QDateTime() << QDateTime();
    QTest::newRow("separators are not checked") << QString(Example).replace('-', '_') << local(2019, 3, 5, 8, 15, 0)
                                                << local(2019, 3, 5, 8, 20, 0);
    // Only the start is invalid, as each function parses its own six digits. Second 60 is refused
    // because QTime accepts 0 to 59.
    QTest::newRow("second 60 is no time")
        << QStringLiteral("0000000000001234-190305-081560-082000-1HU70CC1F001.nvr") << QDateTime()
        << local(2019, 3, 5, 8, 20, 0);
}

void TestNvrPlaybackFile::filenameTimes()
{
    QFETCH(QString, name);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QCOMPARE(NvrPlaybackFile::FilenameToStartTime(name), start);
    QCOMPARE(NvrPlaybackFile::FilenameToEndTime(name), end);
}

// The digits run 0-9, A-Z, a-z for the values 0 to 61. A channel is stored one higher than its
// number, so channel 0 is '1' and channel 9 is 'A', and the highest channel is 60, written 'z'.
void TestNvrPlaybackFile::digitConversions()
{
    QCOMPARE(NvrPlaybackFile::fileCharToInt('0'), 0);
    QCOMPARE(NvrPlaybackFile::fileCharToInt('9'), 9);
    QCOMPARE(NvrPlaybackFile::fileCharToInt('A'), 10);
    QCOMPARE(NvrPlaybackFile::fileCharToInt('P'), 25);
    QCOMPARE(NvrPlaybackFile::fileCharToInt('U'), 30);
    QCOMPARE(NvrPlaybackFile::fileCharToInt('Z'), 35);
    QCOMPARE(NvrPlaybackFile::fileCharToInt('a'), 36);
    QCOMPARE(NvrPlaybackFile::fileCharToInt('z'), 61);

    QCOMPARE(NvrPlaybackFile::CharToChannel('1'), 0);
    QCOMPARE(NvrPlaybackFile::CharToChannel('9'), 8);
    QCOMPARE(NvrPlaybackFile::CharToChannel('A'), 9);
    QCOMPARE(NvrPlaybackFile::CharToChannel('Z'), 34);
    QCOMPARE(NvrPlaybackFile::CharToChannel('a'), 35);
    QCOMPARE(NvrPlaybackFile::CharToChannel('z'), 60);
    // '{' is the character right after 'z' and so probes the upper edge. It falls back to channel
    // 0, which means the result 0 does not prove that the character was valid.
    QCOMPARE(NvrPlaybackFile::CharToChannel('{'), 0);
    for (int channel = 0; channel <= 60; ++channel)
        QCOMPARE(NvrPlaybackFile::CharToChannel(NvrPlaybackFile::ChannelToChar(channel)), channel);
    // Channel 61 would need the digit value 62, one past 'z'. Numbers outside 0 to 60 give '0', a
    // character that the loop above does not produce for a valid channel.
    QCOMPARE(NvrPlaybackFile::ChannelToChar(61), '0');
    QCOMPARE(NvrPlaybackFile::ChannelToChar(-1), '0');
}

void TestNvrPlaybackFile::textGetters()
{
    NvrPlaybackFile file(pathFor(Example), NvrPlaybackFile::Local);
    QCOMPARE(file.getDateString(), QStringLiteral("Tue Mar 5 2019"));
    QCOMPARE(file.getStartTimeString(), QStringLiteral("08:15:00"));
    QCOMPARE(file.getEndTimeString(), QStringLiteral("08:20:00"));
    QCOMPARE(file.getFPSString(), QStringLiteral("30"));
    QCOMPARE(file.getResolutionString(), QStringLiteral("HD"));
    QCOMPARE(file.getDiagnosticsInfo(0), nullptr);
    QCOMPARE(file.FilePath(), pathFor(Example));

    // Sensor inputs 0-3 flagged, but no header was read: placeholder names.
    QCOMPARE(file.getSensorString(), QStringLiteral("Input 1, Input 2, Input 3, Input 4"));

    // The first four inputs have their own colour. Index 4, the first one past them, gets a fifth
    // colour.
    QCOMPARE(NvrPlaybackFile::getSensorColor(0), QStringLiteral("#5555ff"));
    QCOMPARE(NvrPlaybackFile::getSensorColor(1), QStringLiteral("#ff55ff"));
    QCOMPARE(NvrPlaybackFile::getSensorColor(2), QStringLiteral("#55ffff"));
    QCOMPARE(NvrPlaybackFile::getSensorColor(3), QStringLiteral("#ffffff"));
    QCOMPARE(NvrPlaybackFile::getSensorColor(4), QStringLiteral("#55ff55"));

    // A default object must still answer its getters: empty text, zero duration and a header
    // object that exists but is not valid, so callers need to test headerValid and not the
    // pointer.
    NvrPlaybackFile empty;
    QCOMPARE(empty.getDateString(), QString());
    QCOMPARE(empty.getStartTimeString(), QString());
    QCOMPARE(empty.getDuration(), qint64(0));
    QCOMPARE(empty.getFileSource(), NvrPlaybackFile::Local);
    QVERIFY(empty.getFileHeader());
    QVERIFY(!empty.getFileHeader()->headerValid);

    // The signal is sent on each call, even when the value stays the same, so two identical calls
    // count as 2. A handler that calls setSelected on the same object would therefore recurse.
    QSignalSpy selected(&file, &NvrPlaybackFile::selectedChanged);
    file.setSelected(true);
    file.setSelected(true);
    QCOMPARE(selected.count(), 2);
    QVERIFY(file.getSelected());
}

// The path "clip.nvr" carries no fields, so start time, frame rate and inputs have to come from
// the original name stored in the header. The constructor reads just enough for that; vehicle,
// driver and input names are checked after ParseFileHeader.
void TestNvrPlaybackFile::localFileDecodedFromHeaderName()
{
    NvrRecordingPlan plan;
    plan.channels = {NvrRecordingPlan::Channel()};
    plan.channels[0].size = QSize(160, 96);
    plan.duration = 1.0;
    // 0x0f sets bits 0 to 3, which gives the four inputs whose names are checked below.
    plan.name.inputs = 0x0f;
    plan.name.fps = 25;
    NvrWriter writer(plan);
    const QString path = pathFor(QStringLiteral("clip.nvr"));
    QVERIFY2(writer.writeTo(path), qPrintable(writer.error()));

    NvrPlaybackFile file(path, NvrPlaybackFile::Local);
    QCOMPARE(file.FileName(), QStringLiteral("clip.nvr"));
    QCOMPARE(file.Path(), QFileInfo(path).absolutePath());
    QCOMPARE(file.getFileSize(), QFileInfo(path).size());
    QCOMPARE(file.getFileHeader()->getOriginalFilename(), writer.fileName());
    QVERIFY(!file.getFileHeader()->headerValid); // quick read only
    QCOMPARE(file.getStartTime(), writer.name().start);
    QCOMPARE(file.getFps(), 25);
    QCOMPARE(file.getSensorInputs(), (QList<qint32>{0, 1, 2, 3}));

    file.ParseFileHeader(false);
    QVERIFY(file.getFileHeader()->headerValid);
    QCOMPARE(file.getVehicleNumberString(), QStringLiteral("BUS-42"));
    QCOMPARE(file.getDriverString(), QStringLiteral("J. Jansen"));
    QCOMPARE(file.getDriverIdString(), QStringLiteral("D-777"));
    // With the header read, the names stored in it replace the "Input 1" style placeholders seen
    // in textGetters. Passing true wraps each name in the colour that getSensorColor gives for its
    // index.
    QCOMPARE(file.getSensorString(), QStringLiteral("Door, Ramp, Lights, Panic"));
    QCOMPARE(file.getSensorString(true),
             QStringLiteral("<font color=\"#5555ff\">Door</font>, <font color=\"#ff55ff\">Ramp</font>, "
                            "<font color=\"#55ffff\">Lights</font>, <font color=\"#ffffff\">Panic</font>"));
}

// ReadHeader returns at most 65536 bytes. A shorter file gives what it has, 1000 bytes here, so
// code that parses the result must check its size.
void TestNvrPlaybackFile::headerBytes()
{
    const QString path = pathFor(QStringLiteral("small.nvr"));
    QVERIFY(writeFile(path, QByteArray(1000, 'x')));
    NvrPlaybackFile small(path, NvrPlaybackFile::Local);
    QCOMPARE(small.ReadHeader().size(), 1000);

    const QString big = pathFor(QStringLiteral("big.nvr"));
    QVERIFY(writeFile(big, QByteArray(200000, 'x')));
    QCOMPARE(NvrPlaybackFile(big, NvrPlaybackFile::Local).ReadHeader().size(), 65536);

    // A missing file yields nothing and changes nothing.
    NvrPlaybackFile missing(pathFor(Example), NvrPlaybackFile::Local);
    QVERIFY(missing.ReadHeader().isEmpty());
    missing.ParseFileHeader(false);
    QVERIFY(!missing.getFileHeader()->headerValid);
    QCOMPARE(missing.getFps(), 30);
}

// The path is split after its last backslash, and the folder keeps that backslash. FilePath then
// adds '/' regardless, which is why the expected text contains a backslash followed by a slash.
void TestNvrPlaybackFile::serverPath()
{
    NvrPlaybackFile file(QStringLiteral("\\\\pellow\\share\\BUS-42\\") + Example, NvrPlaybackFile::TEV);
    QCOMPARE(file.getFileSource(), NvrPlaybackFile::TEV);
    QCOMPARE(file.Path(), QStringLiteral("\\\\pellow\\share\\BUS-42\\"));
    QCOMPARE(file.FileName(), Example);
    QCOMPARE(file.FilePath(), QStringLiteral("\\\\pellow\\share\\BUS-42\\/") + Example);
    QCOMPARE(file.getFileSize(), qint64(0));
    QCOMPARE(file.getFps(), 30);

    // No backslash: no folder and no name; no server stream is registered, so
    // nothing is read.
    NvrPlaybackFile bare(Example, NvrPlaybackFile::TEV);
    QCOMPARE(bare.Path(), QString());
    QCOMPARE(bare.FileName(), QString());
    QVERIFY(bare.ReadHeader().isEmpty());
}

// A server record fills the object without a recording being opened, and marks the header valid.
// Values absent from the record, such as the frame rate, still come from decoding the file name.
void TestNvrPlaybackFile::serverRecord()
{
    QBson record;
    record["filename"] = Example;
    record["location"] = QStringLiteral("D:\\recordings\\BUS-7");
    record["startTime"] = local(2019, 3, 5, 8, 15, 0);
    record["endTime"] = local(2019, 3, 5, 8, 20, 0);
    record["dvrName"] = QStringLiteral("BUS-7");
    record["driverName"] = QStringLiteral("P. de Vries");
    record["description"] = QStringLiteral("Hard braking at the depot");
    // Larger than 4294967296, so a size that passed through 32 bits on the way would come back
    // wrong.
    record["fileSize"] = 123456789012LL;
    // Three ids but only two names: the lists are read independently, and neither is cut to the
    // length of the other.
    record["classificationIds"][0] = 3;
    record["classificationIds"][1] = 5;
    record["classificationIds"][2] = 8;
    record["classificationNames"][0] = QStringLiteral("Speeding");
    record["classificationNames"][1] = QStringLiteral("Near miss");

    NvrPlaybackFile file;
    QVERIFY(file.loadTevBson(record));
    QVERIFY(file.getFileHeader()->headerValid);
    QCOMPARE(file.FileName(), Example);
    // A drive path has its backslashes turned into slashes, so FilePath can join it with '/'. The
    // share path further down is left as it is.
    QCOMPARE(file.Path(), QStringLiteral("D:/recordings/BUS-7"));
    QCOMPARE(file.FilePath(), QStringLiteral("D:/recordings/BUS-7/") + Example);
    QCOMPARE(file.getVehicleNumberString(), QStringLiteral("BUS-7"));
    QCOMPARE(file.getDriverString(), QStringLiteral("P. de Vries"));
    QCOMPARE(file.getClassificationDescription(), QStringLiteral("Hard braking at the depot"));
    QCOMPARE(file.getFileSize(), 123456789012LL);
    // Each name is followed by a space, the last one included, so the text ends in a space.
    QCOMPARE(file.getClassificationString(), QStringLiteral("Speeding Near miss "));
    QCOMPARE(file.getFileHeader()->getClassificationIdList(), (QList<int>{3, 5, 8}));
    QCOMPARE(file.getStartTime(), local(2019, 3, 5, 8, 15, 0));
    QCOMPARE(file.getFps(), 30);

    // A share path keeps its backslashes.
    QBson share;
    share["filename"] = Example;
    share["location"] = QStringLiteral("\\\\pellow\\share\\");
    NvrPlaybackFile shared;
    QVERIFY(shared.loadTevBson(share));
    QCOMPARE(shared.Path(), QStringLiteral("\\\\pellow\\share\\"));

    // Without a file name nothing decodes.
    QBson nameless;
    nameless["location"] = QStringLiteral("D:\\x");
    NvrPlaybackFile unnamed;
    QVERIFY(!unnamed.loadTevBson(nameless));
    QCOMPARE(unnamed.FileName(), QString());
}

// Loading a second record updates the object without wiping it. The texts "0" and "FALSE", a size
// of 0 and a missing id list count as "no value" and must not overwrite what the first record
// gave.
void TestNvrPlaybackFile::serverRecordKeepsOldValues()
{
    QBson first;
    first["filename"] = Example;
    first["dvrName"] = QStringLiteral("BUS-1");
    first["driverName"] = QStringLiteral("A");
    first["fileSize"] = 1000;
    first["classificationIds"][0] = 4;
    NvrPlaybackFile file;
    QVERIFY(file.loadTevBson(first));

    QBson second;
    second["filename"] = Example;
    second["dvrName"] = QStringLiteral("0");
    second["driverName"] = QStringLiteral("FALSE");
    second["description"] = QString();
    second["fileSize"] = 0;
    QVERIFY(file.loadTevBson(second));
    QCOMPARE(file.getVehicleNumberString(), QStringLiteral("BUS-1"));
    QCOMPARE(file.getDriverString(), QStringLiteral("A"));
    QCOMPARE(file.getFileSize(), qint64(1000));
    QCOMPARE(file.getFileHeader()->getClassificationIdList(), QList<int>{4}); // no ids: entries kept
}

// The file name must be a bare name. It is later joined to the folder, so "../" or an absolute
// path could lead outside it; backslashes count as separators too, whatever the platform.
void TestNvrPlaybackFile::serverRecordRefusesPathNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent folder") << "../" + Example;
    QTest::newRow("parent folder, backslash") << "..\\" + Example;
    QTest::newRow("folder") << "BUS-42/" + Example;
    QTest::newRow("absolute") << "/etc/" + Example;
    QTest::newRow("just ..") << "..";
    QTest::newRow("just .") << ".";
}

// The refusal has to come before anything is stored. The location and vehicle name are fine by
// themselves, yet they must stay unset, so a refused record leaves no half-filled object.
void TestNvrPlaybackFile::serverRecordRefusesPathNames()
{
    QFETCH(QString, name);
    QBson record;
    record["filename"] = name;
    record["location"] = QStringLiteral("D:\\x");
    record["dvrName"] = QStringLiteral("BUS-9");
    NvrPlaybackFile file;
    QVERIFY(!file.loadTevBson(record));
    QCOMPARE(file.FileName(), QString());
    QCOMPARE(file.Path(), QString());
    QCOMPARE(file.getVehicleNumberString(), QString());
    QVERIFY(!file.getFileHeader()->headerValid);
}

// Copies a fully loaded object, then deletes the source and its file. Anything the copy still
// shared with the source would show up as a dangling pointer or a lost value.
void TestNvrPlaybackFile::deepCopy()
{
    NvrRecordingPlan plan;
    plan.channels = {NvrRecordingPlan::Channel()};
    plan.channels[0].size = QSize(160, 96);
    plan.duration = 3.0;
    plan.name.mobileyeFlags = 2;
    NvrWriter writer(plan);
    QDir().mkpath(pathFor(QStringLiteral("copy")));
    const QString path = writer.writeInto(pathFor(QStringLiteral("copy")));
    QVERIFY2(!path.isEmpty(), qPrintable(writer.error()));

    QObject owner;
    auto* original = new NvrPlaybackFile(path, NvrPlaybackFile::Local);
    // The parent is there to prove that a copy does not inherit it: the copy belongs to the
    // unique_ptr, and a second owner would delete it twice. Deleting the original by hand is fine,
    // since a QObject removes itself from its parent.
    original->setParent(&owner);
    original->ParseFileHeader(false);
    original->setSelected(true);
    original->populateFileIndex();
    // Three seconds give three points, one for each key frame, as the recording has a key frame
    // every second.
    QCOMPARE(original->getGpsList().size(), 3);
    QCOMPARE(original->getChannelFpsHash(), (QHash<int, int>{{0, 25}}));

    std::unique_ptr<NvrPlaybackFile> copy(new NvrPlaybackFile(*original));
    QCOMPARE(copy->parent(), nullptr);
    QCOMPARE(copy->FilePath(), original->FilePath());
    QCOMPARE(copy->getStartTime(), original->getStartTime());
    QCOMPARE(copy->getEndTime(), original->getEndTime());
    QCOMPARE(copy->getHasMobileyeEvent(), true);
    QCOMPARE(copy->getSelected(), true);
    QCOMPARE(copy->getFileSize(), original->getFileSize());
    QVERIFY(copy->getFileHeader() != original->getFileHeader());
    QVERIFY(copy->getFileHeader()->headerValid);
    QCOMPARE(copy->getVehicleNumberString(), QStringLiteral("BUS-42"));
    QCOMPARE(copy->getSensorString(), original->getSensorString());

    const QList<GpsLocation*> points = original->getGpsList();
    const QList<GpsLocation*> copied = copy->getGpsList();
    QCOMPARE(copied.size(), points.size());
    for (int i = 0; i < points.size(); ++i) {
        QVERIFY(copied.at(i) != points.at(i));
        // With no parent, the copied points do not hang in the source's object tree, so deleting
        // the source cannot take them along.
        QCOMPARE(copied.at(i)->parent(), nullptr);
        QCOMPARE(copied.at(i)->getTimestamp(), points.at(i)->getTimestamp());
        QCOMPARE(copied.at(i)->getLatitude(), points.at(i)->getLatitude());
        QCOMPARE(copied.at(i)->getSpeed(), points.at(i)->getSpeed());
    }

    // The copy outlives its source, and computes its own frame rates: with the file
    // gone there is nothing to compute from.
    delete original;
    QVERIFY(QFile::remove(path));
    QCOMPARE(copy->getGpsList().size(), 3);
    QCOMPARE(copy->getVehicleNumberString(), QStringLiteral("BUS-42"));
    QVERIFY(copy->getChannelFpsHash().isEmpty());
}

// The asynchronous index must give one point per channel 0 key frame that has a position. Channel
// 1 is recorded as well to prove that its frames add nothing.
void TestNvrPlaybackFile::gpsIndex()
{
    NvrRecordingPlan plan;
    NvrRecordingPlan::Channel main;
    main.size = QSize(160, 96);
    NvrRecordingPlan::Channel side = main;
    side.channel = 1;
    plan.channels = {main, side};
    plan.duration = 5.0;
    // No position on the third key frame: it gives no point.
    plan.metadataHook = [](NvrFrameMetadata& m, int channelIndex, int frameIndex) {
        if (channelIndex == 0 && frameIndex == 50)
            m.hasGps = false;
    };
    NvrWriter writer(plan);
    QDir().mkpath(pathFor(QStringLiteral("gps")));
    const QString path = writer.writeInto(pathFor(QStringLiteral("gps")));
    QVERIFY2(!path.isEmpty(), qPrintable(writer.error()));

    QList<NvrWrittenRecord> expected;
    for (const NvrWrittenRecord& r : writer.records()) {
        if (r.kind == NvrWrittenRecord::Video && r.channel == 0 && r.key && r.metadata.hasGps)
            expected.append(r);
    }
    QCOMPARE(expected.size(), 4);

    NvrPlaybackFile file(path, NvrPlaybackFile::Local);
    QSignalSpy done(&file, &NvrPlaybackFile::gpsListDone);
    file.populateFileIndexAsync();
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 30000);
    // The signal carries plain pointers to the same points that getGpsList returns. They stay
    // usable only until the next index, so they are compared before that is started.
    const auto announced = done.at(0).at(0).value<QList<GpsLocation*>>();
    const QList<GpsLocation*> points = file.getGpsList();
    QCOMPARE(announced, points);
    QCOMPARE(points.size(), expected.size());
    for (int i = 0; i < points.size(); ++i) {
        const NvrFrameMetadata& m = expected.at(i).metadata;
        // The points must live on the thread of the file object, even though they are made by a
        // background walk. Otherwise their events and deferred deletion would depend on a thread
        // that may already be gone.
        QCOMPARE(points.at(i)->thread(), file.thread());
        QCOMPARE(points.at(i)->getTimestamp(), m.timestamp);
        QCOMPARE(points.at(i)->getDirection(), m.gpsDir);
        QCOMPARE(points.at(i)->getLatitude(), m.gpsLat);
        QCOMPARE(points.at(i)->getLongitude(), m.gpsLon);
        QCOMPARE(points.at(i)->getSpeed(), float(m.gpsSpeed));
    }

    // A second index replaces the list; the old points are released on this thread.
    QPointer<GpsLocation> old = points.first();
    file.populateFileIndexAsync();
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 2, 30000);
    QCOMPARE(file.getGpsList().size(), expected.size());
    QTRY_VERIFY_WITH_TIMEOUT(old.isNull(), 30000);

    // A file without records gives an empty track.
    const QString empty = pathFor(QStringLiteral("gps/empty.nvr"));
    QVERIFY(writeFile(empty, QByteArray(70000, '\0')));
    NvrPlaybackFile nothing(empty, NvrPlaybackFile::Local);
    QSignalSpy none(&nothing, &NvrPlaybackFile::gpsListDone);
    nothing.populateFileIndexAsync();
    QTRY_COMPARE_WITH_TIMEOUT(none.count(), 1, 30000);
    QVERIFY(nothing.getGpsList().isEmpty());
}

void TestNvrPlaybackFile::gpsIndexReadsOnlyRecords_data()
{
    QTest::addColumn<qint64>("dataSizeField");
    QTest::newRow("record-shaped bytes") << qint64(-1);
    // This size, 2147418112, is far beyond the end of the file. A walk that believed it would skip
    // the real records and return too few points.
    QTest::newRow("record-shaped bytes with a huge size") << qint64(0x7fff0000);
}

// The header area may contain bytes that look exactly like a record. Only real records after the
// header may give points, so a walk that searches for the pattern from the start of the file would
// find one too many.
void TestNvrPlaybackFile::gpsIndexReadsOnlyRecords()
{
    QFETCH(qint64, dataSizeField);
    // A key frame of channel 0 with a position, as a record would hold it, inside the
    // header document.
    NvrFrameMetadata made = NvrWriter::defaultMetadata(local(2019, 3, 5, 8, 15, 0), 25, 0, 0, true);
    made.gpsLat = -33.9;
    made.gpsLon = 151.2;
    const QByteArray shaped = NvrWriter::videoRecord('0', '0', 1000000, made.toBson(), QByteArray(16, '\x01'),
                                                     dataSizeField);
    NvrRecordingPlan plan;
    plan.channels = {NvrRecordingPlan::Channel()};
    plan.channels[0].size = QSize(160, 96);
    plan.duration = 3.0;
    // The record is stored as a binary element of the header document, so the header still parses
    // normally, as the check on headerValid confirms.
    plan.header.rawDocument = NvrWriter::withBinaryElement(NvrWriter::headerDocument(plan.header), "blob", shaped);
    NvrWriter writer(plan);
    const QString folder = pathFor(QStringLiteral("shaped-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
    QDir().mkpath(folder);
    const QString path = writer.writeInto(folder);
    QVERIFY2(!path.isEmpty(), qPrintable(writer.error()));
    // Makes sure the setup does what it claims: the bytes must lie inside the header area, after
    // the start of the document. Elsewhere, the test could pass without testing anything.
    const int at = writer.bytes().indexOf(shaped);
    QVERIFY(at > NvrWriter::DocumentOffset && at < NvrWriter::HeaderAreaSize);

    QList<NvrFrameMetadata> expected;
    for (const NvrWrittenRecord& r : writer.records()) {
        if (r.kind == NvrWrittenRecord::Video && r.channel == 0 && r.key && r.metadata.hasGps)
            expected.append(r.metadata);
    }
    QCOMPARE(expected.size(), 3);

    NvrPlaybackFile file(path, NvrPlaybackFile::Local);
    file.ParseFileHeader(false);
    QVERIFY(file.getFileHeader()->headerValid);
    QCOMPARE(file.getVehicleNumberString(), plan.header.vehicleNumber);
    file.populateFileIndex();
    const QList<GpsLocation*> points = file.getGpsList();
    QCOMPARE(points.size(), expected.size());
    for (int i = 0; i < points.size(); ++i) {
        QCOMPARE(points.at(i)->getTimestamp(), expected.at(i).timestamp);
        QCOMPARE(points.at(i)->getLatitude(), expected.at(i).gpsLat);
        QCOMPARE(points.at(i)->getLongitude(), expected.at(i).gpsLon);
    }
}

// Deletes the object while its index is running. The destructor must stop the walk, wait for it to
// end and leave no signal behind, as the walk uses memory that belongs to this function.
void TestNvrPlaybackFile::gpsIndexCancelledByDestruction()
{
    // Many key frames of channel 0: the walk takes a while.
    QList<VideoRecord> records;
    for (int n = 0; n < 150000; ++n)
        records.append({'0', true, 1000000 + qint64(n) * 40000, 8});
    const QByteArray bytes = buildFile(records);
    const QString path = pathFor(QStringLiteral("0000000000000001-190305-081500-082000-1HP20010000001.nvr"));
    QVERIFY(writeFile(path, bytes));

    // The semaphore and the two atomics are touched by the walk's thread and read here. They are
    // declared before the file and have to outlive the walk, which holds them by reference.
    QSemaphore walking;
    std::atomic_int reads{0};
    std::atomic_bool released{false};
    RecordingDeviceFactory::setCreator(NvrPlaybackFile::Local, [&](const QString&) {
        auto* device = new ShortReadDevice(bytes, 1 << 20);
        device->onRead = [&](int n) {
            reads.store(n);
            // Equality and not "at least", so that the semaphore is released once for that count.
            // Waiting for read 200 ensures that the walk is well under way before the object is
            // deleted.
            if (n == 200)
                walking.release();
        };
        device->onDestroy = [&] { released.store(true); };
        return device;
    });

    auto* file = new NvrPlaybackFile(path, NvrPlaybackFile::Local);
    int announced = 0;
    QObject receiver;
    // Queued to a receiver that outlives the file, a signal sent during destruction would still be
    // waiting in the event queue. Processing events after the delete brings it out, so announced
    // staying 0 means none was sent.
    connect(file, &NvrPlaybackFile::gpsListDone, &receiver, [&announced] { ++announced; }, Qt::QueuedConnection);
    file->populateFileIndexAsync();
    QVERIFY(walking.tryAcquire(1, 30000));
    delete file; // cancels and waits for the walk
    QVERIFY(released.load()); // the walk's reader is gone once the destructor returns
    // Taken after the delete, when the walk has to be over. The same count after processing events
    // shows that nothing went on reading in the background.
    const int readsAtEnd = reads.load();
    QVERIFY2(readsAtEnd < 100000, qPrintable(QString::number(readsAtEnd))); // stopped mid-way
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(announced, 0);
    QCOMPARE(reads.load(), readsAtEnd);
}

// The comparators take QObject pointers, so they can sort a mixed list. 'Z' (90) comes before 'a'
// (97), so the order is case-sensitive and not alphabetical for a user.
void TestNvrPlaybackFile::sortByName()
{
    NvrPlaybackFile b(pathFor(QStringLiteral("b.nvr")), NvrPlaybackFile::Local);
    NvrPlaybackFile a(pathFor(QStringLiteral("a.nvr")), NvrPlaybackFile::Local);
    NvrPlaybackFile upper(pathFor(QStringLiteral("Z.nvr")), NvrPlaybackFile::Local);
    QList<QObject*> list{&b, &a, &upper};
    std::sort(list.begin(), list.end(), &NvrPlaybackFile::compareByNameAsc);
    QCOMPARE(list, (QList<QObject*>{&upper, &a, &b})); // by character code
    std::sort(list.begin(), list.end(), &NvrPlaybackFile::compareByNameDesc);
    QCOMPARE(list, (QList<QObject*>{&b, &a, &upper}));
    QObject other;
    // An object that is not a playback file sorts before one that is. Checking the reverse as well
    // matters because std::sort needs a consistent order: both directions true would be undefined
    // behaviour.
    QVERIFY(NvrPlaybackFile::compareByNameAsc(&other, &a));
    QVERIFY(!NvrPlaybackFile::compareByNameAsc(&a, &other));
}

// Copying a diagnostic record copies its gaps and mirrors who owned them. A gap that was a child
// of the source becomes a child of the copy, and a gap without a parent stays without one.
void TestNvrPlaybackFile::diagnosticRecords()
{
    QObject owner;
    auto* source = new NvrDiagnosticInfo(&owner);
    source->setFrameCount(250);
    source->setFirstPTS(1000);
    auto* gap = new NvrFileGap(source);
    gap->setPosition(7);
    source->appendFileGap(gap);
    auto* loose = new NvrFileGap();
    loose->setPosition(9);
    source->appendFileGap(loose);

    std::unique_ptr<NvrDiagnosticInfo> copy(new NvrDiagnosticInfo(*source));
    // Leaves the unique_ptr as the only owner, whatever parent the copy was given.
    copy->setParent(nullptr);
    QCOMPARE(copy->getFrameCount(), 250);
    QCOMPARE(copy->getFirstPTS(), quint64(1000));
    QCOMPARE(copy->fileGapList().size(), 2);
    QCOMPARE(copy->fileGapList().at(0)->getPosition(), 7);
    QCOMPARE(copy->fileGapList().at(0)->parent(), copy.get());
    QCOMPARE(copy->fileGapList().at(1)->parent(), nullptr);

    // If the copy had taken over the pointers, the first gap would now be freed memory. Reading
    // the list afterwards shows that the copy has gaps of its own.
    delete source; // takes its own gaps only
    QCOMPARE(copy->fileGapList().size(), 2);
    QCOMPARE(copy->fileGapList().at(1)->getPosition(), 9);
}

// Creates a QCoreApplication, so queued signals and the waiting macros have an event loop, without
// needing a display. The moc file is included below because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestNvrPlaybackFile)
#include "tst_nvrplaybackfile.moc"
