// Throughput of the record-stream reader on a 4-channel recording of at least 200 MB:
// header-only scan (seek, step back, frame rates) and full-frame read, each beside a
// plain sequential read of the same file in the same run.
//
//   bench_recordreader [--recording=<file.nvr>] [--size-mb=<n>] [benchmark options]
//
// Without --recording a recording is written with the test writer into a temporary
// folder first (ffmpeg is needed for that).

#include "NvrFrames.h"
#include "NvrPlaybackFile.h"
#include "NvrWriter.h"
#include "Qarn4FileParser.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <map>
#include <cstring>
#include <memory>
#include <vector>

namespace {

QString g_path;
qint64 g_size = 0;

NvrRecordingPlan planFor(double seconds)
{
    NvrRecordingPlan plan;
    for (int c = 0; c < 4; ++c) {
        NvrRecordingPlan::Channel channel;
        channel.channel = c;
        channel.size = QSize(1280, 720);
        channel.fps = 25;
        channel.sourceFrames = 100; // four GOPs, repeated for the duration
        channel.audio = NvrRecordingPlan::AudioCodec::MuLaw;
        plan.channels.append(channel);
    }
    plan.duration = seconds;
    return plan;
}

bool writeRecording(const QString& dir, qint64 minimumBytes)
{
    // Measure a short piece, then write as many seconds as the size needs.
    NvrWriter probe(planFor(8.0));
    if (!probe.build()) {
        fprintf(stderr, "writer failed: %s\n", qPrintable(probe.error()));
        return false;
    }
    const double perSecond = double(probe.bytes().size() - NvrWriter::HeaderAreaSize) / 8.0;
    const double seconds = std::ceil(double(minimumBytes) / perSecond * 1.05);
    NvrWriter writer(planFor(seconds));
    g_path = writer.writeInto(dir);
    if (g_path.isEmpty()) {
        fprintf(stderr, "writer failed: %s\n", qPrintable(writer.error()));
        return false;
    }
    g_size = QFileInfo(g_path).size();
    fprintf(stderr, "recording: %s, %.1f MB, %.0f s of 4 channels 1280x720 at 25 fps with mu-law audio\n",
            qPrintable(QFileInfo(g_path).fileName()), g_size / 1e6, seconds);
    return true;
}

void plainSequentialRead(benchmark::State& state)
{
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        QFile file(g_path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            state.SkipWithError("cannot open the recording");
            return;
        }
        qint64 total = 0;
        qint64 got = 0;
        while ((got = file.read(buffer.data(), qint64(buffer.size()))) > 0)
            total += got;
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * g_size);
}

void scan(benchmark::State& state, ParseFrameTypes flags)
{
    qint64 frames = 0;
    for (auto _ : state) {
        NvrPlaybackFile file(g_path, NvrPlaybackFile::Local);
        Qarn4FileParser parser(&file);
        frames = 0;
        while (NvrGenericFrame* frame = parser.getNextFrame(flags)) {
            ++frames;
            delete frame;
        }
        benchmark::DoNotOptimize(frames);
    }
    state.counters["frames"] = double(frames);
    state.SetBytesProcessed(state.iterations() * g_size);
}

void headerOnlyScan(benchmark::State& state)
{
    scan(state, ParseFrameType::HeaderOnly);
}

void fullFrameRead(benchmark::State& state)
{
    scan(state, ParseFrameType::Video | ParseFrameType::Audio | ParseFrameType::Metadata);
}

// Keeps the figures of the run for the summary line.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end() && run.run_type == Run::RT_Iteration)
                m_rates[run.run_name.function_name] = double(it->second);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double rate(const std::string& name) const
    {
        const auto it = m_rates.find(name);
        return it == m_rates.end() ? 0.0 : it->second / 1e6;
    }

private:
    std::map<std::string, double> m_rates;
};

} // namespace

BENCHMARK(plainSequentialRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(headerOnlyScan)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(fullFrameRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qint64 sizeMb = 200;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (strncmp(argv[i], "--recording=", 12) == 0)
            g_path = QString::fromLocal8Bit(argv[i] + 12);
        else if (strncmp(argv[i], "--size-mb=", 10) == 0)
            sizeMb = atoll(argv[i] + 10);
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());

    QTemporaryDir dir;
    if (g_path.isEmpty()) {
        if (!dir.isValid() || !writeRecording(dir.path(), sizeMb * 1000 * 1000))
            return 1;
    } else {
        g_size = QFileInfo(g_path).size();
        if (g_size <= NvrWriter::HeaderAreaSize) {
            fprintf(stderr, "not a recording: %s\n", qPrintable(g_path));
            return 1;
        }
    }

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double plain = reporter.rate("plainSequentialRead");
    const double header = reporter.rate("headerOnlyScan");
    const double full = reporter.rate("fullFrameRead");
    if (plain > 0.0) {
        printf("\nfile %.1f MB: plain read %.0f MB/s, header-only scan %.0f MB/s (%.0f%% of plain, goal 50%%), "
               "full-frame read %.0f MB/s (%.0f%% of plain)\n",
               g_size / 1e6, plain, header, 100.0 * header / plain, full, 100.0 * full / plain);
    }
    benchmark::Shutdown();
    return 0;
}
