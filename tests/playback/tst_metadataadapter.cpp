/*
 * Checks how an adapter turns the metadata documents of recorded frames into properties, validity
 * flags and signals. Documents are built by name and fed as if from a channel, and the signals
 * that follow are compared by name and order; other tests read values, status texts and time
 * stamps directly. The channel matters: the time stamp and the file position come from the main
 * channel, the other values from any channel. Apart from the singleton check, each test makes its
 * own adapter, so no values carry over. One test feeds documents from several threads and then
 * runs the event loop to let them take effect.
 */
#include "MetadataAdapter.h"
#include "NvrFrameMetadata.h"
#include "NvrMetadataPoint.h"
#include "NvrPlaybackFile.h"
#include "NvrWriter.h"

#include "QtMessageGuard.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QThread>
#include <QWeakPointer>
#include <QtTest>

#include <ctime>
#include <functional>
#include <thread>
#include <vector>

using PointPtr = QSharedPointer<NvrMetadataPoint>;

namespace {

const QDateTime recordedTime(QDate(2018, 11, 7), QTime(22, 41, 3), Qt::UTC);

// The fill function runs before makePoint() returns, so callers may capture their locals by
// reference. It receives the "meta" part of the document, which is where the keys "ts", "gps",
// "acc" and "meye" belong.
PointPtr makePoint(const std::function<void(QBson& meta)>& fill, float filePosition = 0.25f)
{
    PointPtr point(new NvrMetadataPoint);
    point->filePosition = filePosition;
    fill(point->document()["meta"]);
    return point;
}

void setGps(QBson& meta, double latitude)
{
    QBson& gps = meta["gps"];
    gps["dir"] = 90;
    gps["lat"] = latitude;
    gps["lon"] = 4.3;
    gps["speed"] = 50.5;
}

// The documents the sequences are made of, by name.
PointPtr document(const QString& name)
{
    // Each call builds a new point, so feeding one name twice tests equal contents and not a
    // repeated pointer. The names differ from one another in few keys on purpose: "gpsMoved"
    // changes just the latitude of "gps", and "gpsNewTime" just its time. An unknown name gives a
    // null pointer, which feed() reports.
    if (name == QLatin1String("gps"))
        return makePoint([](QBson& m) { m["ts"] = recordedTime; setGps(m, 52.1); });
    if (name == QLatin1String("gpsMoved"))
        return makePoint([](QBson& m) { m["ts"] = recordedTime; setGps(m, 52.2); });
    if (name == QLatin1String("gpsNewTime"))
        return makePoint([](QBson& m) { m["ts"] = recordedTime.addSecs(1); setGps(m, 52.1); });
    if (name == QLatin1String("gpsNoTime"))
        return makePoint([](QBson& m) { setGps(m, 53.0); });
    if (name == QLatin1String("gpsWithoutDir"))
        return makePoint([](QBson& m) {
            m["ts"] = recordedTime;
            m["gps"]["lat"] = 52.1;
            m["gps"]["lon"] = 4.4;
        });
    if (name == QLatin1String("acc"))
        return makePoint([](QBson& m) {
            m["ts"] = recordedTime;
            m["acc"]["x"] = 0.1;
            m["acc"]["y"] = 0.2;
            m["acc"]["z"] = 0.98;
        });
    if (name == QLatin1String("accY"))
        return makePoint([](QBson& m) {
            m["ts"] = recordedTime;
            m["acc"]["x"] = 0.1;
            m["acc"]["y"] = -0.4;
            m["acc"]["z"] = 0.98;
        });
    if (name == QLatin1String("tempVolt"))
        return makePoint([](QBson& m) {
            m["ts"] = recordedTime;
            m["temp"] = 21.5;
            m["volt"] = 12;
        });
    // The bare access to m["meye"] is needed for its effect: it puts the block into the document
    // without any members. Dropping it as a useless statement would leave a document with a time
    // stamp and nothing else.
    if (name == QLatin1String("meyeEmpty"))
        return makePoint([](QBson& m) { m["ts"] = recordedTime; m["meye"]; });
    if (name == QLatin1String("meyeRightBrakes"))
        return makePoint([](QBson& m) {
            m["ts"] = recordedTime;
            m["meye"]["signals"]["rTurn"] = true;
            m["meye"]["signals"]["brakes"] = true;
        });
    if (name == QLatin1String("meyeFcw"))
        return makePoint([](QBson& m) {
            m["ts"] = recordedTime;
            m["meye"]["warn"]["fcw"] = true;
            m["meye"]["warn"]["hw"] = 7;
        });
    if (name == QLatin1String("meyeError"))
        return makePoint([](QBson& m) {
            m["ts"] = recordedTime;
            m["meye"]["warn"]["error"] = 12;
        });
    if (name == QLatin1String("recorded")) {
        // The full document as a recorder writes it, encoded by libbson and read back.
        NvrFrameMetadata values;
        // These values differ from the defaults where a test compares them, so a field lost in
        // encoding or reading shows up. A failed read gives a null pointer, like an unknown name.
        values.timestamp = recordedTime;
        values.hasGps = true;
        values.gpsDir = 270;
        values.gpsLat = 52.37;
        values.gpsLon = 4.89;
        values.gpsSpeed = 88.5;
        values.accX = 0.5;
        values.accY = -0.25;
        values.accZ = 1;
        values.temp = 35.5;
        values.volt = 24.25;
        values.lTurn = true;
        values.ldw = true;
        values.ldwRight = true;
        values.pedForward = true;
        values.tamper = true;
        values.error = 3;
        PointPtr point(new NvrMetadataPoint);
        point->filePosition = 0.5f;
        if (!point->readMetadata(values.toBson()))
            return PointPtr();
        return point;
    }
    return PointPtr();
}

// Validity comes before the value for each name: pairs({ "speed" }) gives "speedValidChanged",
// "speedChanged". That is what a value's first arrival emits; a later change emits the second
// signal alone.
QStringList pairs(const QStringList& names)
{
    QStringList signalNames;
    for (const QString& name : names)
        signalNames << name + QLatin1String("ValidChanged") << name + QLatin1String("Changed");
    return signalNames;
}

// The order inside these lists is part of the expectation, since the tests compare whole
// sequences. Sorting or regrouping the names would make the rows fail even though the same signals
// arrive.
const QStringList gpsNames = { "direction", "latitude", "longitude", "speed" };
const QStringList accelNames = { "accelX", "accelY", "accelZ" };
const QStringList mobileyeNames = { "rightSignal", "leftSignal", "brakes", "highBeam", "lowBeam", "wipers",
                                    "headway", "headwayWarningLevel", "speedWarningLevel", "fcw", "ldw",
                                    "ldwRight", "ldwLeft", "pedDz", "pedForward", "tamper", "failsafe", "error" };
const QStringList statusSignals = { "signalStatusChanged", "ldwStatusChanged", "pedStatusChanged",
                                    "mobileEyeStatusChanged" };

// Every signal of an adapter, by name, in the order of emission.
class SignalLog : public QObject
{
    Q_OBJECT
public:
    // Starting at methodOffset() leaves out the signals inherited from QObject. The slot takes no
    // arguments, so signals with any parameter list can be connected to it, and a signal added to
    // the adapter is logged without a change here.
    explicit SignalLog(MetadataAdapter* adapter)
    {
        const QMetaObject* meta = adapter->metaObject();
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("record()"));
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                connect(adapter, meta->method(i), this, slot);
        }
    }
    // Returns the names so far and leaves the log empty, which lets a test drop the signals of its
    // preparation and look at a single step.
    QStringList take()
    {
        QStringList taken;
        taken.swap(m_names);
        return taken;
    }

