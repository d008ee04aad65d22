// Folder scan with full headers (the library's local list) over a tree of small
// recordings, beside a plain directory walk that opens each file and reads its first
// 64 KiB, measured in turns within one run over the same tree. The tree is read warm
// for both sides: one untimed pass of each comes first, and the order of the two
// alternates from round to round. The figure is the median of the rounds' ratios.
//
//   bench_fileloader [--count=<n>] [--folder=<tree>] [--keep=<folder>] [--rounds=<n>]
//                    [benchmark options]
//
// Without --folder a tree of n recordings (5,000 by default) is written with the test
// writer first (ffmpeg is needed for that), into --keep's folder when given (and left
// there), else into a temporary folder: 50 per folder below per-day folders as a
// recorder lays them out. Google Benchmark runs of both sides follow when a
// --benchmark_ option is given.

#include "FileLoader.h"
#include "NvrWriter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

QString g_folder;
int g_count = 0;

bool writeTree(const QString& root, int count)
{
    NvrRecordingPlan plan;
    NvrRecordingPlan::Channel channel;
    channel.size = QSize(160, 96);
    channel.fps = 10;
    plan.channels = {channel};
    plan.duration = 1.0;
    NvrWriter writer(plan);
    if (!writer.build()) {
        fprintf(stderr, "writer failed: %s\n", qPrintable(writer.error()));
        return false;
    }
    // Every recording gets a header area of its own name; the record stream is shared.
    const QByteArray records = writer.bytes().mid(int(NvrWriter::HeaderAreaSize));
    const QDateTime first = QDateTime(QDate(2019, 3, 5), QTime(6, 0, 0), Qt::LocalTime);
    for (int i = 0; i < count; ++i) {
        NvrFileName name = writer.name();
        name.start = first.addSecs(qint64(i) * 60);
        name.end = name.start.addSecs(59);
        name.channels = QString::number(i % 4 + 1);
        const QString file = name.toString();
        const QString folder = QStringLiteral("%1/%2/%3")
                                   .arg(root, name.start.toString(QStringLiteral("yyyyMMdd")),
                                        QStringLiteral("%1").arg(i / 50, 3, 10, QLatin1Char('0')));
        if (!QDir().mkpath(folder))
            return false;
        QFile out(folder + QLatin1Char('/') + file);
        const QByteArray header = NvrWriter::headerArea(plan.header, file);
        if (!out.open(QIODevice::WriteOnly) || out.write(header) != header.size()
            || out.write(records) != records.size())
            return false;
    }
    fprintf(stderr, "tree: %d recordings of %.1f KiB in %d folders\n", count,
            (NvrWriter::HeaderAreaSize + records.size()) / 1024.0, (count + 49) / 50);
    return true;
}

