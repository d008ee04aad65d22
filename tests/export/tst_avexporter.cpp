// Export runs end to end: set building, every failure path over a fake ffmpeg, and
// real exports with Debian's ffmpeg of recordings made by nvrgen, checked with ffprobe.
#include "AvExportManager.h"
#include "AvFileSet.h"
#include "NvrPlaybackFile.h"
#include "NvrWriter.h"
#include "QtMessageGuard.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <signal.h>

namespace {

// Milliseconds. A limit for runs that never end, not an expected time.
const int deadline = 120000;

// Runs the generator with the folder as its last argument and returns the path it prints. An empty
// result means that it did not start, did not finish in time or reported an error, so callers
// check for that before using the path.
QString makeRecording(const QString& folder, const QStringList& options)
{
    QDir().mkpath(folder);
    QProcess gen;
    gen.start(QStringLiteral(NVRGEN_BINARY), options + QStringList{folder});
    if (!gen.waitForFinished(120000) || gen.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(gen.readAllStandardOutput()).trimmed();
}

/// A copy of a recording under another name (the name carries its times).
QString renamedCopy(const QString& source, const QString& folder, const QString& name)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    // QFile::copy() never overwrites, so a copy left by an earlier call has to go first.
    QFile::remove(path);
    return QFile::copy(source, path) ? path : QString();
}

// The defaults match no real file: when ffprobe does not finish, the duration stays -1 and the
// checks on size and rate fail too.
struct Probe
{
    double duration = -1;
    int width = 0;
    int height = 0;
    double fps = 0;
    bool audio = false;
    bool video = false;
};

Probe ffprobe(const QString& path)
{
    Probe result;
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_format", "-show_streams", "-of", "json", path});
    if (!p.waitForFinished(60000))
        return result;
    const QJsonObject root = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    result.duration = root.value("format").toObject().value("duration").toString().toDouble();
    for (const QJsonValue& v : root.value("streams").toArray()) {
        const QJsonObject s = v.toObject();
        if (s.value("codec_type") == "video") {
            result.video = true;
            // The video's own length: AAC's priming makes the audio a little longer.
            result.duration = s.value("duration").toString().toDouble();
            result.width = s.value("width").toInt();
            result.height = s.value("height").toInt();
            // The rate is a fraction such as "10/1", which gives 10. A zero denominator leaves fps
            // at 0.
            const QStringList rate = s.value("r_frame_rate").toString().split('/');
            if (rate.size() == 2 && rate[1].toDouble() > 0)
                result.fps = rate[0].toDouble() / rate[1].toDouble();
        } else if (s.value("codec_type") == "audio") {
            result.audio = true;
        }
    }
    return result;
}

struct RunEnd
{
    QString how; // "complete", "failed", "refused" or "none"
    QString message;
    // One entry for each exportSetStarted signal, in order: set name, sets done before it, total
    // number of sets.
    QList<QVariantList> setsStarted;
};

} // namespace

// The recordings are made once and shared, so a test that needs a changed one works on a copy.
// Failures are provoked with fakeEnvironment(), whose program misbehaves as the mode tells it,
// while pictures, sound and lengths are checked with realEnvironment(). Most tests go through
// run(), which turns the manager's signals into one RunEnd; those that must act while an export is
// going on call startExportAsync() themselves. Destinations lie outside the data folder that
// init() empties, so tests use their own or clear them.
class TestAvExporter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void setBuilding();
    void setsOfARun();
    void failedStep_data();
    void failedStep();
    void failedMoveKeepsFile();
    void existingFileKept();
    void staleTempEmptied();
    void staleProbeSample();
    void oneExportAtATime();
    void closingStopsFfmpeg();
    void nothingToExport();
    void ffmpegMissing();
    void ffmpegGone();
    void noOutputFails_data();
    void noOutputFails();
    void stopBeforeFirstSet();
    void realPerChannel();
    void realJoined();
    void realTiled();
    void realHeaderHoldsRecordShapedBytes_data();
    void realHeaderHoldsRecordShapedBytes();

private:
    ExportEnvironment fakeEnvironment(const QString& mode) const;
    ExportEnvironment realEnvironment() const;
    RunEnd run(AvExportManager& manager, const QStringList& paths, const QList<int>& video,
               const QList<int>& audio, const QString& dest, bool combineFiles, bool combineChannels);
    QStringList mp4s(const QString& dest) const;

    QTemporaryDir m_dir;
    QString m_data;
    QString m_four;      // four channels, mu-law, AAC, Opus and mu-law audio, hostile vehicle number
    QStringList m_three; // three consecutive recordings of two channels
    QString m_slow;      // five frames per second
    QString m_ffmpeg;
    // Read by run(). One object serves all tests, so a test that turns this off has to turn it on
    // again.
    bool m_parseHeaders = true;
};