public slots:
    // sender() and senderSignalIndex() are meaningful only while the slot is being called by a
    // signal, so record() must not be called directly. It also relies on log and adapter living in
    // the same thread, where the connection is direct.
    void record() { m_names << QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name()); }

private:
    QStringList m_names;
};

// Feeds "name@channel" steps; channel 0 is the main channel.
void feed(MetadataAdapter& adapter, const QString& step)
{
    // "gps@2" becomes the document "gps" and channel 2. The adapter is told just whether the
    // channel is the main one, so 1, 2 and 3 are the same to it. A failing QVERIFY2() leaves
    // feed() but not the calling test, which then goes on to compare its sequence.
    const QStringList parts = step.split(QLatin1Char('@'));
    const PointPtr point = document(parts.at(0));
    QVERIFY2(point, qPrintable(step));
    adapter.setCurrentMetadata(point, parts.at(1).toInt() == 0);
}

} // namespace

class TestMetadataAdapter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void signalSequence_data();
    void signalSequence();
    void groupSignalsCarryValues();
    void validityAndDefaults();
    void mobileyeWithoutWarnings();
    void statusTexts_data();
    void statusTexts();
    void timeStampShowsClockReading_data();
    void timeStampShowsClockReading();
    void writtenRecordingPlaysFromItsNamedStart_data();
    void writtenRecordingPlaysFromItsNamedStart();
    void setValueRules();
    void handOverFromInputThreads();
    void singleton();
};

