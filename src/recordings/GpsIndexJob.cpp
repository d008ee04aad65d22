#include "GpsIndexJob.h"

#include "GpsLocation.h"
#include "NvrFrames.h"
#include "NvrMetadataPoint.h"
#include "Qarn4FileParser.h"
#include "QBson.h"

#include <QIODevice>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

GpsIndexJob::GpsIndexJob(const GpsIndexJob& other)
    : m_cancel(other.m_cancel.load())
    , m_future(other.m_future)
{
}

GpsIndexJob::~GpsIndexJob()
{
    cancelAndWait();
}

void GpsIndexJob::start(std::function<void()> work)
{
    if (m_future.isRunning())
        cancelAndWait();
    m_cancel.store(false);
    m_future = QtConcurrent::run(std::move(work));
}

void GpsIndexJob::cancelAndWait()
{
    m_cancel.store(true);
    m_future.waitForFinished();
}

QList<GpsLocation*> GpsIndexJob::collect(NvrPlaybackFile* file, QThread* target) const
{
    QList<GpsLocation*> points;
    Qarn4FileParser parser(file);
    // The walk starts where the records do: the header document may hold bytes that
    // look like a record, and the size fields of such bytes could jump over real ones.
    QIODevice* device = parser.device();
    if (!device || !device->seek(Qarn4FileParser::StreamStart))
        return points;
    while (!m_cancel.load()) {
        std::unique_ptr<NvrGenericFrame> frame(parser.getNextFrame(ParseFrameType::Metadata, true, 0, false, -1));
        if (!frame)
            break;
        auto* video = dynamic_cast<NvrVideoFrame*>(frame.get());
        if (!video || !video->metadata)
            continue;
        const QBson& document = video->metadata->document();
        if (!document.contains(QStringLiteral("meta")))
            continue;
        const QBson* meta = document.namedChildren.value(QStringLiteral("meta"));
        if (!meta->contains(QStringLiteral("gps")))
            continue;
        const NvrMetadataPoint& point = *video->metadata;
        auto* location = new GpsLocation(point.getValue(QStringLiteral("meta.ts")).toDateTime(),
                                         point.getValue(QStringLiteral("meta.gps.dir"), 0).toInt(),
                                         point.getValue(QStringLiteral("meta.gps.lat"), 0.0).toDouble(),
                                         point.getValue(QStringLiteral("meta.gps.lon"), 0.0).toDouble(),
                                         point.getValue(QStringLiteral("meta.gps.speed"), 0.0f).toFloat());
        // Readers use the points on the recording's thread; hand them over now,
        // while this thread still owns them.
        location->moveToThread(target);
        points.append(location);
    }
    return points;
}
