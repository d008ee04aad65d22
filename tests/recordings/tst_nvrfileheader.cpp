/*
 * Feeds NvrFileHeader::ReadFileHeader() with header areas made by NvrWriter and checks what it
 * takes from them. The data-driven test covers the limits of signature, version, name and
 * document, and reads each input a second time from just the bytes that bytesLookedAt() asks for.
 * The other tests look at the decoded values, at who owns the sensor and alarm objects across a
 * second read, a copy and a QML engine, and at the classification getters. A running theme is that
 * headerValid depends on signature and version alone, so a valid header can still have an empty
 * vehicle number and empty lists.
 */
#include "NvrFileHeader.h"
#include "NvrWriter.h"
#include "QBson.h"
#include "QtMessageGuard.h"

#include <QMetaEnum>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

#include <ctime>

namespace {

const QString Name = QStringLiteral("0000000000001234-190305-081500-082000-1HU70CC1F001.nvr");

QByteArray area(const NvrRecordingPlan::Header& header)
{
    return NvrWriter::headerArea(header, Name);
}

// A document of about 70,000 bytes whose vehicle number sits before a long filler,
// so that it only parses when bytes past the header area are used.
QByteArray longDocument()
{
    NvrRecordingPlan::Header header;
    header.clipSourceFilename = QString(70000, QLatin1Char('x'));
    return NvrWriter::headerDocument(header);
}

} // namespace

class TestNvrFileHeader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void readFileHeader_data();
    void readFileHeader();
    void documentValues();
    void rereadReplacesLists();
    void copyConstructor();
    void classification();
    void qmlReadsEnumAndLists();
};

void TestNvrFileHeader::initTestCase()
{
    // A zone away from UTC gives the local-time check in documentValues() something to find: 08:15
    // UTC on 5 March is 09:15 in Amsterdam. tzset() makes the C library pick up the new value.
    qputenv("TZ", "Europe/Amsterdam");
    qputenv("LC_ALL", "C.UTF-8");
    tzset();
    QtMessageGuard::install();
}

void TestNvrFileHeader::cleanup()
{
    QTMESSAGEGUARD_VERIFY_NONE();
}