void TestMetadataAdapter::initTestCase()
{
    QtMessageGuard::install();
    // The time zone is expected from the environment and is checked here, not set. The row with
    // the missing hour in March depends on the clock change of this zone.
    QCOMPARE(qgetenv("TZ"), QByteArray("Europe/Amsterdam"));
}

void TestMetadataAdapter::cleanup()
{
    // This runs after each test function and each data row, so a message is reported with the row
    // that caused it. The failure text is the messages themselves, one per line.
    const QStringList messages = QtMessageGuard::take();
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
}

void TestMetadataAdapter::signalSequence_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QStringList>("expected");

    const QStringList none;
    // The sequence has twelve signals: two for the time stamp, eight for the four gps values, then
    // the group signal and the file position. Group signals follow the single values, so a
    // receiver of locationChanged finds all of them updated.
    QTest::newRow("first gps, main channel")
        << none << "gps@0"
        << pairs({ "timeStamp" }) + pairs(gpsNames) + QStringList{ "locationChanged", "filePositionChanged" };
    QTest::newRow("first gps, channel 2")
        << none << "gps@2" << pairs(gpsNames) + QStringList{ "locationChanged" };
    // Equal values emit nothing, but the file position is announced for each document of the main
    // channel, even when it is 0.25 both times.
    QTest::newRow("same document again, main channel")
        << QStringList{ "gps@0" } << "gps@0" << QStringList{ "filePositionChanged" };
    QTest::newRow("same document again, channel 1")
        << QStringList{ "gps@0" } << "gps@1" << none;
    QTest::newRow("one coordinate moves")
        << QStringList{ "gps@0" } << "gpsMoved@3" << QStringList{ "latitudeChanged", "locationChanged" };
    QTest::newRow("new time stamp, main channel")
        << QStringList{ "gps@0" } << "gpsNewTime@0" << QStringList{ "timeStampChanged", "filePositionChanged" };
    QTest::newRow("new time stamp, channel 2")
        << QStringList{ "gps@0" } << "gpsNewTime@2" << none;
    QTest::newRow("time stamp first seen on channel 1")
        << none << "tempVolt@1" << pairs({ "temperature", "voltage" });
    // Without a "ts" key the values of the document are ignored: latitude 53.0 is not taken,
    // although the adapter is still empty. The file position is announced all the same.
    QTest::newRow("no time stamp, main channel")
        << none << "gpsNoTime@0" << QStringList{ "filePositionChanged" };
    QTest::newRow("no time stamp, channel 3")
        << QStringList{ "gps@0" } << "gpsNoTime@3" << none;
    // The latitude is 52.1 in both documents and the longitude goes from 4.3 to 4.4. Direction and
    // speed are absent from the second one, which counts as no news and not as a reset.
    QTest::newRow("missing gps key keeps its value")
        << QStringList{ "gps@0" } << "gpsWithoutDir@1" << QStringList{ "longitudeChanged", "locationChanged" };
    QTest::newRow("first acceleration")
        << none << "acc@2" << pairs(accelNames) + QStringList{ "accelChanged" };
    QTest::newRow("one axis changes")
        << QStringList{ "acc@2" } << "accY@1" << QStringList{ "accelYChanged", "accelChanged" };
    // An empty block is enough to make all the mobileye values valid. The four status signals are
    // sent too, although their texts are still the defaults.
    QTest::newRow("mobileye block without members")
        << none << "meyeEmpty@1" << pairs(mobileyeNames) + statusSignals;
    QTest::newRow("signals change on another channel")
        << QStringList{ "meyeEmpty@0" } << "meyeRightBrakes@3"
        << QStringList{ "rightSignalChanged", "brakesChanged", "signalStatusChanged" };
    // The first document has made these values valid at 0 and false, so only the two that differ
    // are reported. Neither the headway nor the forward collision flag feeds a status text.
    QTest::newRow("ungrouped warnings change no status")
        << QStringList{ "meyeEmpty@0" } << "meyeFcw@1" << QStringList{ "headwayChanged", "fcwChanged" };
    QTest::newRow("error code changes the system status")
        << QStringList{ "meyeEmpty@0" } << "meyeError@1"
        << QStringList{ "errorChanged", "mobileEyeStatusChanged" };
    // Inside a mobileye block a missing member reads as false or 0, unlike a missing gps key,
    // which keeps the old value. An empty block therefore switches both signals off again.
    QTest::newRow("signals go back to false")
        << QStringList{ "meyeRightBrakes@0" } << "meyeEmpty@1"
        << QStringList{ "rightSignalChanged", "brakesChanged", "signalStatusChanged" };
    QTest::newRow("recorded document, main channel")
        << none << "recorded@0"
        << pairs({ "timeStamp" }) + pairs(gpsNames) + pairs(accelNames) + pairs({ "temperature", "voltage" })
               + pairs(mobileyeNames) + QStringList{ "locationChanged", "accelChanged" } + statusSignals
               + QStringList{ "filePositionChanged" };
    // Channel 2 has already delivered everything except the time stamp, which is left for the main
    // channel. The second feed adds just that and the file position.
    QTest::newRow("recorded document after the same values")
        << QStringList{ "recorded@2" } << "recorded@0" << QStringList{ "timeStampValidChanged",
                                                                     "timeStampChanged", "filePositionChanged" };
}

