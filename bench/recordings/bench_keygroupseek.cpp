// What the reader's seek costs when the recording is not in the page cache: the
// positioning a seek of the playback engine runs (Qarn4FileParser::seekToKeyGroup),
// timed for targets spread over a 4-channel 1280x720 recording, each after the
// recording's cached pages were dropped (posix_fadvise, for that file only), and once
// more with the file cached. The bytes are those the reader asked the kernel for.
//
//   bench_keygroupseek [--recording=<file.nvr>] [--seconds=<n>] [--seeks=<n>]
//
// Without --recording a recording of --seconds (300) is written with the test writer
// into a temporary folder (ffmpeg is needed for that).

#include "NvrPlaybackFile.h"
#include "NvrWriter.h"
#include "Qarn4FileParser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

NvrRecordingPlan planFor(double seconds)
{
    NvrRecordingPlan plan;
    for (int c = 0; c < 4; ++c) {
        NvrRecordingPlan::Channel channel;
        channel.channel = c;
        channel.size = QSize(1280, 720);
        channel.fps = 25;
        channel.gop = 25;
        channel.sourceFrames = 100;
        plan.channels.append(channel);
    }
    plan.duration = seconds;
    return plan;
}

// Bytes this process has asked the kernel to read so far.
qint64 bytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return 0;
}

bool dropCached(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    const bool ok = posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    ::close(fd);
    return ok;
}

struct Figures {
    std::vector<double> ms;
    std::vector<double> kib;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

double worst(const std::vector<double>& values)
{
    return values.empty() ? -1 : *std::max_element(values.begin(), values.end());
}

Figures run(const QString& path, int seeks, bool cold)
{
    Figures figures;
    NvrPlaybackFile file(path, NvrPlaybackFile::Local);
    Qarn4FileParser parser(&file);
    // As the playback engine does when it opens a recording.
    parser.calculateFps();
    for (int i = 0; i < seeks; ++i) {
        // Spread over the recording, never the same place twice.
        const float position = float((i * 0.618034) - int(i * 0.618034)) * 0.98f + 0.01f;
        if (cold && !dropCached(path))
            std::fprintf(stderr, "the cached pages of %s could not be dropped\n", qPrintable(path));
        const qint64 before = bytesRead();
        QElapsedTimer timer;
        timer.start();
        const qulonglong pts = parser.seekToKeyGroup(position);
        figures.ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        figures.kib.push_back(double(bytesRead() - before) / 1024);
        if (pts == 0)
            std::fprintf(stderr, "the seek to %.3f found no key frame\n", double(position));
    }
    return figures;
}

void printFigure(const QString& figure, const QString& measured)
{
    std::printf("FIGURE|%s|-|%s|-\n", qPrintable(figure), qPrintable(measured));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString path;
    double seconds = 300;
    int seeks = 20;
    for (const QString& arg : app.arguments().mid(1)) {
        if (arg.startsWith(QLatin1String("--recording=")))
            path = arg.mid(12);
        else if (arg.startsWith(QLatin1String("--seconds=")))
            seconds = std::max(10.0, arg.mid(10).toDouble());
        else if (arg.startsWith(QLatin1String("--seeks=")))
            seeks = std::max(1, arg.mid(8).toInt());
        else {
            std::fprintf(stderr, "usage: bench_keygroupseek [--recording=<file.nvr>] [--seconds=<n>] [--seeks=<n>]\n");
            return 2;
        }
    }
    QTemporaryDir folder;
    if (path.isEmpty()) {
        NvrWriter writer(planFor(seconds));
        path = writer.writeInto(folder.path());
        if (path.isEmpty()) {
            std::fprintf(stderr, "the writer failed: %s\n", qPrintable(writer.error()));
            return 1;
        }
    }
    std::printf("recording %s, %.0f MB, %d seeks\n", qPrintable(QFileInfo(path).fileName()),
                QFileInfo(path).size() / 1e6, seeks);

    const Figures cold = run(path, seeks, true);
    const Figures warm = run(path, seeks, false);
    for (size_t i = 0; i < cold.ms.size(); ++i)
        std::printf("seek %2zu: cold %6.1f ms, %6.0f KiB; warm %5.1f ms, %6.0f KiB\n", i + 1, cold.ms[i], cold.kib[i],
                    warm.ms[i], warm.kib[i]);
    const QString of = QStringLiteral(", %1 seeks").arg(seeks);
    auto ms = [](double v) { return QStringLiteral("%1 ms").arg(v, 0, 'f', 1); };
    printFigure(QStringLiteral("Reader seek on a cold cache, median") + of, ms(median(cold.ms)));
    printFigure(QStringLiteral("Reader seek on a cold cache, worst") + of, ms(worst(cold.ms)));
    printFigure(QStringLiteral("Reader seek, cached, median") + of, ms(median(warm.ms)));
    printFigure(QStringLiteral("Bytes read per reader seek, median") + of,
                QStringLiteral("%1 KiB").arg(median(cold.kib), 0, 'f', 0));
    return 0;
}
