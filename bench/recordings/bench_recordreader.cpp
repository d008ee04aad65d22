// Throughput of the record-stream reader on a 4-channel recording of at least 200 MB:
// a header-only scan beside a plain sequential read of the same file, measured in
// turns within one run. The file is read warm for both sides: one untimed pass of each
// comes first, and the order of the two alternates from round to round. The figure is
// the median of the rounds' ratios.
//
//   bench_recordreader [--recording=<file.nvr>] [--size-mb=<n>] [--rounds=<n>]
//                      [--keep=<folder>] [--full] [benchmark options]
//
// Without --recording a recording is written with the test writer first (ffmpeg is
// needed for that), into --keep's folder when given (and left there), else into a
// temporary folder. --full also times a full-frame read. Google Benchmark runs of the
// same cases follow when a --benchmark_ option is given.

#include "NvrFrames.h"
#include "NvrPlaybackFile.h"
#include "NvrWriter.h"
#include "NvrRecordScanner.h"
#include "Qarn4FileParser.h"
#include "RecordingDeviceFactory.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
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
            qPrintable(g_path), g_size / 1e6, seconds);
    return true;
}

// One pass of each side; the returned count keeps the work from being optimised away.
qint64 plainReadPass()
{
    // Page-aligned: the kernel copies slowly into a buffer lying just past a page
    // boundary on some processors, which would make this side look slower than it is.
    static const std::unique_ptr<char, decltype(&std::free)> buffer(
        static_cast<char*>(std::aligned_alloc(4096, 1 << 20)), &std::free);
    QFile file(g_path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return -1;
    qint64 total = 0;
    qint64 got = 0;
    while ((got = file.read(buffer.get(), 1 << 20)) > 0)
        total += got;
    return total;
}

qint64 scanPass(ParseFrameTypes flags)
{
    NvrPlaybackFile file(g_path, NvrPlaybackFile::Local);
    Qarn4FileParser parser(&file);
    qint64 frames = 0;
    while (NvrGenericFrame* frame = parser.getNextFrame(flags)) {
        ++frames;
        delete frame;
    }
    return frames;
}

// The header-only scan as seeking and the frame-rate estimate run it: heads only.
qint64 headScanPass()
{
    NvrPlaybackFile file(g_path, NvrPlaybackFile::Local);
    std::unique_ptr<QIODevice> device(RecordingDeviceFactory::open(file.getFileSource(), file.FilePath()));
    if (!device)
        return -1;
    qint64 heads = 0;
    NvrRecordScanner::RecordHead head;
    while (NvrRecordScanner::nextHead(device.get(), false, -1, &head))
        ++heads;
    return heads;
}

const ParseFrameTypes FullFrame = ParseFrameType::Video | ParseFrameType::Audio | ParseFrameType::Metadata;

template <typename Pass>
double seconds(Pass pass, qint64* result)
{
    QElapsedTimer timer;
    timer.start();
    *result = pass();
    return double(timer.nsecsElapsed()) * 1e-9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0.0 : (n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
}

// The scan's throughput as a share of the plain read's, one ratio per round; -1 when
// a pass did not read what the warm-up pass read.
double sideBySide(const std::function<qint64()>& scan, int rounds, qint64* records)
{
    qint64 bytes = 0;
    plainReadPass();
    *records = scan();
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        double plain = 0.0;
        double scanned = 0.0;
        qint64 count = 0;
        if (round % 2 == 0) {
            plain = seconds(plainReadPass, &bytes);
            scanned = seconds(scan, &count);
        } else {
            scanned = seconds(scan, &count);
            plain = seconds(plainReadPass, &bytes);
        }
        if (bytes != g_size || count != *records || count <= 0 || scanned <= 0.0)
            return -1.0;
        ratios.push_back(plain / scanned);
    }
    return median(ratios);
}

void plainSequentialRead(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(plainReadPass());
    state.SetBytesProcessed(state.iterations() * g_size);
}

void headerOnlyScan(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(scanPass(ParseFrameType::HeaderOnly));
    state.SetBytesProcessed(state.iterations() * g_size);
}

void fullFrameRead(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(scanPass(FullFrame));
    state.SetBytesProcessed(state.iterations() * g_size);
}

} // namespace

BENCHMARK(plainSequentialRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(headerOnlyScan)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(fullFrameRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qint64 sizeMb = 200;
    int rounds = 21;
    bool full = false;
    bool google = false;
    QString keep;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (strncmp(argv[i], "--recording=", 12) == 0)
            g_path = QString::fromLocal8Bit(argv[i] + 12);
        else if (strncmp(argv[i], "--size-mb=", 10) == 0)
            sizeMb = atoll(argv[i] + 10);
        else if (strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, atoi(argv[i] + 9));
        else if (strncmp(argv[i], "--keep=", 7) == 0)
            keep = QString::fromLocal8Bit(argv[i] + 7);
        else if (strcmp(argv[i], "--full") == 0)
            full = true;
        else {
            google = google || strncmp(argv[i], "--benchmark_", 12) == 0;
            rest.push_back(argv[i]);
        }
    }
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());

    QTemporaryDir dir;
    qint64 label = sizeMb; // the size asked for names the figure
    if (g_path.isEmpty()) {
        const QString into = keep.isEmpty() ? dir.path() : keep;
        if ((keep.isEmpty() && !dir.isValid()) || !QDir().mkpath(into) || !writeRecording(into, sizeMb * 1000 * 1000))
            return 1;
    } else {
        g_size = QFileInfo(g_path).size();
        label = (g_size + 500000) / 1000000;
        if (g_size <= NvrWriter::HeaderAreaSize) {
            fprintf(stderr, "not a recording: %s\n", qPrintable(g_path));
            return 1;
        }
    }

    qint64 records = 0;
    const double heads = sideBySide(headScanPass, rounds, &records);
    if (heads < 0.0) {
        fprintf(stderr, "a pass did not read the whole recording\n");
        return 1;
    }
    fprintf(stderr, "header-only scan: %lld video records, median of %d rounds %.1f%% of the plain read\n",
            static_cast<long long>(records), rounds, 100.0 * heads);
    const double frames = sideBySide([] { return scanPass(ParseFrameType::HeaderOnly); }, rounds, &records);
    fprintf(stderr, "header-only scan making a frame of each record: %.1f%% of the plain read\n", 100.0 * frames);
    printf("FIGURE|Header-only scan of a %lld MB recording|>= 80%% of sequential read|%.0f%%|%s\n",
           static_cast<long long>(label), 100.0 * heads, heads >= 0.80 ? "yes" : "no");
    if (full) {
        const double ratio = sideBySide([] { return scanPass(FullFrame); }, std::max(3, rounds / 4), &records);
        fprintf(stderr, "full-frame read: %lld records, %.1f%% of the plain read\n", static_cast<long long>(records),
                100.0 * ratio);
    }
    fflush(stdout);
    if (google)
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