void TestMetadataAdapter::signalSequence()
{
    QFETCH(QStringList, before);
    QFETCH(QString, step);
    QFETCH(QStringList, expected);

    MetadataAdapter adapter;
    SignalLog log(&adapter);
    for (const QString& earlier : qAsConst(before))
        feed(adapter, earlier);
    // Drops what the preparing documents emitted, so that the comparison below sees the signals of
    // the step alone.
    log.take();
    feed(adapter, step);
    QCOMPARE(log.take(), expected);
}

void TestMetadataAdapter::groupSignalsCarryValues()
{
    MetadataAdapter adapter;
    QSignalSpy location(&adapter, &MetadataAdapter::locationChanged);
    QSignalSpy accel(&adapter, &MetadataAdapter::accelChanged);
    QSignalSpy signalStatus(&adapter, &MetadataAdapter::signalStatusChanged);
    QSignalSpy ldwStatus(&adapter, &MetadataAdapter::ldwStatusChanged);
    QSignalSpy pedStatus(&adapter, &MetadataAdapter::pedStatusChanged);
    QSignalSpy mobileEyeStatus(&adapter, &MetadataAdapter::mobileEyeStatusChanged);
    QSignalSpy filePosition(&adapter, &MetadataAdapter::filePositionChanged);

    adapter.setCurrentMetadata(document("recorded"), true);
    QCOMPARE(location.count(), 1);
    // The arguments are latitude, longitude and direction, in that order. The speed belongs to the
    // same gps block but is not part of this signal.
    QCOMPARE(location.at(0), (QVariantList{ 52.37, 4.89, 270 }));
    QCOMPARE(accel.count(), 1);
    QCOMPARE(accel.at(0), (QVariantList{ 0.5f, -0.25f, 1.0f }));
    QCOMPARE(signalStatus.at(0).at(0).toString(), QStringLiteral("Left Turn"));
    QCOMPARE(ldwStatus.at(0).at(0).toString(), QStringLiteral("Right"));
    QCOMPARE(pedStatus.at(0).at(0).toString(), QStringLiteral("Forward"));
    QCOMPARE(mobileEyeStatus.at(0).at(0).toString(), QStringLiteral("Error Code #3, Tamper"));
    QCOMPARE(filePosition.count(), 1);
    QCOMPARE(filePosition.at(0).at(0).toFloat(), 0.5f);

    QCOMPARE(adapter.speed(), 88.5f);
    QCOMPARE(adapter.temperature(), 35.5f);
    QCOMPARE(adapter.voltage(), 24.25f);
    // The recorded time is 22:41:03 in UTC and is shown with the same clock reading. A conversion
    // to local time would give 23:41:03 in Amsterdam in November.
    QCOMPARE(adapter.timeStamp().toString(Qt::ISODate), QStringLiteral("2018-11-07T22:41:03"));

    // A changed coordinate reports the whole position, with the values kept from before.
    adapter.setCurrentMetadata(document("gpsMoved"), false);
    QCOMPARE(location.count(), 2);
    QCOMPARE(location.at(1), (QVariantList{ 52.2, 4.3, 90 }));
    // The second document was fed as one from a side channel, so the count of file positions stays
    // at 1.
    QCOMPARE(filePosition.count(), 1);
}

