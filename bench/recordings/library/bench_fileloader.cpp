// Folder scan with full headers (the library's local list) over a tree of small
// recordings, beside a plain directory walk that opens each file and reads its first
// 64 KiB, in the same run over the same tree.
//
//   bench_fileloader [--count=<n>] [--folder=<tree>] [benchmark options]
//
// Without --folder a tree of n recordings (5,000 by default) is written with the test
// writer into a temporary folder first (ffmpeg is needed for that), 50 per folder
// below per-day and per-hour folders as a recorder lays them out.

#include "FileLoader.h"
#include "NvrWriter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <map>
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

void plainWalk(benchmark::State& state)
{
    std::vector<char> buffer(64 * 1024);
    int files = 0;
    for (auto _ : state) {
        files = 0;
        qint64 bytes = 0;
        QDirIterator it(g_folder, QStringList{QStringLiteral("*.nvr")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
                continue;
            bytes += file.read(buffer.data(), qint64(buffer.size()));
            ++files;
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["recordings"] = files;
    state.counters["recordings_per_second"] =
        benchmark::Counter(double(files) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void folderScanWithHeaders(benchmark::State& state)
{
    FileLoader loader;
    QList<QObject*> list;
    QEventLoop loop;
    QObject::connect(&loader, &FileLoader::filesLoaded, &loop, [&](const QString&, const QList<QObject*>& files) {
        list = files;
        loop.quit();
    });
    const QUrl url = QUrl::fromLocalFile(g_folder);
    int files = 0;
    for (auto _ : state) {
        loader.loadFilesAsync(url);
        loop.exec();
        files = list.size();
        state.PauseTiming();
        qDeleteAll(list);
        list.clear();
        state.ResumeTiming();
    }
    if (files != g_count)
        state.SkipWithError("the scan missed recordings");
    state.counters["recordings"] = files;
    state.counters["recordings_per_second"] =
        benchmark::Counter(double(files) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Keeps the wall time per iteration of each benchmark for the summary line.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                m_seconds[run.run_name.function_name] = run.real_accumulated_time / double(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double seconds(const std::string& name) const
    {
        const auto it = m_seconds.find(name);
        return it == m_seconds.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> m_seconds;
};

} // namespace

BENCHMARK(plainWalk)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(folderScanWithHeaders)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int count = 5000;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (strncmp(argv[i], "--count=", 8) == 0)
            count = atoi(argv[i] + 8);
        else if (strncmp(argv[i], "--folder=", 9) == 0)
            g_folder = QString::fromLocal8Bit(argv[i] + 9);
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());

    QTemporaryDir dir;
    if (g_folder.isEmpty()) {
        if (!dir.isValid() || count <= 0 || !writeTree(dir.path(), count))
            return 1;
        g_folder = dir.path();
    }
    g_count = FileLoader::recordingPaths(g_folder).size();

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double plain = reporter.seconds("plainWalk");
    const double scan = reporter.seconds("folderScanWithHeaders");
    if (plain > 0.0 && scan > 0.0) {
        printf("\n%d recordings: plain walk %.1f ms (%.0f/s), folder scan with headers %.1f ms (%.0f/s), "
               "%.2fx the plain walk (goal at most 1.5x)\n",
               g_count, plain * 1e3, g_count / plain, scan * 1e3, g_count / scan, scan / plain);
    }
    benchmark::Shutdown();
    return 0;
}
