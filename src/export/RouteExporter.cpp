/*
 * Collects GPS points from recordings in the background and measures the track they form.
 * exportRouteAsync copies the recordings and starts a map-reduce job: pool threads index the
 * copies, and a reducer joins their usable points. When the watcher reports the end, finished puts
 * the new track in place and emits it. The points belong to the recording copies, so each set of
 * copies must outlive the use of its points; m_running, m_shownCopies and m_retired hold the
 * copies by stage.
 */
#include "RouteExporter.h"

#include "GpsLocation.h"
#include "MetadataAdapter.h"
#include "NvrPlaybackFile.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>

namespace {

constexpr double Pi = 3.141592653589793;
// The haversine formula needs twice the radius, hence the diameter.
constexpr double EarthDiameterKm = 12742.0;

// Runs on a pool thread and returns the same pointer, so the reducer reads points owned by the
// copy and nothing is duplicated.
NvrPlaybackFile* populateRouteFile(NvrPlaybackFile* file)
{
    file->populateFileIndex();
    return file;
}

void appendRouteGpsPoints(QList<GpsLocation*>& result, NvrPlaybackFile* const& file)
{
    for (GpsLocation* point : file->getGpsList()) {
        if (RouteExporter::hasFix(point))
            result.append(point);
    }
}

double radians(double degrees)
{
    return degrees * Pi / 180.0;
}

int countPoints(QQmlListProperty<GpsLocation>* list)
{
    return static_cast<RouteExporter*>(list->object)->points().size();
}

// An index outside the track gives null, so a view that asks with an outdated count does no harm.
GpsLocation* pointAt(QQmlListProperty<GpsLocation>* list, int index)
{
    return static_cast<RouteExporter*>(list->object)->points().value(index, nullptr);
}

} // namespace

RouteExporter::RouteExporter(QObject* parent)
    : QObject(parent)
{
    connect(&m_watcher, &QFutureWatcherBase::progressValueChanged, this, &RouteExporter::progressChanged);
    connect(&m_watcher, &QFutureWatcherBase::finished, this, &RouteExporter::finished);
}

RouteExporter::~RouteExporter()
{
    // Cut off first, so that ending the jobs below cannot call back into an object being
    // destroyed.
    m_watcher.disconnect(this);
    release(m_running);
    for (Gathering& gathering : m_retired)
        release(gathering);
    // The pointers go before the copies that own their points.
    m_pointList.clear();
    qDeleteAll(m_shownCopies);
}

void RouteExporter::release(Gathering& gathering)
{
    // The map steps still index the copies: no further step starts, and the
    // running ones end before the copies go.
    gathering.future.cancel();
    gathering.future.waitForFinished();
    qDeleteAll(gathering.copies);
    gathering.copies.clear();
}

void RouteExporter::releaseFinishedRetired()
{
    for (auto it = m_retired.begin(); it != m_retired.end();) {
        if (it->future.isFinished()) {
            release(*it);
            // erase already returns the next entry, so the iterator advances only when an entry
            // stays.
            it = m_retired.erase(it);
        } else {
            ++it;
        }
    }
}

void RouteExporter::exportRouteAsync(const QList<QObject*>& filePathList)
{
    // Deep copies here, on the thread that owns the library's recordings.
    QList<NvrPlaybackFile*> copies;
    for (QObject* object : filePathList) {
        // Null entries and objects of other types are skipped.
        if (auto* file = qobject_cast<NvrPlaybackFile*>(object))
            copies.append(new NvrPlaybackFile(*file));
    }

    emit routeExportStarted();

    // A gathering still under way is set aside with its copies instead of being waited for, which
    // would block the caller.
    if (!m_running.copies.isEmpty() || m_running.future.isRunning())
        m_retired.append(m_running);
    releaseFinishedRetired();

    m_running.copies = copies;
    // Ordered reduction joins the points in the order of the recordings, whichever is indexed
    // first. Sequential reduction lets one thread at a time append to the result.
    m_running.future = QtConcurrent::mappedReduced(copies, populateRouteFile, appendRouteGpsPoints,
                                                   QtConcurrent::OrderedReduce | QtConcurrent::SequentialReduce);
    // The watcher follows one future at a time, so a replaced gathering no longer leads to
    // finished and cannot overwrite the newer track.
    m_watcher.setFuture(m_running.future);
}