void TestMetadataAdapter::validityAndDefaults()
{
    MetadataAdapter adapter;
    const QMetaObject* meta = adapter.metaObject();
    QStringList valueNames;
    // The list of values is derived from the properties: each name ending in "Valid" loses these
    // five letters, so "speedValid" stands for "speed". Starting at propertyOffset() skips the
    // properties of QObject itself.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QString name = QString::fromLatin1(meta->property(i).name());
        if (name.endsWith(QLatin1String("Valid")))
            valueNames << name.chopped(5);
    }
    // The count adds up from the time stamp, four gps values, three axes, temperature, voltage,
    // eighteen mobileye values and the ignition state. A new value with a validity property has to
    // be counted here.
    QCOMPARE(valueNames.size(), 29);
    QCOMPARE(valueNames.first(), QStringLiteral("timeStamp"));
    QCOMPARE(valueNames.last(), QStringLiteral("failsafe"));

    for (const QString& name : qAsConst(valueNames)) {
        QVERIFY2(!adapter.property(qPrintable(name + QLatin1String("Valid"))).toBool(), qPrintable(name));
        const QVariant value = adapter.property(qPrintable(name));
        // This check has to come before the one for 0: a property that does not exist gives an
        // invalid QVariant, and that would also convert to 0.
        QVERIFY2(value.isValid(), qPrintable(name));
        if (name == QLatin1String("timeStamp"))
            QVERIFY(!value.toDateTime().isValid());
        else
            QVERIFY2(value.toDouble() == 0, qPrintable(name));
    }
    QCOMPARE(adapter.property("signalStatus").toString(), QStringLiteral("None"));
    QCOMPARE(adapter.property("ldwStatus").toString(), QStringLiteral("Inactive"));
    QCOMPARE(adapter.property("pedStatus").toString(), QStringLiteral("None"));
    QCOMPARE(adapter.property("mobileEyeStatus").toString(), QStringLiteral("Good"));

    // Everything a recorder writes makes its property valid; the ignition never is.
    adapter.setCurrentMetadata(document("recorded"), true);
    for (const QString& name : qAsConst(valueNames)) {
        const bool valid = adapter.property(qPrintable(name + QLatin1String("Valid"))).toBool();
        QCOMPARE(valid, name != QLatin1String("ignitionState"));
        QCOMPARE(adapter.getValueIsValid(name), valid);
    }

    // Nothing is ever reset: a later document without the groups keeps the values.
    adapter.setCurrentMetadata(document("gpsNoTime"), true);
    // The document before this one has gps values but no time stamp, so its latitude of 53.0 is
    // ignored. This one is accepted but has no groups. After both, the latitude must still be
    // 52.37.
    adapter.setCurrentMetadata(makePoint([](QBson& m) { m["ts"] = recordedTime; }), true);
    QCOMPARE(adapter.latitude(), 52.37);
    QCOMPARE(adapter.accelY(), -0.25f);
    QVERIFY(adapter.tamper());
    QVERIFY(adapter.pedForwardValid());
}

void TestMetadataAdapter::mobileyeWithoutWarnings()
{
    MetadataAdapter adapter;
    // The block has a "signals" part but no "warn" part. The warnings must still become valid,
    // with 0 or false as their values, because the presence of the block decides about validity.
    adapter.setCurrentMetadata(makePoint([](QBson& m) {
                                   m["ts"] = recordedTime;
                                   m["meye"]["signals"]["wipers"] = true;
                               }),
                               false);
    QVERIFY(adapter.wipers());
    QVERIFY(adapter.fcwValid());
    QVERIFY(!adapter.fcw());
    QVERIFY(adapter.headwayValid());
    QCOMPARE(adapter.headway(), 0);
    QVERIFY(adapter.errorValid());
    QCOMPARE(adapter.error(), 0);
    QVERIFY(adapter.ldwLeftValid());
    QCOMPARE(adapter.signalStatus(), QStringLiteral("Wipers"));
    QCOMPARE(adapter.ldwStatus(), QStringLiteral("Inactive"));
    QCOMPARE(adapter.pedStatus(), QStringLiteral("None"));
    QCOMPARE(adapter.mobileEyeStatus(), QStringLiteral("Good"));
}

