/*
 * Turns one set of recordings into MP4 files by way of raw stream files and ffmpeg runs in a
 * temporary folder. exportFileSet picks an encoder on the caller's thread and queues startExport
 * to the object's own thread. There convertFiles splits each recording into streams per channel,
 * makes an MP4 of each channel, joins these over time, combines the channels if asked and moves
 * the results out. The steps find each other's results by file name, so names must be built alike
 * everywhere. A failing step throws, and startExport turns that into exportFailed.
 */
#include "AvExporter.h"

#include "AvFileSet.h"
#include "ExportNames.h"
#include "FfmpegCommands.h"
#include "FfmpegJob.h"
#include "FfmpegOutput.h"
#include "LogManager.h"
#include "NvrAudioFrame.h"
#include "NvrPlaybackFile.h"
#include "NvrVideoFrame.h"
#include "OpusAudio.h"
#include "Qarn4FileParser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QMetaObject>
#include <QThread>

#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

namespace {

// Records start after the header area: the header document may hold bytes shaped like
// a record, and the size fields of such bytes would jump over real ones.
void toRecordStream(Qarn4FileParser& parser)
{
    if (QIODevice* device = parser.device())
        device->seek(Qarn4FileParser::StreamStart);
}

/// A step that did not produce what the set needs; its text names the step.
class StepFailure : public std::runtime_error
{
public:
    // The text travels as UTF-8: startExport reads it back with fromStdString, so file names with
    // other than ASCII letters survive.
    explicit StepFailure(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
};

void logApp(const QString& text)
{
    LogManager::writeDebug(text, LogManager::Application);
}

QString readFailure(NvrPlaybackFile* file)
{
    return QStringLiteral("%1 failed: reading %2 broke off before its end")
        .arg(AvExporter::getTaskDescription(AvExporter::ExportFrames), file->FileName());
}

} // namespace

AvExporter::AvExporter(const ExportEnvironment& environment, QObject* parent)
    : QObject(parent)
    , m_environment(environment)
{
}

AvExporter::~AvExporter()
{
    closeOutputStreams();
    // exportRawFrames frees its decoders at its end; some are left here when an exception cut it
    // short.
    qDeleteAll(m_opusDecoders);
}

void AvExporter::setExportParamaters(const ExportChannelMap& settings, const QString& outputDirectory)
{
    m_exportSettings = settings;
    m_outputDirectory = outputDirectory;
    // The codec of each channel is learnt anew from the audio frames of the coming run.
    m_audioCodecs.clear();
}

QString AvExporter::getTaskDescription(ExportTask task)
{
    switch (task) {
    case DetectCodec:
        return QStringLiteral("Detecting file codecs");
    case ExportFrames:
        return QStringLiteral("Exporting A/V frame data");
    case Convert:
        return QStringLiteral("Generating MP4 files");
    case CombineFiles:
        return QStringLiteral("Combining time periods");
    case CombineChannels:
        return QStringLiteral("Combining channels");
    case Init:
        break;
    }
    return QStringLiteral("Initializing");
}

QString AvExporter::tempRoot() const
{
    return m_environment.dataFolder + QStringLiteral("/temp/");
}

QString AvExporter::getTempPath() const
{
    // Each set name gets a folder of its own below tempRoot, so startExport can delete it whole
    // without touching the encoder probe's sample, which lies one level higher.
    QString stem = m_setName;
    stem.remove(QStringLiteral(".nvr"));
    return tempRoot() + ExportNames::safeName(stem) + QLatin1Char('/');
}

// This prefix starts the names of the raw streams, the PTS lists, the channel MP4s and their
// progress keys. All of them have to use it, or a later step will not find the files.
QString AvExporter::baseName(NvrPlaybackFile* file)
{
    QString name = file->FileName();
    name.remove(QStringLiteral(".nvr"));
    return ExportNames::safeName(name);
}

qint64 AvExporter::timeoutMs(int duration) const
{
    // A negative duration counts as 0. With a base of 60000 and 1000 per second, a step of 120
    // seconds would get 180000. The cast makes the multiplication run in 64 bits.
    return m_environment.timeoutBaseMs + qint64(qMax(0, duration)) * m_environment.timeoutPerSecondMs;
}

// Used for "ffmpeg -i file", which prints the file's details to its error output and then exits
// with an error because no output was named. The result of the run is therefore not looked at.
QString AvExporter::runInfo(const QStringList& args)
{
    FfmpegJob job(m_environment.ffmpegProgram, args);
    job.setAbortFlag(&m_abort);
    job.setTimeoutMs(m_environment.timeoutBaseMs);
    job.run();
    return job.errorOutput();
}

// Tries the encoders in the order the environment lists them and returns the first that writes a
// non-empty sample. An empty return means none did or the run was stopped; m_probeProblem then
// holds the text for the user.
QString AvExporter::findBestEncoder()
{
    const QString folder = tempRoot();
    QDir().mkpath(folder);
    const QString sample = folder + QStringLiteral("sample.mp4");
    m_probeProblem = m_environment.ffmpegProgram.isEmpty() ? QStringLiteral("ffmpeg was not found.")
                                                           : QStringLiteral("No working H.264 encoder was found in ffmpeg.");
    for (const QString& encoder : qAsConst(m_environment.encoders)) {
        // A sample left by an earlier run would pass for this encoder's result.
        QFile::remove(sample);
        FfmpegJob job(m_environment.ffmpegProgram, FfmpegCommands::probeArgs(sample, encoder));
        job.setAbortFlag(&m_abort);
        job.setTimeoutMs(m_environment.timeoutBaseMs);
        const FfmpegJob::Result result = job.run();
        if (result == FfmpegJob::Finished && QFileInfo(sample).size() > 0) {
            QFile::remove(sample);
            return encoder;
        }
        // A program that is gone since start-up, or cannot be run, is no encoder's fault.
        if (result == FfmpegJob::NotStarted && !m_environment.ffmpegProgram.isEmpty())
            m_probeProblem = job.failureText() + QLatin1Char('.');
        // The abort flag is still set, so trying the remaining encoders would be pointless.
        if (result == FfmpegJob::Aborted)
            break;
        logApp(QStringLiteral("Encoder failure, removing from list: ") + encoder);
    }
    QFile::remove(sample);
    return QString();
}

void AvExporter::exportFileSet(AvFileSet* set)
{
    m_setName = set->getFileName();
    m_files = set->getFiles();
    m_combineChannels = set->getCombineChannels();
    // The encoder is kept once found, so later sets skip the probe. After a failed probe it stays
    // empty and the next request tries again.
    if (m_encoder.isEmpty() && !m_abort)
        m_encoder = findBestEncoder();
    // The flag is looked at again because a stop may have come during the probe, which would
    // otherwise be reported as a missing encoder.
    if (m_abort || m_encoder.isEmpty()) {
        const QString message = m_abort ? QStringLiteral("Export stopped") : m_probeProblem;
        logApp(message);
        emit exportFailed(message);
        return;
    }
    resetProgress();
    // The call may come from a pool thread or the manager's thread; queueing moves the long work
    // to the thread this object lives on. The members it reads are all set before this point.
    QMetaObject::invokeMethod(this, "startExport", Qt::QueuedConnection);
}

void AvExporter::resetProgress()
{
    m_progress.reset(m_combineChannels);
    for (NvrPlaybackFile* file : qAsConst(m_files)) {
        m_progress.addFrameKey(file->FileName());
        for (auto it = m_exportSettings.cbegin(); it != m_exportSettings.cend(); ++it) {
            // The keys have to equal those generateMP4s and concatenateFiles hand to runStep. Two
            // recordings with three channels give 2 frame keys, 6 recording files and 3 joined
            // files.
            m_progress.addConvertKey(baseName(file) + QStringLiteral(".%1.mp4").arg(it.key()));
            m_progress.addConvertKey(FfmpegCommands::channelExportName(m_setName, it.key()));
        }
    }
}

void AvExporter::sendProgressUpdate(ExportTask task, const QString& key, double value)
{
    // Convert and CombineFiles share one kind, since resetProgress registers the keys of both as
    // convert keys.
    const ExportProgress::Kind kind = task == ExportFrames ? ExportProgress::Frames
        : task == CombineChannels                         ? ExportProgress::Combine
                                                          : ExportProgress::Convert;
    if (!m_progress.update(task, kind, key, value))
        return;
    emit progressUpdated(m_setName, getTaskDescription(task), m_progress.total());
}

void AvExporter::startExport()
{
    logApp(QStringLiteral("Starting media export"));
    const QString temp = getTempPath();
    // Nothing may be thrown past this method: it is called from the event loop, and Qt does not
    // support exceptions passing through that.
    try {
        // Whatever an earlier failed run left there must not be picked up.
        QDir(temp).removeRecursively();
        if (!QDir().mkpath(temp))
            throw StepFailure(QStringLiteral("The temporary folder %1 could not be made").arg(temp));
        convertFiles();
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler has to stand before the general
        // one.
        const QString message = QStringLiteral("Unknown failure occurred. Possible memory corruption - %1")
                                    .arg(int(m_progress.task()));
        logApp(message);
        closeOutputStreams();
        emit exportFailed(QStringLiteral("Out of memory while exporting %1").arg(m_setName));
        return;
    } catch (const std::exception& error) {
        const QString text = QString::fromStdString(error.what());
        logApp(QStringLiteral("Runtime error: ") + text + QStringLiteral(" - %1").arg(int(m_progress.task())));
        // The exception skipped the close in convertFiles. Open handles would stay in the map and,
        // on Windows, keep the next run from deleting the files.
        closeOutputStreams();
        emit exportFailed(text);
        return;
    } catch (...) {
        logApp(QStringLiteral("Unknown failure occurred. Possible memory corruption - %1").arg(int(m_progress.task())));
        closeOutputStreams();
        emit exportFailed(QStringLiteral("Unknown failure while exporting %1").arg(m_setName));
        return;
    }
    // Reached only on success. After a failure the folder stays, because the message of
    // moveFilesToOutput may point the user to a file in it.
    QDir(temp).removeRecursively();
    emit exportComplete();
}

void AvExporter::convertFiles()
{
    // Nothing chosen is an export of nothing; anything chosen must end in a file.
    const bool anyChosen = !m_exportSettings.isEmpty();
    for (NvrPlaybackFile* file : qAsConst(m_files)) {
        // The streams are closed before the check, since bytes still buffered would not show in
        // the file sizes it goes by. The conversion then relies on the check having switched off
        // the empty streams.
        exportRawFrames(file);
        closeOutputStreams();
        verifyOutputFiles(baseName(file));
        // When channels are to be combined, no encoder is passed here; generateCombinedFile
        // receives it instead.
        generateMP4s(file, !m_combineChannels);
    }
    int duration = 0;
    // Recordings of 600 and 300 seconds give 900, which sets the expected length and the time
    // limit of the joining and combining steps.
    for (NvrPlaybackFile* file : qAsConst(m_files))
        duration += int(file->getDuration());
    m_setDuration = duration;
    concatenateFiles(duration);
    if (m_combineChannels)
        generateCombinedFile(duration);
    // verifyOutputFiles may have emptied the settings by now, which is why the choice was noted at
    // the start. Empty settings mean that no frames were found; otherwise frames were there but no
    // stream gave a usable file.
    if (moveFilesToOutput() == 0 && anyChosen) {
        QString stem = m_setName;
        stem.remove(QStringLiteral(".nvr"));
        const QString message = m_exportSettings.isEmpty()
            ? QStringLiteral("No file was exported for %1: the recording holds no frames of the chosen channels").arg(stem)
            : QStringLiteral("No file was exported for %1: no chosen channel has a usable stream").arg(stem);
        throw StepFailure(message);
    }
}

void AvExporter::getPtsBounds(NvrPlaybackFile* file, quint64& first, quint64& last)
{
    // The start is each channel's first key frame (nothing before it decodes); the
    // end is each channel's last frame, so that the closing part of a group of
    // pictures is kept and recordings joined over time leave no gap.
    Qarn4FileParser parser(file);
    toRecordStream(parser);
    QMap<int, QPair<quint64, quint64>> bounds;
    for (;;) {
        // Headers are enough here, as only the channel, the PTS and the key frame mark are read.
        // The unique_ptr frees each frame, also when an exception is thrown.
        std::unique_ptr<NvrGenericFrame> frame(parser.getNextFrame(ParseFrameType::HeaderOnly, false, -1));
        if (!frame) {
            if (parser.hasReadError())
                throw StepFailure(readFailure(file));
            break;
        }
        auto* video = qobject_cast<NvrVideoFrame*>(frame.get());
        if (!video)
            continue;
        const quint64 pts = quint64(frame->pts);
        auto it = bounds.find(frame->channel);
        if (it == bounds.end()) {
            // Other frames do not open an entry, so a channel without a key frame has no bounds
            // and does not narrow the window.
            if (video->isIFrame)
                bounds.insert(frame->channel, qMakePair(pts, pts));
        } else {
            if (video->isIFrame)
                it->first = qMin(it->first, pts);
            // The minimum and maximum make the result independent of the order in which the PTS
            // values come.
            it->second = qMax(it->second, pts);
        }
    }
    // The result is the span the channels have in common: 1000 to 9000 and 2000 to 8000 give 2000
    // to 8000. Without video the start values remain and nothing is cut.
    first = 0;
    last = std::numeric_limits<quint64>::max();
    for (const auto& b : qAsConst(bounds)) {
        first = qMax(first, b.first);
        last = qMin(last, b.second);
    }
}

QFile* AvExporter::openOutputStream(const QString& name)
{
    const QString temp = getTempPath();
    QDir().mkpath(temp);
    auto* file = new QFile(temp + name);
    if (!file->open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        // The message is built before the delete because it needs the file's name and error text.
        const QString message = QStringLiteral("%1 failed: %2 could not be written (%3)")
                                    .arg(getTaskDescription(ExportFrames), file->fileName(), file->errorString());
        delete file;
        throw StepFailure(message);
    }
    // The map owns the open file until closeOutputStreams deletes it. Keeping it open lets later
    // frames be appended.
    m_outputStreams.insert(name, file);
    return file;
}

void AvExporter::writePts(const QString& name, quint64 pts)
{
    const QString listName = name + QStringLiteral(".pts");
    QFile* list = m_outputStreams.value(listName);
    if (!list)
        list = openOutputStream(listName);
    // One decimal number per line and one line per frame written, so processPtsFiles can get the
    // first and last PTS and the frame count without reading the stream.
    list->write(QByteArray::number(pts) + '\n');
}

void AvExporter::closeOutputStreams()
{
    for (QFile* file : qAsConst(m_outputStreams)) {
        file->close();
        delete file;
    }
    m_outputStreams.clear();
}

void AvExporter::exportRawFrames(NvrPlaybackFile* file)
{
    logApp(QStringLiteral("Starting frame export. File: ") + file->FileName());
    const QString key = file->FileName();
    const QString base = baseName(file);
    Qarn4FileParser parser(file);
    toRecordStream(parser);
    sendProgressUpdate(ExportFrames, key, 0);
    quint64 first = 0;
    quint64 last = 0;
    getPtsBounds(file, first, last);
    const quint64 margin = 250000;
    // Both ends are clamped because the values are unsigned: a start of 100000 less the margin
    // would wrap to a huge number and shut out every frame. A start of 1000000 gives 750000, and
    // an end at the maximum stays there.
    const quint64 windowStart = first < margin ? 0 : first - margin;
    const quint64 windowEnd = last > std::numeric_limits<quint64>::max() - margin ? std::numeric_limits<quint64>::max()
                                                                                : last + margin;
    // Metadata documents are not parsed: nothing of them goes into the files.
    QMap<int, bool> videoStarted;
    double reported = 0;
    for (;;) {
        if (m_abort)
            throw StepFailure(QStringLiteral("Export stopped"));
        std::unique_ptr<NvrGenericFrame> frame(parser.getNextFrame(
            ParseFrameType::Video | ParseFrameType::Audio, false, -1));
        if (!frame) {
            // A device that failed (a remote link that broke off) is no end of the recording.
            if (parser.hasReadError())
                throw StepFailure(readFailure(file));
            break;
        }
        auto* video = qobject_cast<NvrVideoFrame*>(frame.get());
        auto* audio = qobject_cast<NvrAudioFrame*>(frame.get());
        // A channel that was not chosen gets a default-made ExportSettings; the test below relies
        // on both streams being off in it.
        const ExportSettings choice = m_exportSettings.value(frame->channel);
        if ((video && !choice.video) || (!video && !choice.audio) || (!video && !audio))
            continue;
        const QString name = base + QLatin1Char('.') + QString::number(frame->channel)
            + (video ? QStringLiteral(".video") : QStringLiteral(".audio"));
        QFile* stream = m_outputStreams.value(name);
        // Opened at the first frame of a chosen stream, even if that frame lies outside the
        // window. A file may thus stay empty, which verifyOutputFiles sorts out.
        if (!stream)
            stream = openOutputStream(name);
        const quint64 pts = quint64(frame->pts);
        if (pts >= windowStart && pts <= windowEnd) {
            if (video) {
                // Frames before the channel's first key frame in the window are dropped, because a
                // decoder cannot start on them. After that every frame is kept.
                if (videoStarted.value(frame->channel) || video->isIFrame) {
                    stream->write(frame->data);
                    writePts(name, pts);
                    videoStarted[frame->channel] = true;
                }
            } else if (videoStarted.value(frame->channel) || !choice.video) {
                // Audio of a channel whose video is exported waits for that video to start, so
                // that both begin close together. With audio alone it is taken from the first
                // frame in the window.
                m_audioCodec = audio->codecDigit;
                m_audioCodecs[frame->channel] = audio->codecDigit;
                if (m_audioCodec == 9) {
                    // Opus decoding carries state from packet to packet, so each channel keeps a
                    // decoder of its own; packets of two channels must not go through the same
                    // one.
                    OpusAudio*& decoder = m_opusDecoders[frame->channel];
                    if (!decoder)
                        decoder = new OpusAudio;
                    // A packet that decodes to nothing would be read as PCM noise.
                    if (!decoder->decode(audio))
                        continue;
                }
                stream->write(frame->data);
                writePts(name, pts);
            }
        }
        const double position = parser.getFilePosition();
        // Reports only after more than a tenth of the file has passed, so a recording with many
        // thousand frames sends about ten signals.
        if (position > reported + 0.1) {
            sendProgressUpdate(ExportFrames, key, position);
            reported = position;
        }
    }
    // The next recording has to start with fresh decoder state.
    qDeleteAll(m_opusDecoders);
    m_opusDecoders.clear();
    sendProgressUpdate(ExportFrames, key, 1.0);
}

void AvExporter::verifyOutputFiles(const QString& base)
{
    const QString temp = getTempPath();
    for (auto it = m_exportSettings.begin(); it != m_exportSettings.end();) {
        const QString stem = temp + base + QLatin1Char('.') + QString::number(it.key());
        // QFileInfo gives size 0 for a missing file as well, so a stream that had no frame at all
        // is treated like an empty one.
        if (it->video && QFileInfo(stem + QStringLiteral(".video")).size() <= 0) {
            QFile::remove(stem + QStringLiteral(".video"));
            it->video = false;
        }
        if (it->audio && QFileInfo(stem + QStringLiteral(".audio")).size() <= 0) {
            QFile::remove(stem + QStringLiteral(".audio"));
            it->audio = false;
        }
        // erase returns the next entry, so the iterator moves on in just one of the two branches.
        if (!it->video && !it->audio)
            it = m_exportSettings.erase(it);
        else
            ++it;
    }
}

QMap<int, PtsInfo> AvExporter::processPtsFiles(const QString& base)
{
    QMap<int, PtsInfo> result;
    const QString temp = getTempPath();
    for (auto it = m_exportSettings.cbegin(); it != m_exportSettings.cend(); ++it) {
        PtsInfo info;
        const QString stem = temp + base + QLatin1Char('.') + QString::number(it.key());
        // The list lies beside its stream: channel 2 of the base "a" has "a.2.video.pts".
        RawStreamTiming::readPtsList(stem + QStringLiteral(".video.pts"), info.firstVideoPts, info.lastVideoPts,
                                     info.videoFrameCount);
        RawStreamTiming::readPtsList(stem + QStringLiteral(".audio.pts"), info.firstAudioPts, info.lastAudioPts,
                                     info.audioFrameCount);
        result.insert(it.key(), info);
    }
    return result;
}

void AvExporter::generateMP4s(NvrPlaybackFile* file, bool encode)
{
    const QString base = baseName(file);
    const QString temp = getTempPath();
    const QMap<int, PtsInfo> pts = processPtsFiles(base);
    quint64 durationMs = 0;
    QMap<int, qint64> audioBytes;
    for (auto it = m_exportSettings.cbegin(); it != m_exportSettings.cend(); ++it) {
        audioBytes.insert(it.key(), QFileInfo(temp + base + QStringLiteral(".%1.audio").arg(it.key())).size());
        // The longest audio stream sets the length, worked out from its byte count and codec. The
        // PTS span is used when no audio gives a length. All channels are then measured against
        // this one value.
        durationMs = qMax<quint64>(durationMs, RawStreamTiming::audioDurationMs(audioBytes.value(it.key()),
                                                                                codecOf(it.key())));
    }
    if (durationMs == 0)
        durationMs = RawStreamTiming::commonDurationMs(pts, {}, 0);
    // One frame (or AAC audio alone) gives no span: the recording's own length stands in.
    if (durationMs == 0)
        durationMs = quint64(qMax<qint64>(0, file->getDuration())) * 1000;
    const int duration = int(file->getDuration());
    for (auto it = m_exportSettings.cbegin(); it != m_exportSettings.cend(); ++it) {
        const int c = it.key();
        const QString output = base + QStringLiteral(".%1.mp4").arg(c);
        const ChannelRates rates = RawStreamTiming::channelRates(pts.value(c), it.value(), audioBytes.value(c),
                                                                 codecOf(c), durationMs, file->getFps());
        // Changed in a copy, as the settings are shared with the later steps. A stream without a
        // usable rate is left out while the channel's other stream is still converted.
        ExportSettings usable = it.value();
        usable.video = usable.video && rates.videoUsable;
        usable.audio = usable.audio && rates.audioUsable;
        if (!usable.video && !usable.audio) {
            logApp(QStringLiteral("No usable stream, channel skipped: ") + output);
            continue;
        }
        const QStringList args = FfmpegCommands::toMp4Args(temp, base, c, usable, codecOf(c), rates.fps,
                                                           rates.framerate, rates.audioRate,
                                                           encode ? m_encoder : QString());
        // The output name is also the progress key that resetProgress registered for it.
        runStep(Convert, args, output, duration, output);
    }
    // The raw streams are no longer needed once converted. The trailing star takes the PTS lists
    // along, and "*.mp4" results do not end up in the way of the next recording's streams.
    removeMatching({QStringLiteral("*.video*"), QStringLiteral("*.audio*")});
}

int AvExporter::codecOf(int channel) const
{
    // A channel with no audio frame of its own falls back to the codec seen last in any channel.
    return m_audioCodecs.value(channel, m_audioCodec);
}

// Runs ffmpeg to its end for one output file in the temporary folder. Returning normally means the
// file exists and has content; every other outcome deletes it, is logged and throws StepFailure.
void AvExporter::runStep(ExportTask task, const QStringList& args, const QString& key, int duration,
                         const QString& output)
{
    FfmpegJob job(m_environment.ffmpegProgram, args);
    job.setAbortFlag(&m_abort);
    job.setExpectedSeconds(duration);
    job.setTimeoutMs(timeoutMs(duration));
    double last = 0;
    // Holding "last" by reference is fine because run returns before the variable goes out of
    // scope. Steps of more than 0.1 keep the number of signals low.
    job.setProgressHandler([this, task, key, &last](double progress) {
        if (progress > last + 0.1) {
            last = progress;
            sendProgressUpdate(task, key, progress);
        }
    });
    const FfmpegJob::Result result = job.run();
    const QString path = getTempPath() + output;
    QString problem = job.failureText();
    // ffmpeg ends with 0 when its input held nothing it could use, leaving a bare container.
    if (problem.isEmpty()
        && (QFileInfo(path).size() <= 0 || job.errorOutput().contains(QLatin1String("Output file is empty"))))
        problem = QStringLiteral("ffmpeg wrote no output");
    if (!problem.isEmpty()) {
        // A half-written output must not pass for a result of a later step.
        QFile::remove(path);
        QString message = QStringLiteral("%1 failed: %2: %3").arg(getTaskDescription(task), output, problem);
        // ffmpeg's own last words say why.
        const QStringList lines = job.errorOutput().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The last line of the error output is usually the one that names the cause.
        if (!lines.isEmpty())
            message += QStringLiteral(" (") + lines.last().trimmed() + QLatin1Char(')');
        logApp(message);
        // A stop by the user is reported in plain words; the detailed text goes to the log only.
        throw StepFailure(result == FfmpegJob::Aborted ? QStringLiteral("Export stopped") : message);
    }
}

void AvExporter::removeMatching(const QStringList& patterns)
{
    QDir dir(getTempPath());
    const QStringList names = dir.entryList(patterns, QDir::Files);
    for (const QString& name : names)
        dir.remove(name);
}

void AvExporter::concatenateFiles(int duration)
{
    const QString temp = getTempPath();
    QDir dir(temp);
    for (auto it = m_exportSettings.cbegin(); it != m_exportSettings.cend(); ++it) {
        const int c = it.key();
        // The dot before the number matters: "*.2.mp4" takes "a.2.mp4" but not "a.12.mp4".
        const QStringList pattern{QStringLiteral("*.%1.mp4").arg(c)};
        // The parts are joined in name order, ignoring case, so the recordings' names have to sort
        // in the order of time.
        const QStringList parts = dir.entryList(pattern, QDir::Files, QDir::Name | QDir::IgnoreCase);
        QFile list(temp + QStringLiteral("ffmpeg.cat"));
        if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw StepFailure(QStringLiteral("%1 failed: %2 could not be written")
                                  .arg(getTaskDescription(CombineFiles), list.fileName()));
        // Absolute and with the file scheme: ffmpeg resolves a bare name against the
        // list's path as a URL, where a "#" or "?" in a folder name cuts it short.
        for (const QString& part : parts)
            list.write(ExportNames::concatLine(QStringLiteral("file:") + temp + part).toUtf8());
        // Closed before ffmpeg starts, since entries still in the buffer would be missing from the
        // list it reads.
        list.close();
        // Nothing of this channel was converted: there is nothing to join.
        if (parts.isEmpty())
            continue;
        const QString output = FfmpegCommands::channelExportName(m_setName, c);
        // A single part goes this way too, which gives it the channel's final name.
        runStep(CombineFiles, FfmpegCommands::concatArgs(temp, output), output, duration, output);
        // moveFilesToOutput takes every MP4 in the folder, so parts left here would be exported
        // beside the joined file.
        for (const QString& part : parts)
            dir.remove(part);
    }
}

void AvExporter::generateCombinedFile(int duration)
{
    const QString temp = getTempPath();
    QString stem = m_setName;
    stem.remove(QStringLiteral(".nvr"));
    ExportChannelMap present;
    QMap<int, double> rates;
    for (auto it = m_exportSettings.cbegin(); it != m_exportSettings.cend(); ++it) {
        const QString path = temp + FfmpegCommands::channelExportName(m_setName, it.key());
        if (!QFileInfo::exists(path))
            continue;
        // Only channels with a joined file take part: generateMP4s may have skipped one, and
        // ffmpeg would fail on an input that does not exist.
        present.insert(it.key(), it.value());
        int durationMs = 0;
        double fps = 0;
        // The frame rate is read back from the finished file, so it is the rate the joined stream
        // really reports.
        FfmpegOutput::fileInfo(runInfo({QStringLiteral("-i"), path}), durationMs, fps);
        LogManager::writeDebug(QStringLiteral("Duration: %1, FPS: %2").arg(durationMs).arg(fps, 0, 'g', 6),
                               LogManager::FFmpeg);
        rates.insert(it.key(), fps);
    }
    if (present.isEmpty())
        return;
    const QStringList args = FfmpegCommands::combineArgs(temp, stem, present, rates, m_encoder,
                                                         QThread::idealThreadCount());
    const QString output = ExportNames::safeName(stem) + QStringLiteral(".mp4");
    // The key is empty because resetProgress registers none for this step.
    runStep(CombineChannels, args, QString(), duration, output);
    // Deleted only after runStep has succeeded, so that the combined file is the one moved to the
    // output folder.
    for (auto it = present.cbegin(); it != present.cend(); ++it)
        QFile::remove(temp + FfmpegCommands::channelExportName(m_setName, it.key()));
}

int AvExporter::moveFilesToOutput()
{
    const QString temp = getTempPath();
    QDir dir(temp);
    const QStringList names = dir.entryList({QStringLiteral("*.mp4")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    QDir().mkpath(m_outputDirectory);
    // The folder itself is tested, not the result of mkpath, so a plain file of that name counts
    // as unusable too.
    const bool usable = QFileInfo(m_outputDirectory).isDir();
    for (const QString& name : names) {
        if (!usable) {
            const QString message = QStringLiteral("Moving %1 to %2 failed; the file is kept at %3")
                                        .arg(name, m_outputDirectory, temp + name);
            logApp(message);
            throw StepFailure(message);
        }
        // An existing file is never replaced, and the new one is never dropped.
        const QString target = ExportNames::freeFileName(m_outputDirectory, name);
        if (target != name)
            logApp(QStringLiteral("%1 exists in %2; saved as %3").arg(name, m_outputDirectory, target));
        const QString targetPath = QDir(m_outputDirectory).filePath(target);
        // Qt's rename does not overwrite an existing file, and it falls back to copying when the
        // two folders are on different drives. If it fails, files moved earlier in the loop stay
        // in the output folder.
        if (!QFile::rename(temp + name, targetPath)) {
            const QString message = QStringLiteral("Moving %1 to %2 failed; the file is kept at %3")
                                        .arg(name, m_outputDirectory, temp + name);
            logApp(message);
            throw StepFailure(message);
        }
    }
    // convertFiles treats 0 as a failure when channels had been chosen.
    return names.size();
}
