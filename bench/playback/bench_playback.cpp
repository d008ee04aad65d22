// Playback cost of 4-channel 25 fps recordings with mu-law audio on every channel, at
// 640x360 and at 1280x720: the engine plays each to the end at rate 1 and at rate 3
// (headless, video decoded into the engine's picture buffers, audio to ALSA's null
// device), beside ffmpeg decoding the same four H.264 streams to null, each run in a
// process of its own so that its CPU time and peak memory are its own.
//
//   bench_playback [--seconds=<n>] [--recording=<file.nvr>]
//
// Without --recording a recording of each size is written with the test writer into a
// temporary folder first (ffmpeg is needed for that, and for the comparison runs). With
// --recording only that file is measured. Besides the table, every figure is printed
// as one line "FIGURE|<figure>|<goal>|<measured>|<holds yes/no>".

#include "FrameManager.h"
#include "NvrFrames.h"
#include "NvrPlaybackFile.h"
#include "NvrWriter.h"
#include "Qarn4FileParser.h"
#include "Qarn4FrameManager.h"
#include "Qarn4FrameSource.h"
#include "QmlMediaI420Frame.h"
#include "QmlMediaVideoSurface.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace {

// Measures playback cost by starting its own executable again for each run, so that one program is
// both the parent that prints the tables and the child that is measured. The parent writes or
// takes a recording, splits it into raw H.264 streams, then runs an ffmpeg child followed by one
// engine child per rate. A child reports through a line of key=value pairs on standard output,
// which the parent parses into a map and turns into ratios against ffmpeg. The ffmpeg run has to
// come first, because both playback rates are judged against its CPU time.
struct Usage {
    double cpuSeconds = 0;
    long maxRssKb = 0;
};

// Sums user and system time, with the microseconds scaled to seconds: 2 s and 500000 us of user
// time plus 250000 us of system time give 2.75. Linux reports ru_maxrss in KB, and for
// RUSAGE_CHILDREN it is the peak of the largest child, not a sum.
Usage usage(int who)
{
    rusage ru{};
    getrusage(who, &ru);
    Usage u;
    u.cpuSeconds = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    u.maxRssKb = ru.ru_maxrss;
    return u;
}

// The second field of statm is the resident size in pages, so it is scaled by the page size in KB:
// 25600 pages of 4096 bytes give 102400. The result is 0 when the file cannot be read.
long currentRssKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// The first matching argument wins, and "--rate=3" yields "3" for the name "rate". An option given
// with nothing after the equals sign returns an empty string, not the fallback.
QString option(const QStringList& args, const QString& name, const QString& fallback = QString())
{
    const QString prefix = QStringLiteral("--%1=").arg(name);
    for (const QString& arg : args) {
        if (arg.startsWith(prefix))
            return arg.mid(prefix.size());
    }
    return fallback;
}

// Passes each picture on to the base class before counting it, so the run keeps the cost of the
// normal presenting path.
class CountingSurface : public QmlMediaVideoSurface
{
public:
    int pictures = 0;
    void presentFrame(const QSharedPointer<const QmlMediaI420Frame>& frame) override
    {
        QmlMediaVideoSurface::presentFrame(frame);
        ++pictures;
    }
};