void TestMetadataAdapter::statusTexts_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("signalStatus");
    QTest::addColumn<QString>("ldwStatus");
    QTest::addColumn<QString>("pedStatus");
    QTest::addColumn<QString>("mobileEyeStatus");

    QTest::newRow("nothing known") << QVariantMap() << "None" << "Inactive" << "None" << "Good";
    QTest::newRow("right turn with brakes")
        << QVariantMap{ { "rightSignal", true }, { "brakes", true }, { "leftSignal", false } }
        << "Right Turn, Brakes" << "Inactive" << "None" << "Good";
    QTest::newRow("every signal")
        << QVariantMap{ { "rightSignal", true }, { "leftSignal", true }, { "brakes", true },
                        { "highBeam", true }, { "lowBeam", true }, { "wipers", true } }
        << "Right Turn, Left Turn, Brakes, High Beams, Low Beams, Wipers" << "Inactive" << "None" << "Good";
    QTest::newRow("lane departure alone") << QVariantMap{ { "ldw", true } } << "None" << "Active" << "None"
                                          << "Good";
    // The sides replace the word "Active", and left is named before right, while the turn signals
    // are listed the other way round. The next row shows that a side counts for nothing as long as
    // ldw is false.
    QTest::newRow("lane departure both sides")
        << QVariantMap{ { "ldw", true }, { "ldwRight", true }, { "ldwLeft", true } } << "None" << "Left, Right"
        << "None" << "Good";
    QTest::newRow("side without lane departure")
        << QVariantMap{ { "ldw", false }, { "ldwLeft", true } } << "None" << "Inactive" << "None" << "Good";
    QTest::newRow("pedestrians") << QVariantMap{ { "pedDz", true }, { "pedForward", true } } << "None"
                                 << "Inactive" << "Danger Zone, Forward" << "Good";
    QTest::newRow("error with failsafe") << QVariantMap{ { "error", 12 }, { "failsafe", true } } << "None"
                                         << "Inactive" << "None" << "Error Code #12, Failsafe";
    QTest::newRow("error 0 counts for nothing")
        << QVariantMap{ { "error", 0 } } << "None" << "Inactive" << "None" << "Good";
    QTest::newRow("negative error code") << QVariantMap{ { "error", -2 } } << "None" << "Inactive" << "None"
                                         << "Error Code #-2";
    QTest::newRow("every system fault")
        << QVariantMap{ { "error", 7 }, { "tamper", true }, { "failsafe", true } } << "None" << "Inactive"
        << "None" << "Error Code #7, Tamper, Failsafe";
}

void TestMetadataAdapter::statusTexts()
{
    QFETCH(QVariantMap, values);
    MetadataAdapter adapter;
    // QVariantMap iterates in the order of its keys, not as written in the row: brakes,
    // leftSignal, rightSignal. The text still reads "Right Turn, Brakes", so its order does not
    // depend on the order of setting. setValue() must return true even for false or 0, since a
    // first value changes the validity.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        QVERIFY(adapter.setValue(it.key(), it.value()));
    QTEST(adapter.signalStatus(), "signalStatus");
    QTEST(adapter.ldwStatus(), "ldwStatus");
    QTEST(adapter.pedStatus(), "pedStatus");
    QTEST(adapter.mobileEyeStatus(), "mobileEyeStatus");
}

void TestMetadataAdapter::timeStampShowsClockReading_data()
{
    // The column is a QVariant so that a row can also hold something other than a date-time. An
    // empty text in the second column means that no time stamp may appear.
    QTest::addColumn<QVariant>("ts");
    QTest::addColumn<QString>("shown");

    QTest::newRow("winter") << QVariant(recordedTime) << "2018-11-07T22:41:03";
    QTest::newRow("summer") << QVariant(QDateTime(QDate(2018, 7, 1), QTime(12, 0, 0), Qt::UTC))
                            << "2018-07-01T12:00:00";
    // 02:30 does not exist on the local clock that night; the shown time keeps running.
    QTest::newRow("spring-forward gap") << QVariant(QDateTime(QDate(2018, 3, 25), QTime(2, 30, 0), Qt::UTC))
                                        << "2018-03-25T03:30:00";
    QTest::newRow("not a date-time") << QVariant(12345) << QString();
}

void TestMetadataAdapter::timeStampShowsClockReading()
{
    QFETCH(QVariant, ts);
    QFETCH(QString, shown);

    MetadataAdapter adapter;
    adapter.setCurrentMetadata(makePoint([&](QBson& m) {
                                   m["ts"] = ts;
                                   m["temp"] = 20;
                               }),
                               true);
    // The document is taken in any case.
    QVERIFY(adapter.temperatureValid());
    // A "ts" of the wrong type costs the document just its time stamp. This differs from a
    // document without the key, whose other values are ignored as well.
    if (shown.isEmpty()) {
        QVERIFY(!adapter.timeStampValid());
        return;
    }
    QVERIFY(adapter.timeStampValid());
    const QDateTime time = adapter.timeStamp();
    QVERIFY(time.isValid());
    // The text alone would not tell the whole story if the format changed: Qt::ISODate adds a "Z"
    // to a UTC time and nothing to a local one. The check pins the kind of time directly.
    QCOMPARE(time.timeSpec(), Qt::LocalTime);
    QCOMPARE(time.toString(Qt::ISODate), shown);
}