void TestAvExporter::initTestCase()
{
    QtMessageGuard::install();
    QVERIFY(m_dir.isValid());
    m_ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    QVERIFY2(!m_ffmpeg.isEmpty(), "ffmpeg is needed");
    // Blanks, quotes and "#" in every folder the export writes.
    m_data = m_dir.filePath("data dir 'q' #1");
    const QString rec = m_dir.filePath("recs \"x\" #2");
    // The vehicle number holds quotes, slashes and "..", which must not reach a file name as they
    // are; realPerChannel() checks what becomes of them.
    m_four = makeRecording(rec + "/four", {"-c", "4", "--size", "160x120", "--fps", "10", "--duration", "3",
                                           "--audio", "mulaw,mulaw,aac,opus", "--vehicle", "Bus #7 \"O'Neil\"/../x",
                                           "--start", "2026-01-02T10:15:00"});
    QVERIFY(!m_four.isEmpty());
    // Starts at 11:00:00, 11:00:03 and 11:00:06 with 3 s each, so every recording begins when the
    // one before it ends.
    for (int i = 0; i < 3; ++i) {
        const QString path = makeRecording(rec + "/three" + QString::number(i),
                                           {"-c", "2", "--size", "160x120", "--fps", "10", "--duration", "3",
                                            "--audio", "mulaw", "--vehicle", "V 2",
                                            "--start", QStringLiteral("2026-01-02T11:00:0%1").arg(i * 3)});
        QVERIFY(!path.isEmpty());
        m_three << path;
    }
    // Begins at 11:00:09, just as the third recording ends, and has the same vehicle and channels.
    // Only its frame rate of 5 instead of 10 keeps it out of their set.
    m_slow = makeRecording(rec + "/slow", {"-c", "2", "--size", "160x120", "--fps", "5", "--duration", "3",
                                           "--audio", "mulaw", "--vehicle", "V 2", "--start", "2026-01-02T11:00:09"});
    QVERIFY(!m_slow.isEmpty());
}

void TestAvExporter::init()
{
    // Runs before each test and each data row, so files kept by a failed move or left in the temp
    // folder do not reach the next one. The export has to create the folder again.
    QDir(m_data).removeRecursively();
    qunsetenv("FAKE_FFMPEG_MODE");
}

void TestAvExporter::cleanup()
{
    QTMESSAGEGUARD_VERIFY_NONE();
}

ExportEnvironment TestAvExporter::fakeEnvironment(const QString& mode) const
{
    // These variables belong to the whole test process and are inherited by the programs it
    // starts. The latest call therefore also sets the mode for managers made earlier, so a mode
    // must not change while an export still has programs to start.
    qputenv("FAKE_FFMPEG_MODE", mode.toLocal8Bit());
    qputenv("FAKE_FFMPEG_LOG", m_dir.filePath("fake.log").toLocal8Bit());
    qputenv("FAKE_FFMPEG_PID", m_dir.filePath("fake.pid").toLocal8Bit());
    ExportEnvironment environment;
    environment.ffmpegProgram = QStringLiteral(FAKE_FFMPEG);
    environment.dataFolder = m_data;
    return environment;
}

ExportEnvironment TestAvExporter::realEnvironment() const
{
    ExportEnvironment environment;
    environment.ffmpegProgram = m_ffmpeg;
    environment.dataFolder = m_data;
    // The hardware encoder fails here and libx264 is taken.
    environment.encoders = ExportEnvironment::encoderList(true);
    return environment;
}

