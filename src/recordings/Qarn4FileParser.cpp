#include "Qarn4FileParser.h"

#include "FilepathConverter.h"
#include "NvrFrames.h"
#include "NvrPlaybackFile.h"
#include "NvrRecordScanner.h"
#include "RecordingDeviceFactory.h"

#include <QIODevice>
#include <QMetaObject>
#include <QSet>
#include <QThread>
#include <QVector>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

// A fraction of the record area, 0..1; NaN counts as 0.
float withinStream(float position)
{
    if (!(position >= 0.0f))
        return 0.0f;
    return position > 1.0f ? 1.0f : position;
}

struct FpsAvgInfo {
    int channel = 0;
    QVector<double> intervals;
    int frameCount = -1;
    bool done = false;
};

struct KeyFrame {
    qulonglong pts = 0;
    qint64 filePos = 0;
};
}

Qarn4FileParser::Qarn4FileParser(NvrPlaybackFile* file, QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<NvrGenericFrame*>("NvrGenericFrame*");
    if (!file)
        return;
    // Only the location is taken: the reader never refers back to the recording,
    // which may be a library object living (and dying) on another thread.
    m_device = RecordingDeviceFactory::open(file->getFileSource(), FilepathConverter::getPath(file->FilePath()));
    if (m_device)
        m_device->setParent(this); // moves to the reader's thread with the reader
}

Qarn4FileParser::~Qarn4FileParser()
{
    if (m_device) {
        m_device->close();
        delete m_device;
        m_device = nullptr;
    }
}

bool Qarn4FileParser::deviceUsable() const
{
    return m_device && m_device->isOpen();
}

NvrGenericFrame* Qarn4FileParser::scan(ParseFrameTypes flags, bool keyOnly, int channel, int maxDepth)
{
    if (!deviceUsable())
        return nullptr;
    bool failed = false;
    NvrGenericFrame* frame = NvrRecordScanner::nextFrame(m_device, flags, keyOnly, channel, maxDepth, 0, &failed);
    m_readError.store(failed);
    return frame;
}

NvrGenericFrame* Qarn4FileParser::getNextFrame(ParseFrameTypes flags, bool keyOnly, int channel,
                                               bool restorePosition, int maxDepth)
{
    if (!deviceUsable())
        return nullptr;
    const qint64 start = m_device->pos();
    NvrGenericFrame* frame = scan(flags, keyOnly, channel, maxDepth);
    if (restorePosition)
        m_device->seek(start);
    return frame;
}

double Qarn4FileParser::getFilePosition() const
{
    if (!deviceUsable())
        return 0.0;
    const qint64 span = m_device->size() - StreamStart;
    if (span <= 0)
        return 0.0;
    return double(m_device->pos() - StreamStart) / double(span);
}

bool Qarn4FileParser::onReaderThread() const
{
    return QThread::currentThread() == thread();
}

bool Qarn4FileParser::canDeliverTo() const
{
    // A blocking call into a thread that does not run would never return.
    QThread* target = thread();
    return target && target->isRunning();
}

void Qarn4FileParser::startRead()
{
    m_reading.store(true);
    queueTurn();
}

void Qarn4FileParser::stopRead()
{
    m_reading.store(false);
}

void Qarn4FileParser::queueTurn()
{
    // One turn at most is ever queued, however often the loop is (re)started.
    if (m_turnPending.exchange(true))
        return;
    if (!QMetaObject::invokeMethod(this, "readFrame", Qt::QueuedConnection)) {
        m_turnPending.store(false);
        m_reading.store(false);
    }
}

void Qarn4FileParser::readFrame()
{
    m_turnPending.store(false);
    // A few records per turn: one queued turn per record would wake this thread's event
    // loop for each of them. Few enough that calls queued meanwhile (a seek) wait little.
    for (int record = 0; record < RecordsPerTurn; ++record) {
        if (!m_reading.load())
            return;

        NvrGenericFrame* frame = scan(ParseFrameType::Video | ParseFrameType::Audio | ParseFrameType::Metadata,
                                      false, -1, -1);
        if (!frame) {
            // The end is announced once; the loop then waits for the next startRead()
            // (after a seek, say) instead of spinning on the end of the stream. A failed
            // device is reported as such: the recording has not ended.
            m_reading.store(false);
            if (m_readError.load()) {
                qWarning("Qarn4FileParser: reading the recording failed: %s",
                         qPrintable(m_device ? m_device->errorString() : QString()));
                emit readError();
            } else {
                emit fileFinished();
            }
            return;
        }
        if (qobject_cast<NvrVideoFrame*>(frame))
            m_channels.insert(frame->channel);
        emit newFrame(frame);
    }
    if (m_reading.load())
        queueTurn();
}