void TestMetadataAdapter::writtenRecordingPlaysFromItsNamedStart_data()
{
    QTest::addColumn<QByteArray>("zone");
    for (const char* zone : {"America/Los_Angeles", "Asia/Tokyo", "UTC", "Europe/Amsterdam"})
        QTest::newRow(zone) << QByteArray(zone);
}

void TestMetadataAdapter::writtenRecordingPlaysFromItsNamedStart()
{
    QFETCH(QByteArray, zone);
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", zone);
    tzset();
    // The time zone belongs to the whole process, and a failing check returns from the middle of
    // the function. The guard puts the old zone back on that path too, so later tests still run in
    // the zone that initTestCase() checked.
    auto restore = qScopeGuard([&] {
        qputenv("TZ", previous);
        tzset();
    });

    // The writer's frames shown against the start its file name gives: the shown time
    // is the name's clock time, and the play time counts from 00:00:00.
    NvrRecordingPlan plan;
    plan.duration = 90;
    NvrWriter writer(plan);
    const QDateTime start = NvrPlaybackFile::FilenameToStartTime(writer.fileName());
    QCOMPARE(start.time(), QTime(8, 15, 0));
    MetadataAdapter adapter;
    // At 25 frames per second a frame lasts 40 ms, so frame 1500 is 60000 ms after the start and
    // shows 08:16:00. Frame 2249 is the last of 90 seconds, which hold 2250 frames; at 89960 ms it
    // gives the 08:16:29.960 compared after the loop.
    for (int frame : {0, 1, 25, 1500, 2249}) {
        PointPtr point(new NvrMetadataPoint);
        QVERIFY(point->readMetadata(NvrWriter::defaultMetadata(writer.plan().startTime, 25, 0, frame, true).toBson()));
        adapter.setCurrentMetadata(point, true);
        QCOMPARE(adapter.timeStamp().timeSpec(), Qt::LocalTime);
        QCOMPARE(start.msecsTo(adapter.timeStamp()), qint64(40) * frame);
    }
    QCOMPARE(adapter.timeStamp().time(), QTime(8, 16, 29, 960));
}

void TestMetadataAdapter::setValueRules()
{
    MetadataAdapter adapter;
    QSignalSpy speed(&adapter, &MetadataAdapter::speedChanged);
    QSignalSpy speedValid(&adapter, &MetadataAdapter::speedValidChanged);

    // An empty QVariant is refused and leaves the value invalid, so setValue() cannot be used to
    // clear a value.
    QVERIFY(!adapter.setValue(QStringLiteral("speed"), QVariant()));
    QVERIFY(!adapter.speedValid());
    QCOMPARE(speedValid.count(), 0);

    QVERIFY(adapter.setValue(QStringLiteral("speed"), 40));
    QCOMPARE(speedValid.count(), 1);
    QCOMPARE(speed.count(), 1);
    // Compared as values: 40 and 40.0 are the same speed.
    QVERIFY(!adapter.setValue(QStringLiteral("speed"), 40.0));
    // A real change returns true and emits speedChanged a second time. The validity signal stays
    // at one, because the value was valid already.
    QVERIFY(adapter.setValue(QStringLiteral("speed"), 40.5));
    QCOMPARE(speedValid.count(), 1);
    QCOMPARE(speed.count(), 2);
    QCOMPARE(adapter.speed(), 40.5f);

    // A text that is no number is valid and reads as 0.
    QVERIFY(adapter.setValue(QStringLiteral("direction"), QStringLiteral("north")));
    QVERIFY(adapter.directionValid());
    QCOMPARE(adapter.direction(), 0);

    // A name without signals is kept quietly.
    QVERIFY(adapter.setValue(QStringLiteral("odometer"), 5));
    QCOMPARE(adapter.getValue(QStringLiteral("odometer"), 0).toInt(), 5);
    // No value was set under this name, so getValue() returns the fallback passed by the caller.
    // Asking for it does not make the value valid, as the next check shows.
    QCOMPARE(adapter.getValue(QStringLiteral("ignitionState"), QStringLiteral("unset")).toString(),
             QStringLiteral("unset"));
    QVERIFY(!adapter.getValueIsValid(QStringLiteral("ignitionState")));
}