// Runs one export to its end and reports how it ended. It blocks in a local event loop, which also
// delivers the manager's signals, until the first ending signal or the watchdog; after a timeout
// how is still "none".
RunEnd TestAvExporter::run(AvExportManager& manager, const QStringList& paths, const QList<int>& video,
                           const QList<int>& audio, const QString& dest, bool combineFiles, bool combineChannels)
{
    // files owns the recordings, while objects holds plain pointers to them for the call.
    std::vector<std::unique_ptr<NvrPlaybackFile>> files;
    QList<QObject*> objects;
    for (const QString& path : paths) {
        files.emplace_back(new NvrPlaybackFile(path, NvrPlaybackFile::Local));
        if (m_parseHeaders)
            files.back()->ParseFileHeader(false);
        objects << files.back().get();
    }
    RunEnd end;
    end.how = "none";
    QEventLoop loop;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, &loop, &QEventLoop::quit);
    auto finish = [&](const QString& how, const QString& message) {
        // Only the first ending counts; a later signal cannot overwrite it.
        if (end.how == "none") {
            end.how = how;
            end.message = message;
        }
        loop.quit();
    };
    // Connected before the start, since a refusal may be signalled during the call itself. With
    // loop as the receiver the lambdas run on this thread, so end needs no lock even if a signal
    // comes from a worker.
    QMetaObject::Connection c1 = connect(&manager, &AvExportManager::exportComplete, &loop, [&] { finish("complete", {}); });
    QMetaObject::Connection c2 = connect(&manager, &AvExportManager::exportFailed, &loop, [&](QString m) { finish("failed", m); });
    QMetaObject::Connection c3 = connect(&manager, &AvExportManager::exportRefused, &loop, [&](QString m) { finish("refused", m); });
    QMetaObject::Connection c4 = connect(&manager, &AvExportManager::exportSetStarted, &loop,
                                         [&](QString name, int done, int total) { end.setsStarted << QVariantList{name, done, total}; });
    manager.startExportAsync(objects, video, audio, dest, combineFiles, combineChannels, true);
    // The library may release its recordings at once: the run works on copies made
    // before the call returned.
    files.clear();
    watchdog.start(deadline);
    // quit() has no effect on a loop that is not running yet. If the ending came during
    // startExportAsync(), exec() would wait for the watchdog.
    if (end.how == "none")
        loop.exec();
    // A manager can be run again, and these lambdas refer to locals of this call.
    for (const auto& c : {c1, c2, c3, c4})
        disconnect(c);
    return end;
}

// A folder that does not exist gives an empty list, so tests of failures need not care whether the
// destination was made. Sorting by name makes the lists comparable.
QStringList TestAvExporter::mp4s(const QString& dest) const
{
    return QDir(dest).entryList({"*.mp4"}, QDir::Files, QDir::Name);
}

void TestAvExporter::setBuilding()
{
    int n = 0;
    // Long recordings of one repeated tiny picture are quick to write.
    auto file = [&](const QString& start, int seconds, int fps) {
        // The counter gives each recording a folder of its own.
        const QString path = makeRecording(m_dir.filePath("long%1").arg(n++),
                                           {"-c", "1", "--size", "32x32", "--fps", QString::number(fps), "--duration",
                                            QString::number(seconds), "--source-frames", "1", "--no-metadata",
                                            "--vehicle", "V 2", "--start", "2026-01-02T" + start});
        // Files that a set accepts are handed over as bare pointers and not deleted here. Those it
        // refuses stay with the test, which holds them in a unique_ptr.
        auto* f = new NvrPlaybackFile(path, NvrPlaybackFile::Local);
        f->ParseFileHeader(false);
        return f;
    };
    // Five recordings of 300 s fit; the sixth would bring the set to 1800 s.
    AvFileSet set(1800, false);
    set.addFirstFile(file("10:00:00", 300, 1));
    for (const char* t : {"10:05:00", "10:10:00", "10:15:00", "10:20:00"})
        QVERIFY(set.addFile(file(t, 300, 1)));
    std::unique_ptr<NvrPlaybackFile> sixth(file("10:25:00", 300, 1));
    // 1500 + 300 reaches 1800 exactly, and that is already too much: an added file must leave the
    // set below its limit.
    QVERIFY(!set.addFile(sixth.get()));
    QCOMPARE(set.getDuration(), 1500);
    QCOMPARE(set.getFiles().size(), 5);
    // The name runs from the first start to the last end: 10:00:00 plus 1500 s is 10:25:00. The
    // refused file has no part in it.
    QCOMPARE(set.getFileName(), QStringLiteral("V 2-260102-100000-102500.nvr"));
    // A set of 1800 s takes nothing more.
    AvFileSet full(1800, false);
    // A first file is taken even at the full 1800 s, a length that cannot be reached by adding.
    full.addFirstFile(file("11:00:00", 1800, 1));
    std::unique_ptr<NvrPlaybackFile> next(file("11:30:00", 1, 1));
    QVERIFY(!full.fileAllowed(next.get()));
    // Different channel frame rates never join.
    AvFileSet rates(1800, false);
    rates.addFirstFile(file("12:00:00", 3, 1));
    std::unique_ptr<NvrPlaybackFile> faster(file("12:00:03", 3, 2));
    QVERIFY(!rates.addFile(faster.get()));
    // The gap from 12:00:03 to 12:00:06, left by the refused file, does not prevent joining. The
    // name then spans the gap, from 12:00:00 to 12:00:09.
    QVERIFY(rates.addFile(file("12:00:06", 3, 1)));
    QCOMPARE(rates.getFileName(), QStringLiteral("V 2-260102-120000-120009.nvr"));
}