// Child: plays the recording to its end at the given rate and prints its figures.
int playChild(const QString& path, double rate)
{
    // The order of these three matters at the end of the function: the surfaces are destroyed
    // first, then the engine, and last the file the engine was given a pointer to.
    NvrPlaybackFile file(path, NvrPlaybackFile::Local);
    Qarn4FrameManager engine(&file);
    CountingSurface surfaces[Qarn4FrameManager::channelCount];
    for (int c = 0; c < Qarn4FrameManager::channelCount; ++c)
        surfaces[c].setSource(engine.getVlcPlayer(c));
    engine.setAudioChannel(0);
    engine.setRate(rate);

    int maxQueue = 0;
    QList<long> rssSamples;
    QTimer sampler;
    sampler.setInterval(100);
    // Polled ten times a second from the event loop, so a queue that peaks between two polls is
    // missed and the result is the longest queue seen. The cast relies on the engine's video
    // sources being Qarn4FrameSource objects.
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        for (int c = 0; c < Qarn4FrameManager::channelCount; ++c)
            maxQueue = std::max(maxQueue, static_cast<Qarn4FrameSource*>(engine.videoSource(c))->queueLength());
    });
    QTimer quarter;
    QObject::connect(&quarter, &QTimer::timeout, [&] { rssSamples << currentRssKb(); });
    QObject::connect(&engine, &FrameManager::onFileFinished, qApp, &QCoreApplication::quit);

    // Both baselines are taken after the engine is built and before play(). The CPU figure is a
    // difference and leaves out start-up, while the peak memory covers the whole life of the
    // process.
    const long rssBefore = currentRssKb();
    const Usage start = usage(RUSAGE_SELF);
    QElapsedTimer wall;
    wall.start();
    sampler.start();
    quarter.start(1000);
    engine.play();
    // Upper limit for the run, in case the finished signal does not come. The parent waits for its
    // child without a limit, so this is what ends such a run.
    QTimer::singleShot(10 * 60 * 1000, qApp, &QCoreApplication::quit);
    qApp->exec();
    const Usage end = usage(RUSAGE_SELF);
    int pictures = 0;
    for (const CountingSurface& surface : surfaces)
        pictures += surface.pictures;
    // About four samples over the run, and the last one.
    QStringList rss;
    // With 60 samples the stride is 15 and the loop takes samples 0, 15, 30 and 45. With fewer
    // than eight samples the stride is 1 and all of them are kept.
    const int stride = std::max(1, int(rssSamples.size() / 4));
    for (int i = 0; i < rssSamples.size(); i += stride)
        rss << QString::number(rssSamples.at(i) / 1024);
    // Adds the last sample only when the loop did not already land on it: for 60 samples, 59 % 15
    // is 14, so it is added.
    if (!rssSamples.isEmpty() && (rssSamples.size() - 1) % stride != 0)
        rss << QString::number(rssSamples.last() / 1024);
    // The parent looks these keys up by name, so a renamed key must be changed there too. Pairs
    // are split at spaces, which is why the memory samples are joined with commas.
    printf("cpu=%.3f maxrss=%ld wall=%.3f pictures=%d maxqueue=%d rssbefore=%ld rss=%s\n",
           end.cpuSeconds - start.cpuSeconds, end.maxRssKb, wall.elapsed() / 1000.0, pictures, maxQueue,
           rssBefore, qPrintable(rss.join(',')));
    return 0;
}

