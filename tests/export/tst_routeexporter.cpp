/*
 * Checks RouteExporter on two levels. The distance table hands plain positions to the static
 * distanceKm, with no file involved. The other cases mostly write small recordings through
 * writeTrack, wrap them in NvrPlaybackFile, pass them to exportRouteAsync and wait for
 * routeExportFinished before reading points, times and distance. The recordings share one
 * temporary folder, so the cases that write them use separate subfolders. initTestCase has to
 * succeed first, since it fixes the time zone, registers the list type for the signal spies and
 * checks that folder.
 */
#include "GpsLocation.h"
#include "NvrPlaybackFile.h"
#include "NvrWriter.h"
#include "QtMessageGuard.h"
#include "RouteExporter.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

struct Position {
    double lat;
    double lon;
};

/// Points owned by the list's holder.
class PointList
{
public:
    explicit PointList(const QList<Position>& positions)
    {
        for (const Position& p : positions)
            m_points.append(new GpsLocation(QDateTime(), 0, p.lat, p.lon, 0.0f));
    }
    ~PointList() { qDeleteAll(m_points); }
    // Hands out the pointers without ownership, so the PointList must outlive whatever reads them.
    const QList<GpsLocation*>& points() const { return m_points; }

private:
    QList<GpsLocation*> m_points;
};

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

// addColumn and QFETCH carry the list through the meta-type system, which needs this declaration
// at global scope and before the first use.
Q_DECLARE_METATYPE(QList<Position>)

class TestRouteExporter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void distance_data();
    void distance();
    void gatheringJoinsInTheOrderGiven();
    void pointsWithoutFixAreLeftOut();
    void emptyAndUnreadableRecordings();
    void releasedWhileGathering();

private:
    /// A recording of `seconds` one-key-frame-per-second frames whose GPS track starts
    /// at (lat, lon) and moves 0.001 degrees north per key frame.
    QString writeTrack(const QString& folder, const QDateTime& start, int seconds, double lat, double lon,
                       std::function<void(NvrFrameMetadata&, int)> change = {});

    QTemporaryDir m_dir;
};

void TestRouteExporter::initTestCase()
{
    // Fixes the local time zone, so that results do not depend on the machine; tzset makes the C
    // library read the new value.
    qputenv("TZ", "Europe/Amsterdam");
    tzset();
    // QSignalSpy can record only arguments of a registered type, and the tests read the point list
    // back out of the spy.
    qRegisterMetaType<QList<GpsLocation*>>();
    QVERIFY(m_dir.isValid());
    QtMessageGuard::install();
}

// Qt Test calls this after each test function and after each data row, so the check covers one
// case at a time.
void TestRouteExporter::cleanup()
{
    QTMESSAGEGUARD_VERIFY_NONE();
}

void TestRouteExporter::distance_data()
{
    QTest::addColumn<QList<Position>>("positions");
    QTest::addColumn<double>("km");

    QTest::newRow("no point") << QList<Position>{} << 0.0;
    QTest::newRow("one point") << QList<Position>{{52.0, 4.9}} << 0.0;
    // One degree on a great circle is 6371 km * pi / 180 = 111.1949 km, the radius being half of
    // the 12742 km used below.
    QTest::newRow("one degree of longitude on the equator")
        << QList<Position>{{0.0, 1.0}, {0.0, 2.0}} << 111.1949;
    QTest::newRow("same position twice") << QList<Position>{{52.0, 4.9}, {52.0, 4.9}} << 0.0;
    QTest::newRow("out and back")
        << QList<Position>{{0.0, 1.0}, {0.0, 2.0}, {0.0, 1.0}} << 2 * 111.1949;
    // The haversine term rounds to just above 1 here; the result is still half the circumference.
    QTest::newRow("opposite points") << QList<Position>{{-12.0, -175.0}, {12.0, 5.0}} << 12742 * M_PI / 2;
    // A receiver without a fix writes 0, 0; that point would add two 5,800 km legs.
    QTest::newRow("no fix between two points")
        << QList<Position>{{52.0, 4.9}, {0.0, 0.0}, {52.0, 5.9}} << 68.4579;
    // Counting the leading 0, 0 would give two degrees, 222.3898 km, instead of one.
    QTest::newRow("no fix at the start") << QList<Position>{{0.0, 0.0}, {0.0, 1.0}, {0.0, 2.0}} << 111.1949;
    QTest::newRow("not a number") << QList<Position>{{0.0, 1.0}, {NaN, 4.0}, {0.0, 2.0}} << 111.1949;
    // Each bad point breaks one limit only: latitude 91 exceeds 90, longitude 181 exceeds 180.
    // Both must go, which leaves the single leg from longitude 1 to 2.
    QTest::newRow("outside the globe")
        << QList<Position>{{0.0, 1.0}, {91.0, 4.0}, {10.0, 181.0}, {0.0, 2.0}} << 111.1949;
}