void TestAvExporter::setsOfARun()
{
    // The three consecutive recordings and one of another frame rate, joined where allowed.
    const QString dest = m_dir.filePath("sets out");
    AvExportManager manager(fakeEnvironment("ok"));
    const RunEnd end = run(manager, m_three + QStringList{m_slow}, {0}, {}, dest, true, false);
    QCOMPARE(end.how, QStringLiteral("complete"));
    QCOMPARE(end.setsStarted.size(), 2);
    // The three joined recordings cover 11:00:00 to 11:00:09, and no set is done yet out of 2.
    QCOMPARE(end.setsStarted[0], (QVariantList{"V 2-260102-110000-110009.nvr", 0, 2}));
    QCOMPARE(end.setsStarted[1], (QVariantList{"V 2-260102-110009-110012.nvr", 1, 2}));
    // Channels are chosen by index from 0 but named from 1, so index 0 gives CH1.
    QCOMPARE(mp4s(dest), (QStringList{"V 2-260102-110000-110009-CH1.mp4", "V 2-260102-110009-110012-CH1.mp4"}));
    QDir(dest).removeRecursively();
    // Off, each recording is a set of its own.
    const RunEnd apart = run(manager, m_three, {0}, {}, dest, false, false);
    QCOMPARE(apart.how, QStringLiteral("complete"));
    QCOMPARE(apart.setsStarted.size(), 3);
    // The count is of sets finished before this one, so the third set reports 2.
    QCOMPARE(apart.setsStarted[2].at(1).toInt(), 2);
}

void TestAvExporter::failedStep_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("message");
    // %1 stands for the recording's file name without its extension and is filled in by the test.
    // The "join" row has none, because that step is reported under the name of the joined file.
    QTest::newRow("exit status") << "exit1" << "Generating MP4 files failed: %1.0.mp4: ffmpeg ended with exit code 1";
    QTest::newRow("crash") << "crash" << "Generating MP4 files failed: %1.0.mp4: ffmpeg crashed";
    QTest::newRow("no output") << "nooutput" << "Generating MP4 files failed: %1.0.mp4: ffmpeg wrote no output";
    QTest::newRow("empty output") << "empty" << "Generating MP4 files failed: %1.0.mp4: ffmpeg wrote no output";
    QTest::newRow("nothing encoded") << "nothingencoded"
                                     << "Generating MP4 files failed: %1.0.mp4: ffmpeg wrote no output (Output file is empty, nothing was encoded)";
    QTest::newRow("stuck") << "hang" << "Generating MP4 files failed: %1.0.mp4: ffmpeg timed out after 1 s";
    QTest::newRow("join") << "concatfail" << "Combining time periods failed: V 2-260102-110000-110003-CH1.mp4: ffmpeg ended with exit code 1";
}

void TestAvExporter::failedStep()
{
    QFETCH(QString, mode);
    QFETCH(QString, message);
    ExportEnvironment environment = fakeEnvironment(mode);
    // Short limits, so that the "stuck" row ends after about a second instead of holding up the
    // tests.
    environment.timeoutBaseMs = 1000;
    environment.timeoutPerSecondMs = 100;
    const QString dest = m_dir.filePath("failed out");
    QDir(dest).removeRecursively();
    AvExportManager manager(environment);
    const RunEnd end = run(manager, {m_three[0]}, {0}, {}, dest, false, false);
    QCOMPARE(end.how, QStringLiteral("failed"));
    QString base = QFileInfo(m_three[0]).fileName();
    // Drops ".nvr".
    base.chop(4);
    // arg() on a text without %1 prints a Qt warning, which cleanup() would count as a failure.
    QCOMPARE(end.message, message.contains("%1") ? message.arg(base) : message);
    QVERIFY(mp4s(dest).isEmpty());
    QVERIFY(!manager.running());
}

