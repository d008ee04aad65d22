// The record reader reading every frame of a 4-channel recording of at least 200 MB
// from the test storage server (tevsim) on loopback through NetworkFileStream, beside
// the same read from the local file in the same run; and the time to open a server
// recording and read its header. The two full reads take turns, a few rounds each,
// and their medians are compared, so that a burst of load on a shared machine falls
// on both alike.
//
//   bench_remoterecording [--recording=<file.nvr>] [--size-mb=<n>] [benchmark options]
//
// Without --recording a recording is written with the test writer into a temporary
// folder first (ffmpeg is needed for that). tevsim serves the recording's folder.

#include "NetworkFileClient.h"
#include "NetworkFileStream.h"
#include "NvrFileHeader.h"
#include "NvrFrames.h"
#include "NvrPlaybackFile.h"
#include "NvrWriter.h"
#include "Qarn4FileParser.h"
#include "RecordingDeviceFactory.h"
#include "ServerRecordingCreator.h"
#include "TevLinkConfig.h"
#include "TevsimProcess.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace {

// The benchmark functions take only a State, so main passes them their input through these four
// globals and fills them before any benchmark runs.
QString g_localPath;
QString g_serverPath;
qint64 g_size = 0;
TevLinkConfig g_config;

// The probe and the real recording share this plan and differ only in duration, which is what lets
// a byte rate measured on one predict the size of the other.
NvrRecordingPlan planFor(double seconds)
{
    NvrRecordingPlan plan;
    for (int c = 0; c < 4; ++c) {
        NvrRecordingPlan::Channel channel;
        channel.channel = c;
        channel.size = QSize(1280, 720);
        channel.fps = 25;
        channel.sourceFrames = 100;
        channel.audio = NvrRecordingPlan::AudioCodec::MuLaw;
        plan.channels.append(channel);
    }
    plan.duration = seconds;
    return plan;
}

bool writeRecording(const QString& dir, qint64 minimumBytes)
{
    // An 8-second recording is built first to learn how many bytes a second of this plan takes.
    NvrWriter probe(planFor(8.0));
    if (!probe.build()) {
        fprintf(stderr, "writer failed: %s\n", qPrintable(probe.error()));
        return false;
    }
    // The header area is taken off because it does not grow with the duration.
    const double perSecond = double(probe.bytes().size() - NvrWriter::HeaderAreaSize) / 8.0;
    // Five percent is added and the result rounded up to whole seconds: for 200,000,000 bytes at
    // 4,000,000 per second, 50 * 1.05 = 52.5 becomes 53 seconds.
    const double seconds = std::ceil(double(minimumBytes) / perSecond * 1.05);
    NvrWriter writer(planFor(seconds));
    g_localPath = writer.writeInto(dir);
    if (g_localPath.isEmpty()) {
        fprintf(stderr, "writer failed: %s\n", qPrintable(writer.error()));
        return false;
    }
    return true;
}

// The size must be a multiple of four, since only whole 32-bit words are filled and the array
// starts uninitialized; main asks for 16 and 12.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// File and parser are created anew in each iteration, so the time covers opening as well as
// reading. The frame count restarts too and ends as the count of one pass.
void fullRead(benchmark::State& state, NvrPlaybackFile::FileSource source, const QString& path)
{
    qint64 frames = 0;
    for (auto _ : state) {
        NvrPlaybackFile file(path, source);
        Qarn4FileParser parser(&file);
        frames = 0;
        while (NvrGenericFrame* frame
               = parser.getNextFrame(ParseFrameType::Video | ParseFrameType::Audio | ParseFrameType::Metadata)) {
            ++frames;
            // Each frame belongs to the caller once returned.
            delete frame;
        }
        // The loop above ends on a null frame, which alone does not tell the end of the file from
        // a failed read.
        if (parser.hasReadError()) {
            state.SkipWithError("the read failed");
            return;
        }
        benchmark::DoNotOptimize(frames);
    }
    state.counters["frames"] = double(frames);
    // The whole file size counts for each pass; this yields the bytes_per_second counter that
    // SummaryReporter collects.
    state.SetBytesProcessed(state.iterations() * g_size);
}

void localFullRead(benchmark::State& state)
{
    fullRead(state, NvrPlaybackFile::Local, g_localPath);
}

void remoteFullRead(benchmark::State& state)
{
    // Opening with TEV relies on the creator that main registers once the server is running.
    fullRead(state, NvrPlaybackFile::TEV, g_serverPath);
}

// What the header column of a server file list costs: a new link, hello, open,
// length, one window, close.
void remoteHeaderOpen(benchmark::State& state)
{
    for (auto _ : state) {
        NvrPlaybackFile file(g_serverPath, NvrPlaybackFile::TEV);
        file.ParseFileHeader(false);
        // An open that failed early would otherwise count as a very fast one.
        if (!file.getFileHeader()->headerValid || file.getFileHeader()->getVehicleNumber().isEmpty()) {
            state.SkipWithError("no header");
            return;
        }
    }
}

