// Wall time of the export of a 4-channel 640x360 recording, per channel and tiled,
// beside ffmpeg alone running the same encoding commands on the same raw streams.
// The export runs ffmpeg through a wrapper that records each command and keeps a
// copy of its raw inputs; the comparison replays exactly those commands. The
// difference is our own share: extraction, joins' bookkeeping, probe, moves (and the
// wrapper's copies, which count against us).
//
//   bench_export [--seconds=<n>] [--recording=<file.nvr>] [--form=per-channel|tiled]
//
// Prints a FIGURE line per form: the export's wall time as a ratio of ffmpeg's.

#include "AvExportManager.h"
#include "NvrPlaybackFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

const char* const wrapper = R"sh(#!/bin/sh
log="$BENCH_LOG"; keep="$BENCH_KEEP"
n=$(ls "$keep" | wc -l)
prev=""
for a in "$@"; do
    printf '%s\n' "$a" >> "$log"
    if [ "$prev" = "-i" ]; then
        case "$a" in
        *.video|*.audio|*.cat) cp "$a" "$keep/$n.$(basename "$a")"; printf '#keep %s\n' "$keep/$n.$(basename "$a")" >> "$log" ;;
        esac
    fi
    prev="$a"
done
printf '#end\n' >> "$log"
exec ffmpeg "$@"
)sh";

struct Command
{
    QStringList args;
    QStringList kept; // copies of the raw inputs, in order of the inputs
};

QList<Command> readLog(const QString& path)
{
    QList<Command> commands;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return commands;
    Command current;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line == "#end") {
            commands << current;
            current = Command();
        } else if (line.startsWith("#keep ")) {
            current.kept << line.mid(6);
        } else if (!raw.isEmpty() || !current.args.isEmpty()) {
            if (!raw.isEmpty())
                current.args << line;
        }
    }
    return commands;
}

bool runExport(AvExportManager& manager, const QString& recording, const QString& dest, bool tiled, QString* error)
{
    NvrPlaybackFile file(recording, NvrPlaybackFile::Local);
    file.ParseFileHeader(false);
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&manager, &AvExportManager::exportComplete, &loop, [&] { ok = true; loop.quit(); });
    QObject::connect(&manager, &AvExportManager::exportFailed, &loop, [&](QString m) { *error = m; loop.quit(); });
    QObject::connect(&manager, &AvExportManager::exportRefused, &loop, [&](QString m) { *error = m; loop.quit(); });
    manager.startExportAsync({&file}, {0, 1, 2, 3}, {0, 1, 2, 3}, dest, false, tiled, true);
    loop.exec();
    QObject::disconnect(&manager, nullptr, &loop, nullptr);
    return ok;
}

/// Replays the encoding commands (not the probe or information runs) with ffmpeg alone.
double replay(const QList<Command>& commands, QString* error)
{
    QElapsedTimer clock;
    qint64 total = 0;
    for (const Command& command : commands) {
        if (command.args.contains("lavfi") || command.args.size() == 2)
            continue;
        // Put the raw inputs back where the export had them.
        int k = 0;
        for (int i = 0; i + 1 < command.args.size(); ++i) {
            const QString& input = command.args[i + 1];
            if (command.args[i] != "-i" || !(input.endsWith(".video") || input.endsWith(".audio") || input.endsWith(".cat")))
                continue;
            QDir().mkpath(QFileInfo(input).path());
            QFile::remove(input);
            QFile::copy(command.kept.value(k++), input);
        }
        QProcess ffmpeg;
        ffmpeg.setStandardErrorFile(QProcess::nullDevice());
        clock.start();
        ffmpeg.start("ffmpeg", command.args);
        ffmpeg.waitForFinished(-1);
        total += clock.elapsed();
        if (ffmpeg.exitCode() != 0) {
            *error = "replayed ffmpeg failed: " + command.args.join(' ');
            return -1;
        }
    }
    return total / 1000.0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int seconds = 300;
    QString recording;
    QString form;
    for (const QString& arg : app.arguments().mid(1)) {
        if (arg.startsWith("--seconds="))
            seconds = arg.mid(10).toInt();
        else if (arg.startsWith("--recording="))
            recording = arg.mid(12);
        else if (arg.startsWith("--form="))
            form = arg.mid(7);
    }
    QTemporaryDir dir;
    const QString what = recording.isEmpty()
        ? QStringLiteral("%1 s 4-channel 640x360").arg(seconds) : QFileInfo(recording).fileName();
    if (recording.isEmpty()) {
        std::printf("Writing a %d s 4-channel 640x360 15 fps recording with mu-law audio...\n", seconds);
        std::fflush(stdout);
        QProcess gen;
        gen.start(NVRGEN_BINARY, {"-c", "4", "--size", "640x360", "--fps", "15", "--duration", QString::number(seconds),
                                  "--audio", "mulaw", "--vehicle", "42", dir.filePath("rec")});
        QDir().mkpath(dir.filePath("rec"));
        gen.waitForFinished(-1);
        recording = QString::fromLocal8Bit(gen.readAllStandardOutput()).trimmed();
        if (gen.exitCode() != 0 || recording.isEmpty()) {
            std::fprintf(stderr, "nvrgen failed\n");
            return 1;
        }
    }
    const QString wrapperPath = dir.filePath("ffmpeg-wrapper");
    QFile w(wrapperPath);
    w.open(QIODevice::WriteOnly);
    w.write(wrapper);
    w.close();
    w.setPermissions(w.permissions() | QFileDevice::ExeOwner);

    std::printf("%-12s %12s %12s %10s\n", "form", "export (s)", "ffmpeg (s)", "overhead");
    for (const bool tiled : {false, true}) {
        const QString tag = tiled ? "tiled" : "per-channel";
        if (!form.isEmpty() && form != tag)
            continue;
        const QString log = dir.filePath(tag + ".log");
        const QString keep = dir.filePath(tag + "-keep");
        QDir().mkpath(keep);
        qputenv("BENCH_LOG", log.toLocal8Bit());
        qputenv("BENCH_KEEP", keep.toLocal8Bit());
        ExportEnvironment environment;
        environment.ffmpegProgram = wrapperPath;
        environment.dataFolder = dir.filePath(tag + "-data");
        environment.timeoutBaseMs = 3600000;
        AvExportManager manager(environment);
        QString error;
        QElapsedTimer clock;
        clock.start();
        const bool ok = runExport(manager, recording, dir.filePath(tag + "-out"), tiled, &error);
        const double exportSeconds = clock.elapsed() / 1000.0;
        if (!ok) {
            std::fprintf(stderr, "%s export failed: %s\n", qPrintable(tag), qPrintable(error));
            return 1;
        }
        const double ffmpegSeconds = replay(readLog(log), &error);
        if (ffmpegSeconds < 0) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("%-12s %12.2f %12.2f %9.1f%%\n", qPrintable(tag), exportSeconds, ffmpegSeconds,
                    100.0 * (exportSeconds - ffmpegSeconds) / ffmpegSeconds);
        // No goal of its own: the figure shows the export's share beside ffmpeg's.
        std::printf("FIGURE|Export %s of %s, wall time / ffmpeg alone|-|%.2fx|-\n", qPrintable(tag),
                    qPrintable(what), exportSeconds / ffmpegSeconds);
        std::fflush(stdout);
    }
    return 0;
}