void TestAvExporter::failedMoveKeepsFile()
{
    // The destination lies below a plain file: it can be neither made nor written.
    QFile blocker(m_dir.filePath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString dest = blocker.fileName() + "/out";
    AvExportManager manager(fakeEnvironment("ok"));
    const RunEnd end = run(manager, {m_three[0]}, {0}, {}, dest, false, false);
    QCOMPARE(end.how, QStringLiteral("failed"));
    // When only the move fails, the finished file stays in the set's temp folder and the message
    // says where, so the encoding is not lost.
    const QString kept = m_data + "/temp/V 2-260102-110000-110003/V 2-260102-110000-110003-CH1.mp4";
    QCOMPARE(end.message, QStringLiteral("Moving V 2-260102-110000-110003-CH1.mp4 to %1 failed; the file is kept at %2")
                              .arg(dest, kept));
    QVERIFY(QFileInfo(kept).size() > 0);
}

void TestAvExporter::existingFileKept()
{
    const QString dest = m_dir.filePath("twice out");
    QDir().mkpath(dest);
    const QString name = "V 2-260102-110000-110003-CH1.mp4";
    QFile old(QDir(dest).filePath(name));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    AvExportManager manager(fakeEnvironment("ok"));
    // The same export twice: the first run meets the old file and takes " (2)", the second meets
    // both and takes " (3)".
    QCOMPARE(run(manager, {m_three[0]}, {0}, {}, dest, false, false).how, QStringLiteral("complete"));
    QCOMPARE(run(manager, {m_three[0]}, {0}, {}, dest, false, false).how, QStringLiteral("complete"));
    // The plain name sorts last, because a blank comes before the dot of ".mp4".
    QCOMPARE(mp4s(dest), (QStringList{"V 2-260102-110000-110003-CH1 (2).mp4", "V 2-260102-110000-110003-CH1 (3).mp4", name}));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
}

void TestAvExporter::staleTempEmptied()
{
    // The folder that the export of this recording will use itself.
    const QString temp = m_data + "/temp/V 2-260102-110000-110003/";
    QDir().mkpath(temp);
    // The first name has the form of a converted recording, "name.0.mp4", and must not be taken
    // for a part of this export.
    for (const char* stale : {"zzz.0.mp4", "left over.mp4"}) {
        QFile f(temp + stale);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("stale");
    }
    const QString dest = m_dir.filePath("stale out");
    AvExportManager manager(fakeEnvironment("ok"));
    QCOMPARE(run(manager, {m_three[0]}, {0}, {}, dest, false, false).how, QStringLiteral("complete"));
    QCOMPARE(mp4s(dest), QStringList{"V 2-260102-110000-110003-CH1.mp4"});
    // After a successful move the set's temp folder is removed, unlike after a failed one.
    QVERIFY(!QFileInfo::exists(temp));
}

void TestAvExporter::staleProbeSample()
{
    QDir().mkpath(m_data + "/temp");
    // A sample left by an earlier probe must not make a failing encoder look as if it had worked;
    // the file must also be gone afterwards.
    QFile stale(m_data + "/temp/sample.mp4");
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("stale");
    stale.close();
    AvExportManager manager(fakeEnvironment("probefail"));
    const RunEnd end = run(manager, {m_three[0]}, {0}, {}, m_dir.filePath("probe out"), false, false);
    QCOMPARE(end.how, QStringLiteral("failed"));
    QCOMPARE(end.message, QStringLiteral("No working H.264 encoder was found in ffmpeg."));
    QVERIFY(!QFileInfo::exists(stale.fileName()));
}

void TestAvExporter::oneExportAtATime()
{
    ExportEnvironment environment = fakeEnvironment("hang");
    // With the old file gone, its return shows that the program of this export has started.
    QFile::remove(m_dir.filePath("fake.pid"));
    // Started directly, since run() would not return while ffmpeg hangs.
    auto* first = new AvExportManager(environment);
    auto* file = new NvrPlaybackFile(m_three[0], NvrPlaybackFile::Local);
    file->ParseFileHeader(false);
    QSignalSpy failed(first, &AvExportManager::exportFailed);
    first->startExportAsync({file}, {0}, {}, m_dir.filePath("busy out"), false, false, true);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_dir.filePath("fake.pid")), deadline);
    AvExportManager second(environment);
    // The refusal comes from a different manager, so the limit of one export holds across managers
    // and not just within one.
    const RunEnd refused = run(second, {m_three[1]}, {0}, {}, m_dir.filePath("busy out"), false, false);
    QCOMPARE(refused.how, QStringLiteral("refused"));
    QCOMPARE(refused.message, QStringLiteral("Another export is in progress. Please wait until it has finished."));
    // abort() only asks for the stop; the end is reported later by exportFailed.
    first->abort();
    QVERIFY(failed.wait(deadline));
    QCOMPARE(failed.first().first().toString(), QStringLiteral("Export stopped"));
    // Free again.
    QVERIFY(!first->running());
    delete first;
    delete file;
    QVERIFY(mp4s(m_dir.filePath("busy out")).isEmpty());
}

void TestAvExporter::closingStopsFfmpeg()
{
    QFile::remove(m_dir.filePath("fake.pid"));
    auto* manager = new AvExportManager(fakeEnvironment("hang"));
    auto* file = new NvrPlaybackFile(m_three[0], NvrPlaybackFile::Local);
    file->ParseFileHeader(false);
    const QString dest = m_dir.filePath("closing out");
    manager->startExportAsync({file}, {0}, {}, dest, false, false, true);
    // The file can exist a moment before the number is in it, so its size is checked too.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_dir.filePath("fake.pid")) && QFileInfo(m_dir.filePath("fake.pid")).size() > 0, deadline);
    QFile pidFile(m_dir.filePath("fake.pid"));
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    const int pid = pidFile.readAll().trimmed().toInt();
    QVERIFY(pid > 0);
    // What closing the program does: the manager goes while ffmpeg runs.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    delete manager;
    delete file;
    // Signal 0 sends nothing and only asks whether the process exists. An ended process that
    // nobody has waited for still counts as existing, so this also checks that it was collected.
    QTRY_VERIFY_WITH_TIMEOUT(::kill(pid, 0) != 0, deadline);
    QVERIFY(mp4s(dest).isEmpty());
    // A later run may start.
    AvExportManager next(fakeEnvironment("ok"));
    QCOMPARE(run(next, {m_three[0]}, {0}, {}, dest, false, false).how, QStringLiteral("complete"));
}

