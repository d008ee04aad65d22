#pragma once

#include <QFuture>
#include <QList>

#include <atomic>
#include <functional>

class GpsLocation;
class NvrPlaybackFile;
class QThread;

/// The GPS index of a recording: the walk over its key frames that collects the GPS
/// points, run on the global thread pool, with its cancel request.
class GpsIndexJob
{
public:
    GpsIndexJob() = default;
    /// Refers to the same running job as other (its owner then waits for it too) and
    /// takes over its cancel request.
    GpsIndexJob(const GpsIndexJob& other);
    GpsIndexJob& operator=(const GpsIndexJob&) = delete;
    ~GpsIndexJob();

    /// Runs work on the global thread pool. A job still running from an earlier
    /// start is cancelled and waited for first: it would otherwise outlive the
    /// future kept here.
    void start(std::function<void()> work);
    void cancelAndWait();
    bool isCancelled() const { return m_cancel.load(); }

    /// The walk itself, on the calling thread: a point for each key frame of channel
    /// 0 of the record stream (from offset 65,536, past the header area) whose
    /// metadata holds "meta"."gps", each moved to target. Ends early when the
    /// job is cancelled; the points are then the caller's all the same.
    QList<GpsLocation*> collect(NvrPlaybackFile* file, QThread* target) const;

private:
    std::atomic_bool m_cancel{false};
    QFuture<void> m_future;
};