void RouteExporter::progressChanged(int progress)
{
    emit routeExportProgress(progress, m_watcher.progressMaximum());
}

void RouteExporter::finished()
{
    if (m_watcher.isCanceled())
        return;
    const QList<GpsLocation*> points = m_watcher.future().result();
    // The copies behind the previous track go only now that nothing shows it.
    qDeleteAll(m_shownCopies);
    // Ownership moves together with the points. Had the copies stayed in m_running, the next
    // export would retire and delete them while their points are still shown.
    m_shownCopies = m_running.copies;
    m_running.copies.clear();
    m_running.future = QFuture<QList<GpsLocation*>>();
    m_pointList = points;
    releaseFinishedRetired();
    emit routeExportFinished(m_pointList);
}

double RouteExporter::calculateDistance() const
{
    return distanceKm(m_pointList);
}

bool RouteExporter::hasFix(const GpsLocation* point)
{
    if (!point)
        return false;
    const double lat = point->getLatitude();
    const double lon = point->getLongitude();
    // Checked before any trigonometry, because one NaN would spoil the whole sum.
    if (!std::isfinite(lat) || !std::isfinite(lon) || std::abs(lat) > 90.0 || std::abs(lon) > 180.0)
        return false;
    // Only both values at exactly 0 count as no fix; a point on the equator at longitude 10 stays.
    return !(lat == 0.0 && lon == 0.0);
}

double RouteExporter::distanceKm(const QList<GpsLocation*>& points)
{
    double total = 0.0;
    const GpsLocation* previous = nullptr;
    for (const GpsLocation* point : points) {
        // previous keeps the last point with a fix, so a gap is bridged by the direct distance
        // across it.
        if (!hasFix(point))
            continue;
        if (previous) {
            const double lat1 = radians(previous->getLatitude());
            const double lat2 = radians(point->getLatitude());
            const double dLat = lat2 - lat1;
            const double dLon = radians(point->getLongitude()) - radians(previous->getLongitude());
            double a = std::pow(std::sin(dLat / 2), 2)
                       + std::cos(lat1) * std::cos(lat2) * std::pow(std::sin(dLon / 2), 2);
            // Rounding takes a just past 1 for nearly opposite points, and asin past 1 is NaN.
            a = std::clamp(a, 0.0, 1.0);
            // One degree of latitude on the same meridian gives asin(sin 0.5°) = 0.008727, times
            // 12742, about 111.2 km.
            total += EarthDiameterKm * std::asin(std::sqrt(a));
        }
        previous = point;
    }
    return total;
}

QQmlListProperty<GpsLocation> RouteExporter::getGpsList()
{
    // The property holds no points itself; both callbacks read the current track from this object
    // at each access.
    return QQmlListProperty<GpsLocation>(this, nullptr, &countPoints, &pointAt);
}

// The points hold the recorder's clock readings; the window shows them as the pane does.
QDateTime RouteExporter::getStartTime() const
{
    // An empty track gives an invalid time. Otherwise start and end are the first and last points
    // in list order, which follows the order of the recordings passed in, not a sort by time.
    if (m_pointList.isEmpty())
        return QDateTime();
    return MetadataAdapter::shownClockReading(m_pointList.first()->getTimestamp());
}

QDateTime RouteExporter::getEndTime() const
{
    if (m_pointList.isEmpty())
        return QDateTime();
    return MetadataAdapter::shownClockReading(m_pointList.last()->getTimestamp());
}