void TestAvExporter::nothingToExport()
{
    // Start and end in the name are both 12:00:00, which makes a length of 0 although the file
    // holds 3 s.
    const QString zero = renamedCopy(m_three[0], m_dir.filePath("zero"),
                                     "0000000000001234-260102-120000-120000-1HP201000001.nvr");
    AvExportManager manager(fakeEnvironment("ok"));
    QSignalSpy started(&manager, &AvExportManager::exportStarted);
    // The header would supply the real times, so it stays unread and those of the name count.
    m_parseHeaders = false;
    const RunEnd end = run(manager, {zero}, {0}, {}, m_dir.filePath("zero out"), false, false);
    m_parseHeaders = true;
    QCOMPARE(end.how, QStringLiteral("refused"));
    QCOMPARE(end.message, QStringLiteral("None of the chosen recordings has any length to export."));
    // exportStarted is sent even for a refused export and may arrive after run() has returned.
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, deadline);
    QVERIFY(!manager.running());
    // The log is shared by all tests and need not exist yet. Where it does, no call in it may name
    // this recording.
    QFile log(m_dir.filePath("fake.log"));
    if (log.open(QIODevice::ReadOnly))
        QVERIFY(!QString::fromLocal8Bit(log.readAll()).contains("120000-120000"));
}

void TestAvExporter::ffmpegMissing()
{
    ExportEnvironment environment = fakeEnvironment("ok");
    // An empty program path means that no ffmpeg was found. The export is then refused with the
    // same text that ffmpegMessage() shows, before any work begins.
    environment.ffmpegProgram.clear();
    AvExportManager manager(environment);
    QVERIFY(manager.ffmpegMissing());
    QVERIFY(manager.ffmpegMessage().contains("ffmpeg was not found"));
    const RunEnd end = run(manager, {m_three[0]}, {0}, {}, m_dir.filePath("missing out"), false, false);
    QCOMPARE(end.how, QStringLiteral("refused"));
    QCOMPARE(end.message, manager.ffmpegMessage());
    QVERIFY(!manager.running());
    AvExportManager present(fakeEnvironment("ok"));
    QVERIFY(!present.ffmpegMissing());
}

void TestAvExporter::ffmpegGone()
{
    // Found at start-up, gone when the export runs.
    ExportEnvironment environment = realEnvironment();
    // A path that is set but leads nowhere is not noticed beforehand, so the run begins and then
    // fails instead of being refused.
    environment.ffmpegProgram = m_dir.filePath("gone/ffmpeg");
    AvExportManager manager(environment);
    const RunEnd end = run(manager, {m_three[0]}, {0}, {}, m_dir.filePath("gone out"), false, false);
    QCOMPARE(end.how, QStringLiteral("failed"));
    // The text in the brackets comes from the system, so only the beginning is compared.
    QVERIFY2(end.message.startsWith("ffmpeg did not start ("), qPrintable(end.message));
    QVERIFY(mp4s(m_dir.filePath("gone out")).isEmpty());
}

void TestAvExporter::noOutputFails_data()
{
    QTest::addColumn<bool>("truncated");
    QTest::addColumn<QList<int>>("video");
    QTest::addColumn<QList<int>>("audio");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("files");
    const QString noFrames = "No file was exported for V 2-260102-110000-110003: "
                             "the recording holds no frames of the chosen channels";
    // The recordings have two channels: channel index 3 has no frames.
    QTest::newRow("chosen channel without frames") << false << QList<int>{3} << QList<int>{3} << "failed" << noFrames
                                                   << QStringList();
    QTest::newRow("recording ends after its header") << true << QList<int>{0, 1} << QList<int>{0, 1} << "failed"
                                                     << noFrames << QStringList();
    // What the run completes with: nothing chosen, or some chosen channel with frames.
    QTest::newRow("nothing chosen") << false << QList<int>{} << QList<int>{} << "complete" << QString() << QStringList();
    // One chosen channel with frames is enough: the run completes with CH1 alone and does not
    // report index 3.
    QTest::newRow("one chosen channel without frames")
        << false << QList<int>{0, 3} << QList<int>{} << "complete" << QString()
        << QStringList{"V 2-260102-110000-110003-CH1.mp4"};
}