qulonglong Qarn4FileParser::seek(float position)
{
    if (onReaderThread())
        return seekHere(position);
    if (!canDeliverTo()) {
        qWarning("Qarn4FileParser::seek: the reader's thread is not running");
        return 0;
    }
    qulonglong result = 0;
    if (!QMetaObject::invokeMethod(this, "seek", Qt::BlockingQueuedConnection,
                                   Q_RETURN_ARG(qulonglong, result), Q_ARG(float, position))) {
        qWarning("Qarn4FileParser::seek: the call did not reach the reader's thread");
        return 0;
    }
    return result;
}

qulonglong Qarn4FileParser::seekHere(float position)
{
    if (!deviceUsable())
        return 0;
    position = withinStream(position);

    const qint64 span = qMax<qint64>(0, m_device->size() - StreamStart);
    const float offset = float(span) * position;
    const qint64 target = StreamStart + qint64(offset);
    m_device->seek(target);
    const qint64 reached = m_device->pos();

    NvrGenericFrame* frame = scan(ParseFrameType::HeaderOnly, true, -1, -1);
    m_device->seek(reached);
    if (!frame)
        return 0;
    const qulonglong pts = qulonglong(frame->pts);
    delete frame;
    return pts;
}

qulonglong Qarn4FileParser::stepBack(int channel, qulonglong seekPts, qulonglong filePosition,
                                     bool doubleStep)
{
    if (onReaderThread())
        return stepBackHere(channel, seekPts, filePosition, doubleStep);
    if (!canDeliverTo()) {
        qWarning("Qarn4FileParser::stepBack: the reader's thread is not running");
        return 0;
    }
    qulonglong result = 0;
    if (!QMetaObject::invokeMethod(this, "stepBack", Qt::BlockingQueuedConnection,
                                   Q_RETURN_ARG(qulonglong, result), Q_ARG(int, channel),
                                   Q_ARG(qulonglong, seekPts), Q_ARG(qulonglong, filePosition),
                                   Q_ARG(bool, doubleStep))) {
        qWarning("Qarn4FileParser::stepBack: the call did not reach the reader's thread");
        return 0;
    }
    return result;
}

qulonglong Qarn4FileParser::stepBackHere(int channel, qulonglong seekPts, qulonglong filePosition,
                                         bool doubleStep)
{
    if (!deviceUsable())
        return 0;
    const qint64 original = m_device->pos();
    const int needed = doubleStep ? 2 : 1;

    // Windows of 5 MiB are searched backwards from the key frame at filePosition.
    // The first one is read on until the key frame with seekPts; each wider one only
    // up to where the previous window began, so a long recording is read once at most.
    const qint64 from = filePosition > qulonglong(std::numeric_limits<qint64>::max())
                            ? std::numeric_limits<qint64>::max()
                            : qint64(filePosition);
    qint64 windowStart = from < StepBackWindow ? StreamStart : qMax(StreamStart, from - StepBackWindow);
    qint64 windowEnd = -1; // the first window has no end
    bool found = false;
    QVector<KeyFrame> before; // key frames of channel before the match, in file order

    forever {
        m_device->seek(windowStart);
        QVector<KeyFrame> window;
        bool matchedHere = false;
        while (NvrGenericFrame* frame = scan(ParseFrameType::HeaderOnly, true, channel, -1)) {
            const KeyFrame key{qulonglong(frame->pts), frame->filePos};
            delete frame;
            if (windowEnd >= 0 && key.filePos >= windowEnd)
                break;
            if (!found && key.pts == seekPts) {
                matchedHere = true;
                break;
            }
            window.append(key);
        }
        if (matchedHere) {
            found = true;
            before = window;
        } else if (found) {
            before = window + before;
        }

        if (found && before.size() >= needed) {
            const KeyFrame& target = before.at(before.size() - needed);
            if (m_device->seek(target.filePos))
                return target.pts;
            break;
        }
        // Not met yet, or met with too few key frames before it: widen the window
        // (a sparse channel may have its previous key frame far behind).
        if (windowStart <= StreamStart)
            break;
        windowEnd = windowStart;
        windowStart = qMax(StreamStart, windowStart - StepBackWindow);
    }

    m_device->seek(original);
    return 0;
}