void TestRouteExporter::distance()
{
    QFETCH(QList<Position>, positions);
    QFETCH(double, km);
    PointList list(positions);
    const double result = RouteExporter::distanceKm(list.points());
    QVERIFY2(std::isfinite(result), qPrintable(QString::number(result)));
    // The table holds four decimals; doubling the rounded 111.1949 is off by about 0.00005 km,
    // still inside this tolerance.
    QVERIFY2(std::abs(result - km) < 0.0001, qPrintable(QStringLiteral("%1 km, expected %2").arg(result, 0, 'f', 6).arg(km)));
}

// Returns the path of the written recording, or an empty string after logging the writer's error,
// so callers check the path before using it.
QString TestRouteExporter::writeTrack(const QString& folder, const QDateTime& start, int seconds, double lat,
                                      double lon, std::function<void(NvrFrameMetadata&, int)> change)
{
    NvrRecordingPlan plan;
    plan.duration = seconds;
    plan.startTime = start;
    NvrRecordingPlan::Channel channel;
    channel.fps = 5;
    channel.size = QSize(160, 90);
    plan.channels = {channel};
    plan.metadataHook = [lat, lon, change](NvrFrameMetadata& m, int, int frame) {
        if (!m.hasGps)
            return;
        // The divisor must equal channel.fps. Frames 10 to 14 give key 2, so a track starting at
        // 52.0 has latitude 52.002 there.
        const int key = frame / 5;
        m.gpsLat = lat + 0.001 * key;
        m.gpsLon = lon;
        // Runs after the regular position is set, so that a caller can overwrite it for chosen key
        // frames.
        if (change)
            change(m, key);
    };
    QDir().mkpath(folder);
    NvrWriter writer(plan);
    const QString path = writer.writeInto(folder);
    if (path.isEmpty())
        qWarning("writer: %s", qPrintable(writer.error()));
    return path;
}

void TestRouteExporter::gatheringJoinsInTheOrderGiven()
{
    const QString folder = m_dir.filePath(QStringLiteral("order"));
    const QDateTime day(QDate(2019, 3, 5), QTime(8, 15, 0));
    // A is long, so that B's short index would finish first in any pool.
    const QString pathA = writeTrack(folder, day, 30, 52.0, 4.9);
    const QString pathB = writeTrack(folder, day.addSecs(60), 3, 10.0, 20.0);
    QVERIFY(!pathA.isEmpty() && !pathB.isEmpty());

    // Owns both recordings and is declared before the exporter, so it is destroyed after it.
    // Deleting a recording earlier takes it out of its parent.
    QObject library;
    auto* a = new NvrPlaybackFile(pathA, NvrPlaybackFile::Local);
    auto* b = new NvrPlaybackFile(pathB, NvrPlaybackFile::Local);
    a->setParent(&library);
    b->setParent(&library);

    RouteExporter route;
    QSignalSpy started(&route, &RouteExporter::routeExportStarted);
    QSignalSpy progress(&route, &RouteExporter::routeExportProgress);
    QSignalSpy finished(&route, &RouteExporter::routeExportFinished);
    route.exportRouteAsync({b, a});
    // No event loop has run yet, so the start signal must be emitted inside the call itself.
    QCOMPARE(started.count(), 1);
    QVERIFY(finished.wait(30000));

    const QList<GpsLocation*> points = finished.at(0).at(0).value<QList<GpsLocation*>>();
    QCOMPARE(points, route.points());
    // B was given first and fills indexes 0 to 2; A follows at 3 to 32, ending at 52.0 + 29 *
    // 0.001.
    QCOMPARE(points.size(), 3 + 30);
    QCOMPARE(points.first()->getLatitude(), 10.0);
    QCOMPARE(points.at(2)->getLatitude(), 10.002);
    QCOMPARE(points.at(3)->getLatitude(), 52.0);
    QCOMPARE(points.last()->getLatitude(), 52.029);
    // The times follow the order given, not the clock: the start is B's first point at 08:16:00
    // and the end A's last at 08:15:29, which is earlier.
    QCOMPARE(route.getStartTime(), day.addSecs(60));
    QCOMPARE(route.getEndTime(), day.addSecs(29));
    for (GpsLocation* point : points)
        QCOMPARE(point->thread(), QThread::currentThread());

    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last(), (QList<QVariant>{2, 2}));

    // The jump from B's last point to A's first counts like any other leg.
    PointList jump({{10.002, 20.0}, {52.0, 4.9}});
    // Both tracks run straight north, so their end points alone give the same length as the sum
    // over all key frames.
    PointList trackB({{10.0, 20.0}, {10.002, 20.0}});
    PointList trackA({{52.0, 4.9}, {52.029, 4.9}});
    const double expected = RouteExporter::distanceKm(trackB.points()) + RouteExporter::distanceKm(jump.points())
                            + RouteExporter::distanceKm(trackA.points());
    QVERIFY(std::abs(route.calculateDistance() - expected) < 1e-6);

    // The library's recordings are only read: their own tracks stay empty.
    QVERIFY(a->getGpsList().isEmpty());
    QVERIFY(b->getGpsList().isEmpty());
    delete a;
    // The track belongs to the gatherer's copies, not to the recordings given.
    QCOMPARE(route.points().first()->getLatitude(), 10.0);

    // A second gathering replaces the track.
    route.exportRouteAsync({b});
    QVERIFY(finished.wait(30000));
    QCOMPARE(route.points().size(), 3);
    QCOMPARE(route.getEndTime(), day.addSecs(62));
}