void TestNvrFileHeader::readFileHeader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("quick");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("vehicle");
    QTest::addColumn<int>("sensors");
    QTest::addColumn<int>("alarms");

    NvrRecordingPlan::Header header;
    // Gives the two alarms that the rows expect; the four sensors and the vehicle number are the
    // defaults of the plan's header.
    header.alarms = {{AlarmEvent::InputSensor, {}, {}, 2}, {AlarmEvent::HighSpeed, {}, {}, 90.5}};
    const QString vehicle = header.vehicleNumber;

    QTest::newRow("full") << area(header) << false << true << Name << vehicle << 4 << 2;
    // A quick read fills in the name but leaves headerValid false even for a good header, so the
    // flag says nothing after such a call.
    QTest::newRow("quick reads the name only") << area(header) << true << false << Name << QString() << 0 << 0;

    NvrRecordingPlan::Header h = header;
    // The signature is compared byte for byte and before anything else is stored, so even the name
    // stays empty.
    h.signature = "OLMs";
    QTest::newRow("signature differs in case") << area(h) << false << false << QString() << QString() << 0 << 0;
    h.signature = "SMLO";
    QTest::newRow("other signature") << area(h) << false << false << QString() << QString() << 0 << 0;

    h = header;
    // The version limit lies between 20110400 and 20110401. Below it the name is still stored, so
    // an invalid header can carry a name.
    h.version = 20110400;
    QTest::newRow("version before the document") << area(h) << false << false << Name << QString() << 0 << 0;
    h.version = 20110401;
    QTest::newRow("first version with the document") << area(h) << false << true << Name << vehicle << 4 << 2;
    // As a signed number this would be -2147483648 and fall below the limit; unsigned it is
    // 2147483648 and passes.
    h.version = 0x80000000u;
    QTest::newRow("version compared unsigned") << area(h) << false << true << Name << vehicle << 4 << 2;

    h = header;
    // Fills the name field to its last byte. The reader has to stop at 128 characters by itself
    // and not run on into the bytes behind the field.
    h.originalName = QByteArray(128, 'N');
    QTest::newRow("name without terminator") << area(h) << false << true << QString(128, QLatin1Char('N'))
                                             << vehicle << 4 << 2;
    // The explicit length of 9 keeps the bytes after the NUL (4 + 1 + 4); without it QByteArray
    // would stop at "clip" and the row would test nothing.
    h.originalName = QByteArray("clip\0tail", 9);
    QTest::newRow("name ends at the first NUL") << area(h) << false << true << QStringLiteral("clip")
                                                << vehicle << 4 << 2;

    h = header;
    QByteArray oversize = NvrWriter::headerDocument(header);
    // A BSON document starts with its own total length as a little-endian 32-bit number, which is
    // overwritten here. 0x400001 is one byte more than 4 MiB. Refusing the document leaves the
    // header valid and the name in place.
    qToLittleEndian<quint32>(0x400001, oversize.data());
    h.rawDocument = oversize;
    QTest::newRow("document over the size limit") << area(h) << false << true << Name << QString() << 0 << 0;
    QByteArray empty(4, '\0');
    h.rawDocument = empty;
    QTest::newRow("document of length 0") << area(h) << false << true << Name << QString() << 0 << 0;
    QByteArray tiny = NvrWriter::headerDocument(header);
    // A length of 3 does not even cover the 4 bytes of the length field; the smallest BSON
    // document has 5.
    qToLittleEndian<quint32>(3, tiny.data());
    h.rawDocument = tiny;
    QTest::newRow("document shorter than any") << area(h) << false << true << Name << QString() << 0 << 0;

    // The bytes of the record stream complete the document: it must still be refused.
    const QByteArray document = longDocument();
    h.rawDocument = document;
    // The area holds only the first part of the document, so the rest is appended from exactly
    // where it broke off. The document is then complete in memory, and only a limit tied to the
    // header area can refuse it.
    const QByteArray overrun = area(h) + document.mid(NvrWriter::HeaderAreaSize - NvrWriter::DocumentOffset);
    QTest::newRow("document overruns the header area") << overrun << false << true << Name << QString() << 0 << 0;

    h = header;
    // Large enough to pass 4096 bytes yet still inside the header area, so the partial read in
    // readFileHeader() succeeds only if bytesLookedAt() asks for more.
    h.clipSourceFilename = QString(20000, QLatin1Char('x'));
    QTest::newRow("document past the first 4 KiB") << area(h) << false << true << Name << vehicle << 4 << 2;

    const QByteArray full = area(header);
    QTest::newRow("cut inside the document") << full.left(300) << false << true << Name << QString() << 0 << 0;
    // Only two of the four length bytes are left, so the length itself must not be read.
    QTest::newRow("cut inside the document's length") << full.left(NvrWriter::DocumentOffset + 2) << false << true
                                                      << Name << QString() << 0 << 0;
    // 60 bytes leave 24 characters of the name, which therefore starts at byte 36. A name that is
    // cut off is returned as far as it goes.
    QTest::newRow("cut inside the name") << full.left(60) << false << true << Name.left(24) << QString() << 0 << 0;
    // With 10 bytes the signature is there but the version is not complete, and that makes the
    // header invalid.
    QTest::newRow("cut before the version") << full.left(10) << false << false << QString() << QString() << 0 << 0;
    QTest::newRow("three bytes") << full.left(3) << false << false << QString() << QString() << 0 << 0;
    QTest::newRow("empty") << QByteArray() << false << false << QString() << QString() << 0 << 0;

    h = header;
    // A list stored with the wrong BSON type is skipped by itself; the vehicle number from the
    // same document is still read.
    h.listsAsArrays = false;
    QTest::newRow("lists as sub-documents") << area(h) << false << true << Name << vehicle << 0 << 0;
    h = header;
    h.writeAlarms = false;
    QTest::newRow("no alarms element") << area(h) << false << true << Name << vehicle << 4 << 0;
}

