// How fast the engine answers the user on a four-channel 1280x720 25 fps recording:
// a seek while playing, until every channel has put up a picture from the new
// position, and a frame step while paused, until every channel has put up its next
// picture. Both are timed from the call to the moment libvlc hands the picture to the
// video output (headless; the scene graph adds one redraw at most), ten times each.
//
//   bench_seekstep [--seconds=<n>] [--recording=<file.nvr>]
//
// Without --recording a recording is written with the test writer into a temporary
// folder first (ffmpeg is needed for that).

#include "FrameManager.h"
#include "NvrMetadataPoint.h"
#include "NvrPlaybackFile.h"
#include "NvrWriter.h"
#include "Qarn4FrameManager.h"
#include "Qarn4FrameSource.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int channels = Qarn4FrameManager::channelCount;
constexpr int runs = 10;

QString option(const QStringList& args, const QString& name, const QString& fallback = QString())
{
    const QString prefix = QStringLiteral("--%1=").arg(name);
    for (const QString& arg : args) {
        if (arg.startsWith(prefix))
            return arg.mid(prefix.size());
    }
    return fallback;
}

bool writeRecording(const QString& dir, double seconds, QString* path)
{
    NvrRecordingPlan plan;
    for (int c = 0; c < channels; ++c) {
        NvrRecordingPlan::Channel channel;
        channel.channel = c;
        channel.size = QSize(1280, 720);
        channel.fps = 25;
        channel.sourceFrames = 250; // ten GOPs, repeated for the duration
        channel.audio = NvrRecordingPlan::AudioCodec::MuLaw;
        plan.channels.append(channel);
    }
    plan.duration = seconds;
    NvrWriter writer(plan);
    *path = writer.writeInto(dir);
    if (path->isEmpty())
        fprintf(stderr, "writer failed: %s\n", qPrintable(writer.error()));
    return !path->isEmpty();
}

/// What each channel last put on screen, noted on the video output threads.
class ShownLog
{
public:
    struct Entry {
        qint64 atNs = -1;
        float filePosition = -1.0f;
        int pictures = 0;
    };

    explicit ShownLog(const QElapsedTimer& clock) : m_clock(clock) {}

    void note(int channel, const QSharedPointer<NvrMetadataPoint>& point)
    {
        QMutexLocker lock(&m_mutex);
        Entry& entry = m_entries[size_t(channel)];
        entry.atNs = m_clock.nsecsElapsed();
        entry.filePosition = point ? point->filePosition : -1.0f;
        ++entry.pictures;
    }
    std::array<Entry, channels> entries() const
    {
        QMutexLocker lock(&m_mutex);
        return m_entries;
    }

private:
    const QElapsedTimer& m_clock;
    mutable QMutex m_mutex;
    std::array<Entry, channels> m_entries{};
};

/// Runs the event loop until done() holds or the limit has passed; false on the limit.
bool waitFor(const std::function<bool()>& done, int limitMs = 10000)
{
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(200);
    }
    return true;
}

struct Figures {
    std::vector<double> ms;
    int failures = 0;

    double median() const
    {
        if (ms.empty())
            return -1;
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted.at(sorted.size() / 2);
    }
    double worst() const { return ms.empty() ? -1 : *std::max_element(ms.begin(), ms.end()); }
};

