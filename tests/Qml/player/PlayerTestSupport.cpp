/*
 * Lets QML tests produce recordings, start one in the library and feed metadata to the player view
 * without playing anything. Options arrive as maps from QML and are turned into a recording plan
 * or a metadata frame, with defaults for missing keys. A usual test writes a recording, passes the
 * returned path to playRecording() and then checks the view, while feedMetadata() goes straight to
 * the shared metadata object.
 */
#include "PlayerTestSupport.h"

#include "MetadataAdapter.h"
#include "NvrFileManager.h"
#include "NvrMetadataPoint.h"
#include "NvrPlaybackFile.h"
#include "NvrWriter.h"
#include "QtMessageGuard.h"

#include <QDir>

#include <memory>

namespace {

// Names must match exactly, in lower case. An empty or unknown name means no audio, which is also
// the result when the audio option is missing.
NvrRecordingPlan::AudioCodec audioCodec(const QString& name)
{
    if (name == QLatin1String("mulaw"))
        return NvrRecordingPlan::AudioCodec::MuLaw;
    if (name == QLatin1String("aac"))
        return NvrRecordingPlan::AudioCodec::Aac;
    if (name == QLatin1String("opus"))
        return NvrRecordingPlan::AudioCodec::Opus;
    return NvrRecordingPlan::AudioCodec::None;
}

} // namespace

PlayerTestSupport::PlayerTestSupport(NvrFileManager* library, MetadataAdapter* metadata, QObject* parent)
    : QObject(parent)
    , m_library(library)
    , m_metadata(metadata)
{
}

QString PlayerTestSupport::artifactDir() const
{
    const QString dir = QStringLiteral(QUELLAR_TEST_ARTIFACT_DIR);
    // Made on each call; an existing folder is no error for mkpath.
    QDir().mkpath(dir);
    return dir;
}

void PlayerTestSupport::installMessageGuard()
{
    QtMessageGuard::install();
}

QStringList PlayerTestSupport::takeMessages()
{
    return QtMessageGuard::take();
}

QString PlayerTestSupport::writeRecording(const QVariantMap& options)
{
    NvrRecordingPlan plan;
    const int channels = options.value(QStringLiteral("channels"), 1).toInt();
    // Channels are numbered from 0 and all get the same picture and audio options, so a recording
    // with channels that differ cannot be described here.
    for (int i = 0; i < channels; ++i) {
        NvrRecordingPlan::Channel channel;
        channel.channel = i;
        channel.size = QSize(options.value(QStringLiteral("width"), 320).toInt(),
                             options.value(QStringLiteral("height"), 180).toInt());
        channel.fps = options.value(QStringLiteral("fps"), 10).toInt();
        channel.gop = options.value(QStringLiteral("gop"), 0).toInt();
        channel.audio = audioCodec(options.value(QStringLiteral("audio")).toString());
        plan.channels.append(channel);
    }
    plan.duration = options.value(QStringLiteral("duration"), 2.0).toDouble();
    // A fixed default start makes the recording's times the same on every run.
    plan.startTime = options.contains(QStringLiteral("start"))
        ? options.value(QStringLiteral("start")).toDateTime()
        : QDateTime(QDate(2019, 3, 5), QTime(8, 15));

    NvrRecordingPlan::Header& header = plan.header;
    // Copies an option only if its key is present, so a missing key keeps the plan's own default
    // while an empty string replaces it.
    auto text = [&options](const char* key, QString& field) {
        if (options.contains(QLatin1String(key)))
            field = options.value(QLatin1String(key)).toString();
    };
    text("vehicle", header.vehicleNumber);
    text("driver", header.driverName);
    text("driverId", header.driverIdNumber);
    text("serial", header.serialNumber);
    text("appVersion", header.appVersion);
    if (options.contains(QStringLiteral("mobileye")))
        header.mobileye = options.value(QStringLiteral("mobileye")).toBool();
    if (options.contains(QStringLiteral("sensors"))) {
        // A given list replaces the default sensors instead of adding to them, so an empty list
        // leaves none.
        header.sensors.clear();
        // The second field is the first two characters of the name: "Door" becomes {"Door", "Do",
        // true}.
        for (const QVariant& name : options.value(QStringLiteral("sensors")).toList())
            header.sensors.append({name.toString(), name.toString().left(2), true});
    }

    const QDateTime start = plan.startTime;
    // Alarm times are offsets in seconds from the start of the recording and may be fractions.
    // With a start of 08:15:00, an alarm start of 1.5 becomes 1500 ms and so 08:15:01.500. Missing
    // times and values keep the defaults of the alarm structure.
    for (const QVariant& entry : options.value(QStringLiteral("alarms")).toList()) {
        const QVariantMap map = entry.toMap();
        NvrRecordingPlan::Alarm alarm;
        alarm.type = map.value(QStringLiteral("type")).toInt();
        if (map.contains(QStringLiteral("start")))
            alarm.startTime = start.addMSecs(qint64(map.value(QStringLiteral("start")).toDouble() * 1000));
        if (map.contains(QStringLiteral("end")))
            alarm.endTime = start.addMSecs(qint64(map.value(QStringLiteral("end")).toDouble() * 1000));
        if (map.contains(QStringLiteral("value")))
            alarm.value = map.value(QStringLiteral("value")).toInt();
        header.alarms.append(alarm);
    }
    if (options.contains(QStringLiteral("inputs")))
        plan.name.inputs = options.value(QStringLiteral("inputs")).toInt();
    // A name whose end time is its start time: a recording without a span.
    if (options.value(QStringLiteral("endAtStart")).toBool()) {
        // Changes the times in the name only; plan.duration keeps its value.
        plan.name.start = start;
        plan.name.end = start;
    }

    // Created after the last change to the plan, so that the writer sees all options.
    NvrWriter writer(plan);
    // The folder option is a label, not a path. Hashing it gives a directory name without
    // separators, so even a label with slashes stays directly below m_recordings. Recordings with
    // the same label share a folder during a run, as do all those without one.
    const QString folder = m_recordings.filePath(QString::number(qHash(options.value(QStringLiteral("folder")).toString())));
    QDir().mkpath(folder);
    return writer.writeInto(folder);
}