void TestNvrFileHeader::readFileHeader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, quick);
    QFETCH(bool, valid);
    QFETCH(QString, name);
    QFETCH(QString, vehicle);
    QFETCH(int, sensors);
    QFETCH(int, alarms);

    NvrFileHeader header;
    header.ReadFileHeader(bytes, quick);
    QCOMPARE(header.headerValid, valid);
    QCOMPARE(header.getOriginalFilename(), name);
    QCOMPARE(header.getVehicleNumber(), vehicle);
    QCOMPARE(header.sensorList().size(), sensors);
    QCOMPARE(header.alarmEventList().size(), alarms);

    // The folder scan reads a first part and then only as far as the header looks:
    // those bytes must read the same.
    const qint64 first = 4096;
    qint64 length = qMin<qint64>(first, bytes.size());
    // Inputs shorter than 4096 bytes are already complete. For the others the length can only
    // grow: with the filler of 20,000 characters it has to reach the end of the document, since an
    // incomplete one is not parsed. left() limits a length beyond the input to its size.
    if (length == first)
        length = qMax(length, NvrFileHeader::bytesLookedAt(bytes.constData(), length));
    NvrFileHeader part;
    part.ReadFileHeader(bytes.left(int(length)), quick);
    QCOMPARE(part.headerValid, valid);
    QCOMPARE(part.getOriginalFilename(), name);
    QCOMPARE(part.getVehicleNumber(), vehicle);
    QCOMPARE(part.sensorList().size(), sensors);
    QCOMPARE(part.alarmEventList().size(), alarms);
}

void TestNvrFileHeader::documentValues()
{
    NvrRecordingPlan::Header plan;
    plan.unitId = 4711;
    plan.mobileye = true;
    plan.width = 1280;
    plan.height = 720;
    const QDateTime start(QDate(2019, 3, 5), QTime(8, 15, 0), Qt::UTC);
    // Three shapes of alarm: all fields set, an unknown type without an end time, and one without
    // any times. The values are an integer, a string and a floating-point number, because the
    // value has no fixed type.
    plan.alarms = {{AlarmEvent::InputSensor, start, start.addSecs(5), 2},
                   {99, start.addSecs(10), {}, QStringLiteral("odd")},
                   {AlarmEvent::HighSpeed, {}, {}, 88.5}};

    NvrFileHeader header;
    header.ReadFileHeader(NvrWriter::headerArea(plan, Name), false);
    QVERIFY(header.headerValid);
    QCOMPARE(header.getUnitID(), 4711);
    QCOMPARE(header.getSerialNumber(), plan.serialNumber);
    QCOMPARE(header.getCompanyName(), plan.companyName);
    QCOMPARE(header.getDriverName(), plan.driverName);
    QCOMPARE(header.getLongDriverName(), plan.longDriverName);
    QCOMPARE(header.getVehicleSerialNumber(), plan.vehicleSerialNumber);
    QCOMPARE(header.getDriverIDNumber(), plan.driverIdNumber);
    QCOMPARE(header.getAppVersion(), plan.appVersion);
    QVERIFY(header.getIsMobileEyeValid());
    QCOMPARE(header.getVideoWidth(), 1280);
    QCOMPARE(header.getVideoHeight(), 720);

    // The sizes are compared first, since a shorter list would make the indexing below go out of
    // range.
    QCOMPARE(header.sensorList().size(), plan.sensors.size());
    for (int i = 0; i < plan.sensors.size(); ++i) {
        QCOMPARE(header.sensorList()[i]->getName(), plan.sensors[i].name);
        QCOMPARE(header.sensorList()[i]->getShortName(), plan.sensors[i].shortName);
        QCOMPARE(header.sensorList()[i]->getAlarm(), plan.sensors[i].alarm);
    }
    const QList<AlarmEvent*>& alarms = header.alarmEventList();
    QCOMPARE(alarms.size(), 3);
    QCOMPARE(alarms[0]->getType(), AlarmEvent::InputSensor);
    QCOMPARE(alarms[0]->getStartTime(), start);
    // Comparing two QDateTime objects compares moments, so the check above passes in any time
    // zone. This one requires the result to be in local time.
    QCOMPARE(alarms[0]->getStartTime().timeSpec(), Qt::LocalTime);
    QCOMPARE(alarms[0]->getEndTime(), start.addSecs(5));
    QCOMPARE(alarms[0]->getValue(), QVariant(2));
    // Stored as received although no enumerator has that number.
    QCOMPARE(int(alarms[1]->getType()), 99);
    QVERIFY(!alarms[1]->getEndTime().isValid());
    QCOMPARE(alarms[1]->getValue(), QVariant(QStringLiteral("odd")));
    QCOMPARE(alarms[2]->getValue().toDouble(), 88.5);
    QVERIFY(!alarms[2]->getStartTime().isValid());
}

