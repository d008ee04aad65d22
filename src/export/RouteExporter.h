#pragma once

#include <QDateTime>
#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QQmlListProperty>

class GpsLocation;
class NvrPlaybackFile;

/// Gathers the GPS track of several recordings for the route window: indexes copies
/// of them on the global thread pool and joins their points in the order given.
class RouteExporter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQmlListProperty<GpsLocation> gpsList READ getGpsList CONSTANT)
    Q_PROPERTY(QDateTime startTime READ getStartTime CONSTANT)
    Q_PROPERTY(QDateTime endTime READ getEndTime CONSTANT)

public:
    explicit RouteExporter(QObject* parent = nullptr);
    /// Waits for a running gathering before its recording copies are released.
    ~RouteExporter() override;

    Q_INVOKABLE void exportRouteAsync(const QList<QObject*>& filePathList);
    /// Length of the joined track in kilometres.
    Q_INVOKABLE double calculateDistance() const;

    QQmlListProperty<GpsLocation> getGpsList();
    QDateTime getStartTime() const;
    QDateTime getEndTime() const;
    QList<GpsLocation*> points() const { return m_pointList; }

    /// Whether the receiver had a position: a recorder without a fix writes 0, 0 (or
    /// nothing usable), which would draw the track to the Gulf of Guinea.
    static bool hasFix(const GpsLocation* point);
    /// Sum of the great-circle distances between consecutive points with a fix, in km.
    static double distanceKm(const QList<GpsLocation*>& points);

public slots:
    void progressChanged(int progress);
    void finished();

signals:
    void routeExportStarted();
    void routeExportProgress(int completed, int total);
    void routeExportFinished(QList<GpsLocation*> fileList);

private:
    /// One gathering: its job and the recording copies that own the points it yields.
    struct Gathering
    {
        QFuture<QList<GpsLocation*>> future;
        QList<NvrPlaybackFile*> copies;
    };

    static void release(Gathering& gathering);
    void releaseFinishedRetired();

    QFutureWatcher<QList<GpsLocation*>> m_watcher;
    QList<GpsLocation*> m_pointList;
    Gathering m_running;
    /// The copies behind m_pointList.
    QList<NvrPlaybackFile*> m_shownCopies;
    /// Gatherings replaced by a later call before they ended.
    QList<Gathering> m_retired;
};