qulonglong Qarn4FileParser::seekToKeyGroup(float position)
{
    if (onReaderThread())
        return seekToKeyGroupHere(position);
    if (!canDeliverTo()) {
        qWarning("Qarn4FileParser::seekToKeyGroup: the reader's thread is not running");
        return 0;
    }
    qulonglong result = 0;
    if (!QMetaObject::invokeMethod(this, "seekToKeyGroup", Qt::BlockingQueuedConnection,
                                   Q_RETURN_ARG(qulonglong, result), Q_ARG(float, position))) {
        qWarning("Qarn4FileParser::seekToKeyGroup: the call did not reach the reader's thread");
        return 0;
    }
    return result;
}

qulonglong Qarn4FileParser::positionAtKeyGroup(qulonglong pts, qulonglong filePosition)
{
    if (onReaderThread())
        return positionAtKeyGroupHere(pts, filePosition);
    if (!canDeliverTo()) {
        qWarning("Qarn4FileParser::positionAtKeyGroup: the reader's thread is not running");
        return 0;
    }
    qulonglong result = 0;
    if (!QMetaObject::invokeMethod(this, "positionAtKeyGroup", Qt::BlockingQueuedConnection,
                                   Q_RETURN_ARG(qulonglong, result), Q_ARG(qulonglong, pts),
                                   Q_ARG(qulonglong, filePosition))) {
        qWarning("Qarn4FileParser::positionAtKeyGroup: the call did not reach the reader's thread");
        return 0;
    }
    return result;
}

qulonglong Qarn4FileParser::seekToKeyGroupHere(float position)
{
    if (!deviceUsable())
        return 0;
    position = withinStream(position);

    const qint64 span = qMax<qint64>(0, m_device->size() - StreamStart);
    const qint64 target = StreamStart + qint64(double(span) * double(position));
    // The time at the point: that of the first video record from there. Past the
    // last one, the last key frames of the recording are the place to start.
    m_device->seek(target);
    qulonglong atPts = std::numeric_limits<qulonglong>::max();
    if (NvrGenericFrame* frame = scan(ParseFrameType::HeaderOnly, false, -1, -1)) {
        atPts = qulonglong(frame->pts);
        delete frame;
    }
    const qulonglong pts = keyGroupHere(target, atPts);
    if (pts != 0)
        return pts;
    // No key frame before the point: the first one after it, as seek() finds it.
    return seekHere(position);
}

qulonglong Qarn4FileParser::positionAtKeyGroupHere(qulonglong pts, qulonglong filePosition)
{
    if (!deviceUsable())
        return 0;
    const qint64 original = m_device->pos();
    const qint64 until = filePosition > qulonglong(std::numeric_limits<qint64>::max())
                             ? std::numeric_limits<qint64>::max()
                             : qint64(filePosition);
    const qulonglong found = keyGroupHere(until, pts);
    if (found == 0)
        m_device->seek(original);
    return found;
}