// Child: ffmpeg decodes the four streams to null.
int ffmpegChild(const QStringList& streams, int fps)
{
    QStringList arguments{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin")};
    // ffmpeg applies options to the input that follows them, so they are repeated before every -i.
    // A raw H.264 stream has no container to name its format or frame rate.
    for (const QString& stream : streams)
        arguments << QStringLiteral("-f") << QStringLiteral("h264") << QStringLiteral("-r") << QString::number(fps)
                  << QStringLiteral("-i") << stream;
    // Without explicit maps ffmpeg would pick a single video stream for the output and leave the
    // other inputs undecoded.
    for (int i = 0; i < streams.size(); ++i)
        arguments << QStringLiteral("-map") << QStringLiteral("%1:v").arg(i);
    arguments << QStringLiteral("-f") << QStringLiteral("null") << QStringLiteral("-");
    QElapsedTimer wall;
    wall.start();
    // execute() returns only when ffmpeg has ended. RUSAGE_CHILDREN counts children that have been
    // waited for, so the usage must be read after this call.
    const int code = QProcess::execute(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")), arguments);
    const Usage children = usage(RUSAGE_CHILDREN);
    printf("cpu=%.3f maxrss=%ld wall=%.3f exit=%d\n", children.cpuSeconds, children.maxRssKb,
           wall.elapsed() / 1000.0, code);
    return code == 0 ? 0 : 1;
}

// Runs this executable with the given arguments and collects its pairs. A child that printed
// nothing gives an empty map, whose missing values the caller reads as empty strings or 0.
QMap<QString, QString> runChild(const QStringList& arguments, const QString& home)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HOME leads the child to the .asoundrc written by main(). The XDG variables are set as well,
    // because inherited ones would take precedence over HOME.
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    child.setProcessEnvironment(env);
    // Errors go straight to the terminal, which leaves only the figures in the captured standard
    // output.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    child.waitForFinished(-1);
    QMap<QString, QString> figures;
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    for (const QByteArray& line : lines) {
        for (const QByteArray& pair : line.split(' ')) {
            // Splits at the first equals sign, so "cpu=1.250" becomes the key cpu with the value
            // 1.250. Tokens without a key, such as the empty one after the final newline, are
            // dropped.
            const int eq = pair.indexOf('=');
            if (eq > 0)
                figures.insert(QString::fromUtf8(pair.left(eq)), QString::fromUtf8(pair.mid(eq + 1)));
        }
    }
    return figures;
}

bool writeRecording(const QString& dir, const QSize& size, double seconds, QString* path)
{
    NvrRecordingPlan plan;
    for (int c = 0; c < 4; ++c) {
        NvrRecordingPlan::Channel channel;
        channel.channel = c;
        channel.size = size;
        channel.fps = 25;
        channel.sourceFrames = 250; // ten GOPs, repeated for the duration
        channel.audio = NvrRecordingPlan::AudioCodec::MuLaw;
        plan.channels.append(channel);
    }
    plan.duration = seconds;
    NvrWriter writer(plan);
    QDir(dir).mkpath(QStringLiteral("."));
    *path = writer.writeInto(dir);
    if (path->isEmpty())
        fprintf(stderr, "writer failed: %s\n", qPrintable(writer.error()));
    return !path->isEmpty();
}

// Writes each channel's video frames one after another into a file of its own, and appends the
// four file names in channel order to the caller's list.
bool extractStreams(const QString& path, const QString& dir, QStringList* streams)
{
    NvrPlaybackFile file(path, NvrPlaybackFile::Local);
    Qarn4FileParser parser(&file);
    // QFile cannot be copied, so the list holds shared pointers. They close and flush the files on
    // return, before ffmpeg reads them.
    QList<std::shared_ptr<QFile>> outputs;
    for (int c = 0; c < 4; ++c) {
        QDir(dir).mkpath(QStringLiteral("."));
        const QString name = QDir(dir).filePath(QStringLiteral("channel%1.h264").arg(c));
        auto output = std::make_shared<QFile>(name);
        if (!output->open(QIODevice::WriteOnly))
            return false;
        outputs << output;
        *streams << name;
    }
    // The parser hands over ownership of each frame, and a null pointer ends the loop.
    while (NvrGenericFrame* frame = parser.getNextFrame(ParseFrameType::Video)) {
        // The channel number comes from the recording and is used as an index, so frames outside 0
        // to 3 are skipped.
        if (frame->channel >= 0 && frame->channel < 4)
            outputs[frame->channel]->write(frame->data);
        delete frame;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Headless: the pictures are decoded and handed to surfaces that are never drawn.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The child modes branch off before anything is set up, so a child does not write recordings
    // or start children itself.
    const QString child = option(args, QStringLiteral("child"));
    if (child == QLatin1String("play"))
        return playChild(option(args, QStringLiteral("recording")), option(args, QStringLiteral("rate"), "1").toDouble());
    if (child == QLatin1String("ffmpeg"))
        return ffmpegChild(option(args, QStringLiteral("streams")).split(','), 25);

    // Length of the recordings to write, and also the divisor of the CPU per second of video
    // column, even for a file given with --recording.
    const double seconds = option(args, QStringLiteral("seconds"), QStringLiteral("60")).toDouble();
    QTemporaryDir dir;

    // No sound card is assumed: ALSA's default device is its null device for the runs.
    const QString home = dir.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    QFile asoundrc(QDir(home).filePath(QStringLiteral(".asoundrc")));
    // The exclamation mark makes ALSA replace its existing default definition instead of merging
    // with it.
    if (asoundrc.open(QIODevice::WriteOnly))
        asoundrc.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n");
    asoundrc.close();

    struct Case {
        QString label;
        QString path;
    };
    QList<Case> cases;
    const QString given = option(args, QStringLiteral("recording"));
    if (!given.isEmpty()) {
        cases.append({QFileInfo(given).fileName(), given});
    } else {
        for (const QSize& size : {QSize(640, 360), QSize(1280, 720)}) {
            const QString label = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
            QString path;
            if (!writeRecording(dir.filePath(label), size, seconds, &path))
                return 1;
            cases.append({label, path});
        }
    }

    // Highest accepted ratio of engine to ffmpeg CPU time: with 10 s for ffmpeg, the engine may
    // use up to 15 s.
    constexpr double cpuGoal = 1.5;
    constexpr double memoryGoalPercent = 10.0;
    QStringList figures;
    for (const Case& each : cases) {
        QStringList streams;
        // Done in the parent, so the cost of splitting the file is in neither child's figures.
        if (!extractStreams(each.path, dir.filePath(each.label + QStringLiteral("-streams")), &streams))
            return 1;
        printf("\nrecording %s: %s, %.0f s of video, 4 channels at 25 fps, H.264, mu-law audio, %lld bytes\n",
               qPrintable(each.label), qPrintable(QFileInfo(each.path).fileName()), seconds,
               QFileInfo(each.path).size());
        printf("%-28s %10s %14s %14s %10s %9s %10s\n", "run", "wall s", "CPU s", "CPU s/s video", "peak MB",
               "pictures", "max queue");
        const QMap<QString, QString> ffmpeg = runChild({QStringLiteral("--child=ffmpeg"),
                                                        QStringLiteral("--streams=") + streams.join(',')}, home);
        const double ffmpegCpu = ffmpeg.value(QStringLiteral("cpu")).toDouble();
        printf("%-28s %10s %14.2f %14.3f %10.1f %9s %10s\n", "ffmpeg decode to null",
               qPrintable(ffmpeg.value("wall")), ffmpegCpu, ffmpegCpu / seconds,
               ffmpeg.value("maxrss").toDouble() / 1024, "-", "-");
        for (double rate : {1.0, 3.0}) {
            const QMap<QString, QString> run = runChild({QStringLiteral("--child=play"),
                                                         QStringLiteral("--recording=") + each.path,
                                                         QStringLiteral("--rate=%1").arg(rate)}, home);
            const double cpu = run.value(QStringLiteral("cpu")).toDouble();
            // Stays 0 when there is no ffmpeg time to compare with, and the figure below then
            // reads "no", as it requires a ratio above 0.
            const double ratio = ffmpegCpu > 0 ? cpu / ffmpegCpu : 0.0;
            printf("%-28s %10s %14.2f %14.3f %10.1f %9s %10s   (%.2fx ffmpeg; RSS MB at start %ld, through the run %s)\n",
                   qPrintable(QStringLiteral("engine playback, rate %1").arg(rate)), qPrintable(run.value("wall")), cpu,
                   cpu / seconds, run.value("maxrss").toDouble() / 1024, qPrintable(run.value("pictures")),
                   qPrintable(run.value("maxqueue")), ratio, run.value("rssbefore").toLong() / 1024,
                   qPrintable(run.value("rss")));

            const QString name = QStringLiteral("%1 rate %2").arg(each.label).arg(rate);
            figures << QStringLiteral("FIGURE|Playback CPU %1|<= %2x ffmpeg decode|%3x|%4")
                           .arg(name).arg(cpuGoal, 0, 'f', 1).arg(ratio, 0, 'f', 2)
                           .arg(ratio > 0 && ratio <= cpuGoal ? "yes" : "no");
            // Memory over the file's length: from the first quarter of the run (queues and
            // picture pools filled) to its end.
            const QStringList samples = run.value(QStringLiteral("rss")).split(',', Qt::SkipEmptyParts);
            double growth = -1;
            if (samples.size() >= 2) {
                // The second sample skips the start of the run, when memory is still filling up;
                // with only two samples the first has to serve. Going from 200 MB to 210 MB gives
                // a growth of 5.0 percent.
                const double early = samples.at(samples.size() > 2 ? 1 : 0).toDouble();
                const double late = samples.last().toDouble();
                growth = early > 0 ? (late - early) * 100.0 / early : -1;
            }
            figures << QStringLiteral("FIGURE|Playback memory growth %1|<= %2% RSS growth after the first quarter|%3%|%4")
                           .arg(name).arg(memoryGoalPercent, 0, 'f', 0)
                           .arg(growth, 0, 'f', 1).arg(growth >= -memoryGoalPercent && growth <= memoryGoalPercent ? "yes" : "no");
        }
    }
    printf("\n");
    // Held back until all cases have run, so the figure lines stand together below the tables. A
    // missed goal shows only in its line and does not change the exit code.
    for (const QString& figure : qAsConst(figures))
        printf("%s\n", qPrintable(figure));
    return 0;
}