void TestNvrFileHeader::rereadReplacesLists()
{
    NvrRecordingPlan::Header plan;
    plan.alarms = {{AlarmEvent::VideoLoss, {}, {}, 1}};
    NvrFileHeader header;
    header.ReadFileHeader(NvrWriter::headerArea(plan, Name), false);
    // A QPointer becomes null when its object is deleted. The checks after the second read
    // therefore show that the old objects are gone and not merely dropped from the lists.
    QPointer<SensorInfo> oldSensor = header.sensorList().first();
    QPointer<AlarmEvent> oldAlarm = header.alarmEventList().first();

    plan.sensors = {{QStringLiteral("Only"), QStringLiteral("O"), false}};
    header.ReadFileHeader(NvrWriter::headerArea(plan, Name), false);
    QVERIFY(oldSensor.isNull());
    QVERIFY(oldAlarm.isNull());
    // Appending to the four default sensors would give 5 here.
    QCOMPARE(header.sensorList().size(), 1);
    QCOMPARE(header.sensorList().first()->getName(), QStringLiteral("Only"));
    // The QML engine may garbage-collect an object handed to it that has no parent, unless C++
    // ownership is set. Objects made by a second read need the mark as well.
    QCOMPARE(QQmlEngine::objectOwnership(header.sensorList().first()), QQmlEngine::CppOwnership);
    QCOMPARE(QQmlEngine::objectOwnership(header.alarmEventList().first()), QQmlEngine::CppOwnership);

    // A wrong signature changes nothing but the validity.
    QByteArray wrong = NvrWriter::headerArea(NvrRecordingPlan::Header(), QStringLiteral("other.nvr"));
    wrong[0] = 'X';
    header.ReadFileHeader(wrong, false);
    QVERIFY(!header.headerValid);
    // The values of the previous file stay in place after a failed read, so a caller that reuses a
    // header has to check headerValid before using them.
    QCOMPARE(header.getOriginalFilename(), Name);
    QCOMPARE(header.sensorList().size(), 1);
}