qulonglong Qarn4FileParser::keyGroupHere(qint64 until, qulonglong atPts)
{
    // Records are written in time order, a time stamp's records of all channels
    // together; so the key frames of one time stamp may lie on both sides of until.
    // The search widens backwards from until: first in reaches far shorter than a
    // window, which hold a key interval of a few channels and are cheap to read from
    // slow media, then in windows of StepBackWindow. Each step reads only the part
    // before the last one; a channel keeps the key frame found nearest to until.
    const QSet<int> known = m_channels; // before this search
    QHash<int, KeyFrame> lastKeys;
    QSet<int> seen;
    qint64 scannedFrom = -1; // where the part read so far begins; -1: nothing read yet
    const qint64 shortReaches[] = {ShortReach, 4 * ShortReach};
    const int shortSteps = int(std::size(shortReaches));
    for (int step = 0; step < shortSteps + KeyGroupWindows; ++step) {
        const bool shortReach = step < shortSteps;
        const qint64 reach = shortReach ? shortReaches[step] : StepBackWindow * (step - shortSteps + 1);
        const qint64 windowStart = until - reach < StreamStart ? StreamStart : until - reach;
        if (scannedFrom >= 0 && windowStart >= scannedFrom)
            continue;
        m_device->seek(windowStart);
        QHash<int, KeyFrame> keysHere;
        NvrRecordScanner::RecordHead head;
        bool failed = false;
        while (NvrRecordScanner::nextHead(m_device, false, -1, &head, &failed)) {
            const qulonglong pts = qulonglong(head.pts);
            if (scannedFrom >= 0 ? head.filePos >= scannedFrom : head.filePos >= until && pts > atPts)
                break;
            m_channels.insert(head.channel);
            if (pts > atPts)
                continue;
            seen.insert(head.channel);
            if (head.isKey)
                keysHere.insert(head.channel, KeyFrame{pts, head.filePos});
        }
        m_readError.store(failed);
        for (auto it = keysHere.constBegin(); it != keysHere.constEnd(); ++it) {
            if (!lastKeys.contains(it.key()))
                lastKeys.insert(it.key(), it.value());
        }
        scannedFrom = windowStart;

        bool complete = true;
        for (int channel : qAsConst(seen))
            complete = complete && lastKeys.contains(channel);
        // A short reach misses a channel whose records lie further back: it is enough
        // only when it holds every channel the recording is known to have.
        if (shortReach) {
            complete = complete && !known.isEmpty();
            for (int channel : known)
                complete = complete && lastKeys.contains(channel);
        }
        if (complete || windowStart <= StreamStart)
            break;
    }
    if (lastKeys.isEmpty())
        return 0;
    KeyFrame first = lastKeys.begin().value();
    qulonglong earliest = first.pts;
    for (const KeyFrame& key : qAsConst(lastKeys)) {
        if (key.filePos < first.filePos)
            first = key;
        earliest = qMin(earliest, key.pts);
    }
    if (!m_device->seek(first.filePos))
        return 0;
    return earliest;
}

void Qarn4FileParser::calculateFps()
{
    m_channelFps.clear();
    if (!deviceUsable())
        return;
    const qint64 original = m_device->pos();
    m_device->seek(StreamStart);

    QHash<int, FpsAvgInfo> infos;
    QList<int> order;
    forever {
        // Heads only: a header-only scan returns video records, and no frame is needed.
        NvrRecordScanner::RecordHead head;
        bool failed = false;
        const bool found = NvrRecordScanner::nextHead(m_device, false, -1, &head, &failed);
        m_readError.store(failed);
        if (!found)
            break;
        const int channel = head.channel;
        const bool key = head.isKey;
        m_channels.insert(channel);

        auto it = infos.find(channel);
        if (it == infos.end()) {
            FpsAvgInfo info;
            info.channel = channel;
            it = infos.insert(channel, info);
            order.append(channel);
        }
        FpsAvgInfo& info = it.value();
        if (!info.done) {
            if (key) {
                if (info.frameCount != -1) {
                    info.intervals.append(info.frameCount + 1);
                    if (info.intervals.size() >= 11)
                        info.done = true;
                }
                info.frameCount = 0;
            } else if (info.frameCount != -1) {
                ++info.frameCount;
            }
        }

        bool allDone = true;
        for (const FpsAvgInfo& each : qAsConst(infos))
            allDone = allDone && each.done;
        if (allDone)
            break;
    }

    for (int channel : qAsConst(order)) {
        FpsAvgInfo info = infos.value(channel);
        if (info.intervals.isEmpty())
            continue;
        std::sort(info.intervals.begin(), info.intervals.end());
        m_channelFps.insert(channel, int(std::lround(info.intervals.at(info.intervals.size() / 2))));
    }
    m_device->seek(original);
}

int Qarn4FileParser::getChannelFps(int channel) const
{
    return m_channelFps.value(channel, -1);
}

QHash<int, int> Qarn4FileParser::getChannelFpsHash() const
{
    return m_channelFps;
}

void Qarn4FileParser::closeFile()
{
    m_reading.store(false);
    if (onReaderThread()) {
        // Queued, so that a turn already waiting runs first and finds reading clear.
        if (!QMetaObject::invokeMethod(this, "closeFileQueued", Qt::QueuedConnection))
            closeFileQueued();
        return;
    }
    if (!canDeliverTo()) {
        // No thread runs the reader, so nothing can be using the device.
        closeFileQueued();
        return;
    }
    if (!QMetaObject::invokeMethod(this, "closeFile", Qt::QueuedConnection))
        qWarning("Qarn4FileParser::closeFile: the call did not reach the reader's thread");
}

void Qarn4FileParser::closeFileQueued()
{
    m_reading.store(false);
    if (m_device)
        m_device->close();
}