// One plain walk: every recording opened and its first 64 KiB read.
int plainWalkPass()
{
    // Page-aligned: the kernel copies slowly into a buffer lying just past a page
    // boundary on some processors, which would make this side look slower than it is.
    static const std::unique_ptr<char, decltype(&std::free)> buffer(
        static_cast<char*>(std::aligned_alloc(4096, 64 * 1024)), &std::free);
    int files = 0;
    qint64 bytes = 0;
    QDirIterator it(g_folder, QStringList{QStringLiteral("*.nvr")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            continue;
        bytes += file.read(buffer.get(), 64 * 1024);
        ++files;
    }
    benchmark::DoNotOptimize(bytes);
    return files;
}

// One folder scan with headers, until the list arrives; the list is destroyed untimed.
class FolderScan
{
public:
    FolderScan()
    {
        QObject::connect(&m_loader, &FileLoader::filesLoaded, &m_loop,
                         [this](const QString&, const QList<QObject*>& files) {
                             m_list = files;
                             m_loop.quit();
                         });
    }
    double run(int* files)
    {
        QElapsedTimer timer;
        timer.start();
        m_loader.loadFilesAsync(QUrl::fromLocalFile(g_folder));
        m_loop.exec();
        const double seconds = double(timer.nsecsElapsed()) * 1e-9;
        *files = m_list.size();
        qDeleteAll(m_list);
        m_list.clear();
        return seconds;
    }

private:
    FileLoader m_loader;
    QEventLoop m_loop;
    QList<QObject*> m_list;
};

double timedWalk(int* files)
{
    QElapsedTimer timer;
    timer.start();
    *files = plainWalkPass();
    return double(timer.nsecsElapsed()) * 1e-9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0.0 : (n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
}

// The scan's time over the walk's, one ratio per round, in alternating order after
// an untimed pass of each; -1 when a pass missed recordings.
double sideBySide(int rounds, double* walkMs, double* scanMs)
{
    FolderScan scan;
    int files = 0;
    timedWalk(&files);
    scan.run(&files);
    std::vector<double> ratios;
    std::vector<double> walks;
    std::vector<double> scans;
    for (int round = 0; round < rounds; ++round) {
        int walked = 0;
        int scanned = 0;
        double walk = 0.0;
        double scanTime = 0.0;
        if (round % 2 == 0) {
            walk = timedWalk(&walked);
            scanTime = scan.run(&scanned);
        } else {
            scanTime = scan.run(&scanned);
            walk = timedWalk(&walked);
        }
        if (walked != g_count || scanned != g_count || walk <= 0.0)
            return -1.0;
        ratios.push_back(scanTime / walk);
        walks.push_back(walk);
        scans.push_back(scanTime);
    }
    *walkMs = median(walks) * 1e3;
    *scanMs = median(scans) * 1e3;
    return median(ratios);
}

void plainWalk(benchmark::State& state)
{
    int files = 0;
    for (auto _ : state)
        files = plainWalkPass();
    state.counters["recordings"] = files;
}

void folderScanWithHeaders(benchmark::State& state)
{
    FolderScan scan;
    int files = 0;
    for (auto _ : state) {
        const double seconds = scan.run(&files);
        state.SetIterationTime(seconds);
    }
    if (files != g_count)
        state.SkipWithError("the scan missed recordings");
    state.counters["recordings"] = files;
}

} // namespace

BENCHMARK(plainWalk)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(folderScanWithHeaders)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int count = 5000;
    int rounds = 15;
    bool google = false;
    QString keep;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (strncmp(argv[i], "--count=", 8) == 0)
            count = atoi(argv[i] + 8);
        else if (strncmp(argv[i], "--folder=", 9) == 0)
            g_folder = QString::fromLocal8Bit(argv[i] + 9);
        else if (strncmp(argv[i], "--keep=", 7) == 0)
            keep = QString::fromLocal8Bit(argv[i] + 7);
        else if (strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, atoi(argv[i] + 9));
        else {
            google = google || strncmp(argv[i], "--benchmark_", 12) == 0;
            rest.push_back(argv[i]);
        }
    }
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());

    QTemporaryDir dir;
    if (g_folder.isEmpty()) {
        const QString into = keep.isEmpty() ? dir.path() : keep;
        if ((keep.isEmpty() && !dir.isValid()) || count <= 0 || !QDir().mkpath(into) || !writeTree(into, count))
            return 1;
        g_folder = into;
    }
    g_count = FileLoader::recordingPaths(g_folder).size();

    double walkMs = 0.0;
    double scanMs = 0.0;
    const double ratio = sideBySide(rounds, &walkMs, &scanMs);
    if (ratio < 0.0) {
        fprintf(stderr, "a pass missed recordings\n");
        return 1;
    }
    fprintf(stderr, "%d recordings, median of %d rounds: plain walk %.1f ms, folder scan with headers %.1f ms\n",
            g_count, rounds, walkMs, scanMs);
    printf("FIGURE|Folder scan of %d recordings|<= 1.2x 64 KiB walk|%.2fx|%s\n", g_count, ratio,
           ratio <= 1.2 ? "yes" : "no");
    fflush(stdout);
    if (google)
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