void TestRouteExporter::pointsWithoutFixAreLeftOut()
{
    const QString folder = m_dir.filePath(QStringLiteral("fix"));
    const QDateTime start(QDate(2019, 3, 6), QTime(9, 0, 0));
    // The receiver finds its position only at the third key frame and loses it at the last.
    const QString path = writeTrack(folder, start, 8, 52.0, 4.9, [](NvrFrameMetadata& m, int key) {
        if (key < 2 || key == 7) {
            m.gpsLat = 0.0;
            m.gpsLon = 0.0;
        }
    });
    QVERIFY(!path.isEmpty());
    NvrPlaybackFile file(path, NvrPlaybackFile::Local);

    RouteExporter route;
    QSignalSpy finished(&route, &RouteExporter::routeExportFinished);
    route.exportRouteAsync({&file});
    QVERIFY(finished.wait(30000));
    // Keys 2 to 6 keep their position, which gives five points, from 52.002 at second 2 to 52.006
    // at second 6.
    QCOMPARE(route.points().size(), 5);
    QCOMPARE(route.points().first()->getLatitude(), 52.002);
    QCOMPARE(route.getStartTime(), start.addSecs(2));
    QCOMPARE(route.getEndTime(), start.addSecs(6));
    PointList expected({{52.002, 4.9}, {52.006, 4.9}});
    QVERIFY(std::abs(route.calculateDistance() - RouteExporter::distanceKm(expected.points())) < 1e-6);
    QVERIFY(route.calculateDistance() < 1.0);
}

void TestRouteExporter::emptyAndUnreadableRecordings()
{
    NvrPlaybackFile missing(m_dir.filePath(QStringLiteral("gone/0000000000000001-190305-081500-081600-1HP20010000001.nvr")),
                            NvrPlaybackFile::Local);
    QObject notARecording;
    // The second list mixes a recording without a file, an object of another type and a null
    // pointer; none may stop the gathering from finishing.
    for (const QList<QObject*>& files : {QList<QObject*>{}, QList<QObject*>{&missing, &notARecording, nullptr}}) {
        RouteExporter route;
        QSignalSpy finished(&route, &RouteExporter::routeExportFinished);
        route.exportRouteAsync(files);
        // wait() succeeds only on a signal emitted after it starts, so even an empty list must
        // finish from the event loop and not inside exportRouteAsync.
        QVERIFY(finished.wait(30000));
        QVERIFY(finished.at(0).at(0).value<QList<GpsLocation*>>().isEmpty());
        QVERIFY(!route.getStartTime().isValid());
        QVERIFY(!route.getEndTime().isValid());
        QCOMPARE(route.calculateDistance(), 0.0);
    }
}

void TestRouteExporter::releasedWhileGathering()
{
    const QString folder = m_dir.filePath(QStringLiteral("release"));
    const QDateTime start(QDate(2019, 3, 7), QTime(10, 0, 0));
    const QString path = writeTrack(folder, start, 30, 52.0, 4.9);
    QVERIFY(!path.isEmpty());
    NvrPlaybackFile file(path, NvrPlaybackFile::Local);
    // The same recording six times makes a longer gathering, 180 points if it ran to its end.
    QList<QObject*> files;
    for (int i = 0; i < 6; ++i)
        files.append(&file);

    {
        // Released at once, and after a call that replaced a running one.
        RouteExporter route;
        route.exportRouteAsync(files);
    }
    RouteExporter route;
    QSignalSpy finished(&route, &RouteExporter::routeExportFinished);
    route.exportRouteAsync(files);
    route.exportRouteAsync({&file});
    QVERIFY(finished.wait(30000));
    // The replaced gathering must not report: one signal arrives, and the track holds the 30
    // points of the second call alone.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(route.points().size(), 30);
}

// The waits need an event loop but no display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestRouteExporter)
#include "tst_routeexporter.moc"