void localHeaderOpen(benchmark::State& state)
{
    // No validity check is needed here, because main refuses a recording whose header does not
    // parse before any benchmark starts.
    for (auto _ : state) {
        NvrPlaybackFile file(g_localPath, NvrPlaybackFile::Local);
        file.ParseFileHeader(false);
        benchmark::DoNotOptimize(file.getFileHeader()->headerValid);
    }
}

// One request and its answer: a window of 64 KiB fetched at a fresh position.
void remoteWindowRoundTrip(benchmark::State& state)
{
    // The stream is opened once, outside the timed loop, so only the requests are measured.
    NetworkFileStream stream(g_serverPath, g_config);
    if (!stream.open(QIODevice::ReadOnly)) {
        state.SkipWithError("cannot open");
        return;
    }
    const qint64 window = NetworkFileClient::WindowSize;
    // The last full window is left out, so every window asked for lies wholly inside the file.
    // With 200,000,000 bytes and 65,536 per window this gives 3,050 positions, after which the
    // loop starts again at 0. The file must hold at least two windows, as this is the divisor
    // below.
    const qint64 windows = (g_size - window) / window;
    qint64 i = 0;
    char byte;
    for (auto _ : state) {
        // Reads name their position, so a jump costs no request of its own here:
        // each position is just past the previous window.
        const qint64 at = (i++ % windows) * window;
        // One byte is enough to make the stream fetch the window around it, so copying adds next
        // to nothing to the round trip.
        if (!stream.seek(at) || stream.read(&byte, 1) != 1) {
            state.SkipWithError("read failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * window);
}

// The transport alone: the whole file in reads of one window's largest size.
void remoteSequentialRead(benchmark::State& state)
{
    std::vector<char> buffer(size_t(NetworkFileClient::MaxWindowSize));
    for (auto _ : state) {
        // A new stream per iteration puts the cost of connecting and opening into the transport
        // figure.
        NetworkFileStream stream(g_serverPath, g_config);
        if (!stream.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot open");
            return;
        }
        qint64 total = 0;
        qint64 got = 0;
        while ((got = stream.read(buffer.data(), qint64(buffer.size()))) > 0)
            total += got;
        // A negative count is a failed read and 0 the end; comparing the total keeps a transfer
        // that stopped early from passing as a fast one.
        if (got < 0 || total != g_size) {
            state.SkipWithError("read failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * g_size);
}

// Prints the usual console table and also keeps each run's figures by function name. Benchmarks
// registered several times under one name thus gather one sample per round, from which main asks
// for the medians after the run.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // Aggregate rows, such as the mean over repetitions, would count the same measurements
            // twice, and failed runs have no usable time.
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            // Only benchmarks that call SetBytesProcessed have this counter, so the header
            // benchmarks get no entry in m_rates. The value is already per second here and is
            // stored in units of 1,000,000 bytes.
            const auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end())
                m_rates[run.run_name.function_name].push_back(double(it->second) / 1e6);
            // The adjusted time is in the benchmark's own unit; dividing by the multiplier gives
            // seconds, so 5 ms is 5 / 1000 = 0.005. The function name leaves out suffixes such as
            // the minimum time, which keeps the lookups in main simple.
            m_seconds[run.run_name.function_name].push_back(run.GetAdjustedRealTime()
                                                            / benchmark::GetTimeUnitMultiplier(run.time_unit));
        }
        ConsoleReporter::ReportRuns(runs);
    }
    /// The median over the rounds of a benchmark; 0 without one.
    double rate(const std::string& name) const { return median(m_rates, name); }
    double seconds(const std::string& name) const { return median(m_seconds, name); }
    // Counts rate samples, so it is 0 for a benchmark that reports no bytes.
    int rounds(const std::string& name) const
    {
        const auto it = m_rates.find(name);
        return it == m_rates.end() ? 0 : int(it->second.size());
    }

private:
    static double median(const std::map<std::string, std::vector<double>>& table, const std::string& name)
    {
        const auto it = table.find(name);
        if (it == table.end() || it->second.empty())
            return 0.0;
        // Sorting works on a copy, which leaves the table in the order of the rounds. Five samples
        // give the one at index 2, four the mean of those at 1 and 2.
        std::vector<double> values = it->second;
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
    }
    std::map<std::string, std::vector<double>> m_rates;
    std::map<std::string, std::vector<double>> m_seconds;
};

// Rounds of the two full reads, local then remote, each long enough for several reads.
constexpr int FullReadRounds = 5;
constexpr double FullReadRoundSeconds = 0.6;

} // namespace

// These register before main starts and therefore run ahead of the full reads, which main
// registers itself to get their alternating order.
BENCHMARK(remoteSequentialRead)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(localHeaderOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(remoteHeaderOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(remoteWindowRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The order of the steps matters: the recording must exist before its header can give the server
// path, the server must run before its port is known, and the port must be set before the creator
// is made.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qint64 sizeMb = 200;
    std::vector<char*> rest;
    // Starting at 0 keeps the program name first in rest, where benchmark::Initialize expects it.
    for (int i = 0; i < argc; ++i) {
        if (strncmp(argv[i], "--recording=", 12) == 0)
            g_localPath = QString::fromLocal8Bit(argv[i] + 12);
        else if (strncmp(argv[i], "--size-mb=", 10) == 0)
            sizeMb = atoll(argv[i] + 10);
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());

    // Needed even with --recording, because the server is given this folder too. Being declared
    // before the server object, it is destroyed after it.
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    if (g_localPath.isEmpty()) {
        // A subfolder keeps the served recordings apart from the folder handed to the server
        // below.
        const QString folder = dir.filePath(QStringLiteral("recordings"));
        QDir().mkpath(folder);
        if (!writeRecording(folder, sizeMb * 1000 * 1000))
            return 1;
    }
    g_size = QFileInfo(g_localPath).size();
    // The header is parsed here both to reject other files and to get the vehicle number that
    // forms part of the server path.
    NvrPlaybackFile recording(g_localPath, NvrPlaybackFile::Local);
    recording.ParseFileHeader(false);
    if (g_size <= NvrWriter::HeaderAreaSize || !recording.getFileHeader()->headerValid) {
        fprintf(stderr, "not a recording: %s\n", qPrintable(g_localPath));
        return 1;
    }
    // The path tevsim gives the recording in its file list.
    g_serverPath = QStringLiteral("D:\\Recordings\\%1\\%2")
                       .arg(recording.getFileHeader()->getVehicleNumber(), QFileInfo(g_localPath).fileName());
    fprintf(stderr, "recording: %s, %.1f MB\n", qPrintable(QFileInfo(g_localPath).fileName()), g_size / 1e6);

    g_config.host = QStringLiteral("127.0.0.1");
    // Key, IV and share key are drawn anew for each run; server and client agree on them because
    // both are given this one config.
    g_config.cipherKey = randomBytes(16);
    g_config.cipherIv = randomBytes(16);
    g_config.shareKey = QString::fromLatin1(randomBytes(12).toHex());
    g_config.serverId = QStringLiteral("abcd");
    TevsimProcess server;
    QString error;
    if (!server.start(QStringLiteral(TEVSIM_BINARY), QFileInfo(g_localPath).absolutePath(), g_config, dir.path(),
                      QStringList(), &error)) {
        fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    g_config.port = server.port();
    RecordingDeviceFactory::setCreator(NvrPlaybackFile::TEV, makeServerRecordingCreator(g_config));

    // Benchmarks run in the order of registration, so five pairs give local, remote, local, remote
    // and so on, each pair close together in time.
    for (int round = 0; round < FullReadRounds; ++round) {
        benchmark::RegisterBenchmark("localFullRead", localFullRead)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(FullReadRoundSeconds)
            ->UseRealTime();
        benchmark::RegisterBenchmark("remoteFullRead", remoteFullRead)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(FullReadRoundSeconds)
            ->UseRealTime();
    }

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double local = reporter.rate("localFullRead");
    const double remote = reporter.rate("remoteFullRead");
    const double header = reporter.seconds("remoteHeaderOpen");
    const double roundTrip = reporter.seconds("remoteWindowRoundTrip");
    // A rate is 0 when a filter left the benchmark out or each of its runs failed; without a local
    // rate there is nothing to divide by.
    if (local > 0.0) {
        printf("\nfile %.1f MB: full-frame read local %.0f MB/s, remote %.0f MB/s (%.0f%% of local, goal 50%%; "
               "medians of %d and %d alternating rounds); server header opened and read in %.1f ms (goal 200 ms); "
               "one 64 KiB window %.0f us\n",
               g_size / 1e6, local, remote, 100.0 * remote / local, reporter.rounds("localFullRead"),
               reporter.rounds("remoteFullRead"), header * 1e3, roundTrip * 1e6);
        // For example, 600 MB/s remote against 800 MB/s local is a share of 0.75, printed as 75%
        // and "yes".
        const double share = remote / local;
        printf("FIGURE|Remote full-frame read, share of the local read|>= 50%%|%.0f%%|%s\n", 100.0 * share,
               share >= 0.5 ? "yes" : "no");
    }
    // The header time is in seconds, so the goal of 200 ms is 0.2 here.
    if (header > 0.0)
        printf("FIGURE|Server recording opened and header read|<= 200 ms|%.1f ms|%s\n", header * 1e3,
               header <= 0.2 ? "yes" : "no");
    // An empty creator replaces the one for the server while the server object still exists.
    RecordingDeviceFactory::setCreator(NvrPlaybackFile::TEV, RecordingDeviceFactory::Creator());
    benchmark::Shutdown();
    return 0;
}