void TestMetadataAdapter::handOverFromInputThreads()
{
    // Each player's input thread hands the document of every frame it takes; the
    // values must change on the main thread only, in the order of the hand-over.
    MetadataAdapter adapter;
    QThread* mainThread = QThread::currentThread();
    QAtomicInt wrongThread;
    QList<float> positions;
    // The direct connection makes the lambda run in whichever thread emits. With an automatic one,
    // a signal from an input thread would be queued to the main thread and the wrong thread would
    // go unnoticed.
    connect(&adapter, &MetadataAdapter::filePositionChanged, this, [&](float position) {
        if (QThread::currentThread() != mainThread)
            wrongThread.ref();
        positions << position;
    }, Qt::DirectConnection);
    connect(&adapter, &MetadataAdapter::latitudeChanged, this, [&] {
        if (QThread::currentThread() != mainThread)
            wrongThread.ref();
    }, Qt::DirectConnection);

    constexpr int framesPerChannel = 200;
    // Weak pointers do not keep the points alive, so this list can show later whether something
    // else still does. The four threads append to it at the same time, hence the mutex.
    QList<QWeakPointer<NvrMetadataPoint>> handed;
    QMutex handedLock;
    std::vector<std::thread> inputThreads;
    for (int channel = 0; channel < 4; ++channel) {
        // The channel is captured by value because the loop variable changes while the thread
        // runs. No check that can return may stand between here and the joins: destroying a
        // running std::thread ends the program.
        inputThreads.emplace_back([&, channel] {
            for (int i = 0; i < framesPerChannel; ++i) {
                PointPtr point = makePoint(
                    [&](QBson& m) {
                        m["ts"] = recordedTime.addMSecs(40 * i);
                        // The latitude differs for each channel and frame: channel 2 runs from
                        // 52.000 to 52.199. Each document thus brings a change, whichever way the
                        // four threads interleave.
                        m["gps"]["lat"] = 50.0 + channel + i / 1000.0;
                    },
                    float(i) / framesPerChannel);
                {
                    QMutexLocker locker(&handedLock);
                    handed << point;
                }
                adapter.setCurrentMetadata(point, channel == 0);
            }
        });
    }
    // join() blocks the main thread without running its event loop. Calls queued to it therefore
    // stay queued, which is what the two checks below depend on.
    for (std::thread& thread : inputThreads)
        thread.join();
    // Nothing has been taken yet: the input threads only queued their documents.
    QVERIFY(positions.isEmpty());
    QVERIFY(!adapter.latitudeValid());

    // This runs the event loop until all 200 positions of channel 0 are in. Calls from the other
    // channels may still be waiting then, so the posted events are sent once more before the weak
    // pointers are examined.
    QTRY_COMPARE_WITH_TIMEOUT(positions.size(), framesPerChannel, 30000);
    QCOMPARE(int(wrongThread), 0);
    for (int i = 0; i < framesPerChannel; ++i)
        QCOMPARE(positions.at(i), float(i) / framesPerChannel);
    // The last document of channel 0 was made with i = 199, which is 7960 ms after the recorded
    // time, so the adapter shows 22:41:10.960 as local time. The times of the other channels have
    // no part in it.
    QCOMPARE(adapter.timeStamp(),
             QDateTime(recordedTime.date(), recordedTime.time(), Qt::LocalTime).addMSecs(40 * (framesPerChannel - 1)));
    // Each queued call held its point only until it ran.
    QCoreApplication::sendPostedEvents();
    for (const QWeakPointer<NvrMetadataPoint>& point : qAsConst(handed))
        QVERIFY(point.isNull());
}

void TestMetadataAdapter::singleton()
{
    MetadataAdapter* adapter = MetadataAdapter::currentMetadata();
    QVERIFY(adapter);
    QCOMPARE(MetadataAdapter::currentMetadata(), adapter);
    // Without a parent, no other QObject deletes the shared adapter along with itself. Its thread
    // matters because documents handed over from other threads take effect there.
    QVERIFY(!adapter->parent());
    QCOMPARE(adapter->thread(), QThread::currentThread());
}

// A core application without a GUI is enough: the hand-over test needs an event loop and posted
// events, but no window.
QTEST_GUILESS_MAIN(TestMetadataAdapter)
#include "tst_metadataadapter.moc"