void TestAvExporter::noOutputFails()
{
    QFETCH(bool, truncated);
    QFETCH(QList<int>, video);
    QFETCH(QList<int>, audio);
    QFETCH(QString, how);
    QFETCH(QString, message);
    QFETCH(QStringList, files);
    QString recording = m_three[0];
    if (truncated) {
        // The header intact (it names the set), the records cut off before the first one ends.
        recording = renamedCopy(m_three[0], m_dir.filePath("cut"), QFileInfo(m_three[0]).fileName());
        QVERIFY(!recording.isEmpty());
        // The shared recording must stay whole, hence the copy, which keeps the name so that the
        // set and the expected message stay the same.
        QVERIFY(QFile::resize(recording, NvrWriter::HeaderAreaSize + 40));
    }
    const QString dest = m_dir.filePath("no output");
    // All rows use this folder, and a file from an earlier one would change the list or lead to a
    // " (2)" name.
    QDir(dest).removeRecursively();
    AvExportManager manager(realEnvironment());
    const RunEnd end = run(manager, {recording}, video, audio, dest, false, false);
    QVERIFY2(end.how == how, qPrintable(end.how + ": " + end.message));
    QCOMPARE(end.message, message);
    QCOMPARE(mp4s(dest), files);
    QVERIFY(!manager.running());
}

void TestAvExporter::stopBeforeFirstSet()
{
    // Stopped before the pool job has begun the run: the stop holds, nothing completes.
    const QString dest = m_dir.filePath("stopped out");
    AvExportManager manager(realEnvironment());
    auto file = std::make_unique<NvrPlaybackFile>(m_three[0], NvrPlaybackFile::Local);
    file->ParseFileHeader(false);
    QSignalSpy failed(&manager, &AvExportManager::exportFailed);
    QSignalSpy complete(&manager, &AvExportManager::exportComplete);
    manager.startExportAsync({file.get()}, {0}, {}, dest, false, false, true);
    manager.abort();
    // Waiting for either signal lets a wrongly completed run fail on the next line at once instead
    // of after the deadline.
    QTRY_VERIFY_WITH_TIMEOUT(failed.count() + complete.count() > 0, deadline);
    QCOMPARE(complete.count(), 0);
    QCOMPARE(failed.first().first().toString(), QStringLiteral("Export stopped"));
    QVERIFY(mp4s(dest).isEmpty());
    QVERIFY(!manager.running());
    // The next run is not stopped by the old request.
    QCOMPARE(run(manager, {m_three[0]}, {0}, {}, dest, false, false).how, QStringLiteral("complete"));
    QCOMPARE(mp4s(dest), QStringList{"V 2-260102-110000-110003-CH1.mp4"});
}

void TestAvExporter::realPerChannel()
{
    const QString dest = m_dir.filePath("real out 'one' #3");
    AvExportManager manager(realEnvironment());
    const RunEnd end = run(manager, {m_four}, {0, 1, 2, 3}, {1, 2, 3}, dest, false, false);
    QVERIFY2(end.how == "complete", qPrintable(end.message));
    // The vehicle number was made safe before it named anything.
    const QString stem = "Bus #7 _O'Neil____x-260102-101500-101503";
    QCOMPARE(mp4s(dest), (QStringList{stem + "-CH1.mp4", stem + "-CH2.mp4", stem + "-CH3.mp4", stem + "-CH4.mp4"}));
    for (int c = 0; c < 4; ++c) {
        const Probe p = ffprobe(QDir(dest).filePath(stem + QStringLiteral("-CH%1.mp4").arg(c + 1)));
        // At 10 frames per second one frame lasts 0.1 s, so the length may be off by a single
        // frame; 1e-6 allows for rounding.
        QVERIFY2(qAbs(p.duration - 3.0) <= 0.1 + 1e-6, qPrintable(QString::number(p.duration)));
        QVERIFY(p.video);
        QCOMPARE(p.width, 160);
        QCOMPARE(p.height, 120);
        QVERIFY2(qAbs(p.fps - 10) < 0.05, qPrintable(QString::number(p.fps)));
        // Channel index 0's audio is not chosen; mu-law, AAC and Opus come through.
        QCOMPARE(p.audio, c > 0);
    }
    QVERIFY(!QFileInfo::exists(m_data + "/temp/" + stem));
}