void printFigure(const char* figure, const char* goal, double measured, double limit, int failures)
{
    const bool holds = failures == 0 && measured >= 0 && measured <= limit;
    printf("FIGURE|%s|%s|%.0f ms%s|%s\n", figure, goal, measured,
           failures ? qPrintable(QStringLiteral(" (%1 timed out)").arg(failures)) : "", holds ? "yes" : "no");
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();

    QTemporaryDir dir;
    // No sound card is assumed: ALSA's default device is its null device for the run.
    qputenv("HOME", dir.path().toUtf8());
    QFile asoundrc(QDir(dir.path()).filePath(QStringLiteral(".asoundrc")));
    if (asoundrc.open(QIODevice::WriteOnly))
        asoundrc.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n");
    asoundrc.close();

    QString path = option(args, QStringLiteral("recording"));
    if (path.isEmpty() && !writeRecording(dir.path(), option(args, QStringLiteral("seconds"), "60").toDouble(), &path))
        return 1;

    QElapsedTimer clock;
    clock.start();
    ShownLog log(clock);
    NvrPlaybackFile file(path, NvrPlaybackFile::Local);
    Qarn4FrameManager engine(&file);
    for (int c = 0; c < channels; ++c) {
        auto* source = static_cast<Qarn4FrameSource*>(engine.videoSource(c));
        QObject::connect(source, &Qarn4FrameSource::metadataReceived, source,
                         [&log, c](QSharedPointer<NvrMetadataPoint> point, bool) { log.note(c, point); },
                         Qt::DirectConnection);
    }
    engine.play();
    if (!waitFor([&] {
            for (const ShownLog::Entry& entry : log.entries()) {
                if (entry.pictures < 25)
                    return false;
            }
            return true;
        }, 30000)) {
        fprintf(stderr, "the recording does not play\n");
        return 1;
    }

    // Seeks while playing, back and forth across the recording.
    Figures seeks;
    std::vector<double> positioning; // the part spent in seek() itself
    const float positions[runs] = {0.7f, 0.2f, 0.8f, 0.35f, 0.9f, 0.1f, 0.6f, 0.3f, 0.75f, 0.45f};
    for (float position : positions) {
        const qint64 from = clock.nsecsElapsed();
        engine.seek(position);
        positioning.push_back(double(clock.nsecsElapsed() - from) / 1e6);
        const bool shown = waitFor([&] {
            for (const ShownLog::Entry& entry : log.entries()) {
                if (entry.atNs < from || qAbs(entry.filePosition - position) > 0.04f)
                    return false;
            }
            return true;
        });
        if (!shown) {
            ++seeks.failures;
            continue;
        }
        qint64 last = 0;
        for (const ShownLog::Entry& entry : log.entries())
            last = std::max(last, entry.atNs);
        seeks.ms.push_back(double(last - from) / 1e6);
        // Plays on a while before the next one.
        const qint64 until = clock.nsecsElapsed() + 400 * 1000000LL;
        waitFor([&] { return clock.nsecsElapsed() >= until; });
    }

    // Frame steps, paused.
    engine.pause();
    const qint64 quietUntil = clock.nsecsElapsed() + 1000 * 1000000LL;
    waitFor([&] { return clock.nsecsElapsed() >= quietUntil; });
    Figures steps;
    for (int run = 0; run < runs; ++run) {
        const std::array<ShownLog::Entry, channels> before = log.entries();
        const qint64 from = clock.nsecsElapsed();
        engine.stepForward();
        const bool shown = waitFor([&] {
            const std::array<ShownLog::Entry, channels> now = log.entries();
            for (int c = 0; c < channels; ++c) {
                if (now[size_t(c)].pictures == before[size_t(c)].pictures)
                    return false;
            }
            return true;
        });
        if (!shown) {
            ++steps.failures;
            continue;
        }
        qint64 last = 0;
        for (const ShownLog::Entry& entry : log.entries())
            last = std::max(last, entry.atNs);
        steps.ms.push_back(double(last - from) / 1e6);
        const qint64 until = clock.nsecsElapsed() + 200 * 1000000LL;
        waitFor([&] { return clock.nsecsElapsed() >= until; });
    }

    printf("seek while playing (ms): ");
    for (double ms : seeks.ms)
        printf("%.0f ", ms);
    printf("\nof which in seek() (ms): ");
    for (double ms : positioning)
        printf("%.0f ", ms);
    printf("\nframe step (ms): ");
    for (double ms : steps.ms)
        printf("%.0f ", ms);
    printf("\n");
    printFigure("Seek while playing, engine, median of 10", "<= 100 ms", seeks.median(), 100, seeks.failures);
    printFigure("Seek while playing, engine, worst of 10", "<= 100 ms", seeks.worst(), 100, seeks.failures);
    printFigure("Frame step, engine, median of 10", "<= 50 ms", steps.median(), 50, steps.failures);
    printFigure("Frame step, engine, worst of 10", "<= 50 ms", steps.worst(), 50, steps.failures);
    engine.stop();
    return 0;
}