void TestNvrFileHeader::copyConstructor()
{
    NvrRecordingPlan::Header plan;
    plan.alarms = {{AlarmEvent::PanicButton, QDateTime::currentDateTime(), {}, 3}};
    QObject parent;
    NvrFileHeader header(&parent);
    header.ReadFileHeader(NvrWriter::headerArea(plan, Name), false);
    header.classificationEntries = {{5, QStringLiteral("Crash"), true}};
    header.setClassificationDescription(QStringLiteral("desc"));

    NvrFileHeader copy(header);
    // The parent is not taken over: the copy belongs to whoever made it, even though its source
    // has a parent.
    QVERIFY(!copy.parent());
    QVERIFY(copy.headerValid);
    QCOMPARE(copy.getVehicleNumber(), header.getVehicleNumber());
    QCOMPARE(copy.getOriginalFilename(), Name);
    QCOMPARE(copy.getClassificationDescription(), QStringLiteral("desc"));
    QCOMPARE(copy.getClassificationIdList(), QList<int>{5});
    QCOMPARE(copy.sensorList().size(), header.sensorList().size());
    QCOMPARE(copy.alarmEventList().size(), 1);
    // The lists are copied object by object. With shared pointers, clearing one header would leave
    // the other with dangling ones, which the end of this test checks.
    QVERIFY(copy.sensorList().first() != header.sensorList().first());
    QVERIFY(copy.alarmEventList().first() != header.alarmEventList().first());
    QCOMPARE(copy.sensorList().first()->getName(), header.sensorList().first()->getName());
    QCOMPARE(copy.alarmEventList().first()->getStartTime(), header.alarmEventList().first()->getStartTime());

    // Deleting the original leaves the copy's objects alive.
    QPointer<SensorInfo> copied = copy.sensorList().first();
    header.clearSensors();
    QVERIFY(!copied.isNull());
    QVERIFY(header.sensorList().isEmpty());
}

void TestNvrFileHeader::classification()
{
    NvrFileHeader header;
    header.classificationEntries = {{1, QStringLiteral("Crash"), true},
                                    {2, QStringLiteral("Skipped"), false},
                                    {3, QStringLiteral("Near miss"), true}};
    // Only entries whose third field is true count, in list order and joined by a space. As "Near
    // miss" contains a space itself, the string cannot be split back into names; the ids can be
    // matched.
    QCOMPARE(header.getClassificationString(), QStringLiteral("Crash Near miss"));
    QCOMPARE(header.getClassificationIdList(), (QList<int>{1, 3}));
}

void TestNvrFileHeader::qmlReadsEnumAndLists()
{
    // keyToValue() gives -1 for an unknown key, so this pins both the name and the number that QML
    // code sees.
    QCOMPARE(QMetaEnum::fromType<AlarmEvent::TamsilAlarmType>().keyToValue("HeadwayWarning"), 28);
    qmlRegisterType<AlarmEvent>("quellar.test", 1, 0, "AlarmEvent");
    qmlRegisterType<SensorInfo>("quellar.test", 1, 0, "SensorInfo");
    qmlRegisterType<NvrFileHeader>("quellar.test", 1, 0, "NvrFileHeader");

    NvrRecordingPlan::Header plan;
    plan.alarms = {{AlarmEvent::InputSensor, {}, {}, 1}};
    // Declared before the engine and therefore destroyed after it, so QML never holds a header
    // that is already gone.
    NvrFileHeader header;
    header.ReadFileHeader(NvrWriter::headerArea(plan, Name), false);

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.15\nimport quellar.test 1.0\n"
                      "QtObject {\n"
                      "  property var header\n"
                      "  property int inputSensor: AlarmEvent.InputSensor\n"
                      "  property int sensorCount: header ? header.sensors.length : -1\n"
                      "  property string firstSensor: header ? header.sensors[0].Name : ''\n"
                      "  property bool firstIsInput: header ? header.alarmEvents[0].type === AlarmEvent.InputSensor : false\n"
                      "}\n",
                      QUrl());
    // The header is set during creation, before the bindings are evaluated. If it did not arrive,
    // sensorCount would be -1 and not 4.
    QScopedPointer<QObject> object(component.createWithInitialProperties(
        {{QStringLiteral("header"), QVariant::fromValue(static_cast<QObject*>(&header))}}));
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("inputSensor").toInt(), 7);
    QCOMPARE(object->property("sensorCount").toInt(), 4);
    QCOMPARE(object->property("firstSensor").toString(), plan.sensors.first().name);
    QVERIFY(object->property("firstIsInput").toBool());
    object.reset();
    // The engine never takes the header's objects.
    QCOMPARE(header.sensorList().size(), 4);
}

// QtObject comes from QtQml and needs no windows, so an application without a GUI is enough even
// for the QML test.
QTEST_GUILESS_MAIN(TestNvrFileHeader)
#include "tst_nvrfileheader.moc"