void TestAvExporter::realJoined()
{
    const QString dest = m_dir.filePath("joined out");
    AvExportManager manager(realEnvironment());
    const RunEnd end = run(manager, m_three, {0, 1}, {0, 1}, dest, true, false);
    QVERIFY2(end.how == "complete", qPrintable(end.message));
    QCOMPARE(end.setsStarted.size(), 1);
    QCOMPARE(mp4s(dest), (QStringList{"V 2-260102-110000-110009-CH1.mp4", "V 2-260102-110000-110009-CH2.mp4"}));
    for (const QString& name : mp4s(dest)) {
        const Probe p = ffprobe(QDir(dest).filePath(name));
        // Three times 3 s. The tolerance is still one frame for the whole file, so an error at
        // each join would add up and show.
        QVERIFY2(qAbs(p.duration - 9.0) <= 0.1 + 1e-6, qPrintable(QString::number(p.duration)));
        QVERIFY2(qAbs(p.fps - 10) < 0.05, qPrintable(QString::number(p.fps)));
        QCOMPARE(p.width, 160);
        QVERIFY(p.audio);
    }
}

void TestAvExporter::realTiled()
{
    const QString dest = m_dir.filePath("tiled out");
    AvExportManager manager(realEnvironment());
    const RunEnd end = run(manager, {m_four}, {0, 1, 2, 3}, {1, 2, 3}, dest, false, true);
    QVERIFY2(end.how == "complete", qPrintable(end.message));
    // All channels share one picture, so the name has no "-CH" part.
    const QString name = "Bus #7 _O'Neil____x-260102-101500-101503.mp4";
    QCOMPARE(mp4s(dest), QStringList{name});
    const Probe p = ffprobe(QDir(dest).filePath(name));
    QVERIFY2(qAbs(p.duration - 3.0) <= 0.1 + 1e-6, qPrintable(QString::number(p.duration)));
    // The size of the tiled picture does not follow from the channels: four of 160 by 120 in two
    // rows would make only 320 by 240.
    QCOMPARE(p.width, 1888);
    QCOMPARE(p.height, 960);
    QVERIFY2(qAbs(p.fps - 10) < 0.05, qPrintable(QString::number(p.fps)));
    QVERIFY(p.audio);
}

void TestAvExporter::realHeaderHoldsRecordShapedBytes_data()
{
    QTest::addColumn<qint64>("dataSizeField");
    QTest::newRow("key frame") << qint64(-1);
    // About 2 GB, far more than the file holds. A reader that believed it would jump past every
    // real record.
    QTest::newRow("key frame with a huge size") << qint64(0x7fff0000);
}

void TestAvExporter::realHeaderHoldsRecordShapedBytes()
{
    QFETCH(qint64, dataSizeField);
    // A key frame of channel 0 at time 0, as a record would hold it, inside the header
    // document: it is no frame of the recording, and its size jumps over nothing.
    const QByteArray shaped = NvrWriter::videoRecord('0', '0', 0, QByteArray(), QByteArray(64, '\x01'), dataSizeField);
    NvrRecordingPlan plan;
    NvrRecordingPlan::Channel channel;
    channel.size = QSize(160, 120);
    channel.fps = 10;
    plan.channels = {channel};
    plan.duration = 3.0;
    // The ordinary header with one more binary element, so the header still reads normally and
    // only its raw bytes look like a record.
    plan.header.rawDocument = NvrWriter::withBinaryElement(NvrWriter::headerDocument(plan.header), "blob", shaped);
    NvrWriter writer(plan);
    // Each row gets its own folder, and its destination is named after it, so the exactly one file
    // expected below is from this row.
    const QString folder = m_dir.filePath(QStringLiteral("shaped %1").arg(QTest::currentDataTag()));
    QDir().mkpath(folder);
    const QString path = writer.writeInto(folder);
    QVERIFY2(!path.isEmpty(), qPrintable(writer.error()));
    QVERIFY(writer.bytes().indexOf(shaped) < NvrWriter::HeaderAreaSize);

    const QString dest = folder + QStringLiteral(" out");
    AvExportManager manager(realEnvironment());
    const RunEnd end = run(manager, {path}, {0}, {}, dest, false, false);
    QVERIFY2(end.how == "complete", qPrintable(end.message));
    const QStringList written = mp4s(dest);
    QCOMPARE(written.size(), 1);
    const Probe p = ffprobe(QDir(dest).filePath(written.first()));
    QVERIFY(p.video);
    // Length and rate come out right only if the real records are read from the first to the last.
    QVERIFY2(qAbs(p.duration - 3.0) <= 0.1 + 1e-6, qPrintable(QString::number(p.duration)));
    QVERIFY2(qAbs(p.fps - 10) < 0.05, qPrintable(QString::number(p.fps)));
}

// Provides a QCoreApplication without a window system; the event loops, QProcess and the
// aboutToQuit call above depend on it.
QTEST_GUILESS_MAIN(TestAvExporter)
#include "tst_avexporter.moc"