QObject* PlayerTestSupport::playRecording(const QString& path)
{
    // This object is deleted when the method returns, so the caller gets the result of
    // getPlayingFile() instead of this pointer. The method relies on setPlayingFile() not holding
    // on to the object it is given.
    const std::unique_ptr<NvrPlaybackFile> file(new NvrPlaybackFile(path, NvrPlaybackFile::Local));
    m_library->setPlayingFile(file.get());
    return m_library->getPlayingFile();
}

// Builds one frame of metadata from the map and makes it current. A group of readings counts as
// present when its key reading is in the map; missing values become 0 or false.
void PlayerTestSupport::feedMetadata(const QVariantMap& values, bool mainChannel)
{
    NvrFrameMetadata meta;
    meta.hasTimestamp = values.contains(QStringLiteral("ts"));
    meta.timestamp = NvrWriter::clockReading(values.value(QStringLiteral("ts")).toDateTime());
    // Only lat decides whether there is a position, so a map with lon, dir or speed alone counts
    // as having none.
    meta.hasGps = values.contains(QStringLiteral("lat"));
    meta.gpsLat = values.value(QStringLiteral("lat")).toDouble();
    meta.gpsLon = values.value(QStringLiteral("lon")).toDouble();
    meta.gpsDir = values.value(QStringLiteral("dir")).toInt();
    meta.gpsSpeed = values.value(QStringLiteral("speed")).toDouble();
    // Only accX switches the acceleration group on; accY and accZ without it leave the group
    // marked as absent.
    meta.hasAcc = values.contains(QStringLiteral("accX"));
    meta.accX = values.value(QStringLiteral("accX")).toDouble();
    meta.accY = values.value(QStringLiteral("accY")).toDouble();
    meta.accZ = values.value(QStringLiteral("accZ")).toDouble();
    meta.hasTemp = values.contains(QStringLiteral("temp"));
    meta.temp = values.value(QStringLiteral("temp")).toDouble();
    meta.hasVolt = values.contains(QStringLiteral("volt"));
    meta.volt = values.value(QStringLiteral("volt")).toDouble();
    // Either key marks the group as present. The warnings below do not, so a test of fcw or ldw
    // must pass hw or speedWarning as well: {fcw: true} alone leaves hasMeye false.
    meta.hasMeye = values.contains(QStringLiteral("hw")) || values.contains(QStringLiteral("speedWarning"));
    meta.hw = values.value(QStringLiteral("hw")).toInt();
    meta.headwayWarningLevel = values.value(QStringLiteral("headwayWarningLevel")).toInt();
    meta.speedWarning = values.value(QStringLiteral("speedWarning")).toInt();
    meta.fcw = values.value(QStringLiteral("fcw")).toBool();
    meta.ldw = values.value(QStringLiteral("ldw")).toBool();
    meta.ldwLeft = values.value(QStringLiteral("ldwLeft")).toBool();
    meta.ldwRight = values.value(QStringLiteral("ldwRight")).toBool();
    meta.pedDZ = values.value(QStringLiteral("pedDZ")).toBool();
    meta.pedForward = values.value(QStringLiteral("pedForward")).toBool();
    meta.tamper = values.value(QStringLiteral("tamper")).toBool();
    meta.failsafe = values.value(QStringLiteral("failsafe")).toBool();
    meta.error = values.value(QStringLiteral("error")).toInt();

    QSharedPointer<NvrMetadataPoint> point(new NvrMetadataPoint);
    // Going through BSON makes the point parse the values with its own reader, so the test covers
    // that step instead of setting fields directly.
    point->readMetadata(meta.toBson());
    // The position is not part of the frame metadata, so it is set on the point itself, after the
    // values are read.
    point->filePosition = values.value(QStringLiteral("filePosition"), 0.0).toFloat();
    m_metadata->setCurrentMetadata(point, mainChannel);
}
