// The playback engine playing a recording from the test storage server (tevsim) on
// loopback, headless (Xvfb, ALSA null device), as it plays local recordings.
#include "FrameManagerFactory.h"
#include "NvrPlaybackFile.h"
#include "NvrWriter.h"
#include "PlaybackTestSupport.h"
#include "Qarn4FrameManager.h"
#include "Qarn4FrameSource.h"
#include "QtMessageGuard.h"
#include "RecordingDeviceFactory.h"
#include "ServerRecordingCreator.h"
#include "ServerTestSupport.h"
#include "TevsimProcess.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <memory>

using namespace PlaybackTestSupport;

namespace {

constexpr int fps = 25;
// The code of picture n is n % 28, so picture 28 starts again at 0.
constexpr int gop = 28; // the pictures whose luma code is 0 are the key frames

// Four channels with sound, matching the four players that openPlayback() watches. The luma codes
// let a test tell from a shown picture which one it was.
NvrRecordingPlan lumaPlan(double seconds)
{
    NvrRecordingPlan plan;
    for (int c = 0; c < 4; ++c) {
        NvrRecordingPlan::Channel channel;
        channel.channel = c;
        channel.size = QSize(320, 180);
        channel.fps = fps;
        channel.gop = gop;
        channel.lumaCoded = true;
        channel.audio = NvrRecordingPlan::AudioCodec::MuLaw;
        plan.channels.append(channel);
    }
    plan.duration = seconds;
    return plan;
}

// Members are destroyed in reverse order, so the watchers go before the engine whose players they
// are attached to.
struct Playback {
    std::unique_ptr<Qarn4FrameManager> engine;
    std::array<std::unique_ptr<PictureWatcher>, 4> watchers;

    // Number of pictures the channel's watcher has noted so far. Tests take it as a mark and wait
    // for it to grow.
    int pictures(int channel) const { return watchers[size_t(channel)]->codes.size(); }
};

// Call startServer() first: a TEV file gets its device from the creator that is registered there.
std::unique_ptr<Playback> openPlayback(const QString& serverPath)
{
    auto playback = std::make_unique<Playback>();
    NvrPlaybackFile file(serverPath, NvrPlaybackFile::TEV);
    FrameManagerFactory factory;
    // The factory's result is cast without a check, and the unique_ptr takes over its ownership.
    playback->engine.reset(static_cast<Qarn4FrameManager*>(factory.getQarn4FrameManager(&file)));
    for (int c = 0; c < 4; ++c) {
        playback->watchers[size_t(c)] = std::make_unique<PictureWatcher>();
        playback->watchers[size_t(c)]->setSource(playback->engine->getVlcPlayer(c));
    }
    return playback;
}

} // namespace

class TestServerPlayback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void playsSeeksAndSteps();
    void unansweredServerIsAReadErrorNotTheEnd();

private:
    bool startServer(TevsimProcess* server, TevLinkConfig* config, const QStringList& faults);

    QTemporaryDir m_dir;
    QString m_folder;
    QString m_serverPath;
    int m_frames = 0;
};

// Writes one recording that all tests share, so they must not change it. At 6 s and 25 fps,
// m_frames is 150.
void TestServerPlayback::initTestCase()
{
    QtMessageGuard::install();
    QVERIFY(m_dir.isValid());
    QVERIFY(useNullAudioDevice());
    m_folder = m_dir.filePath(QStringLiteral("recordings"));
    QVERIFY(QDir().mkpath(m_folder));
    const double seconds = 6.0;
    m_frames = int(seconds * fps);
    NvrWriter writer(lumaPlan(seconds));
    QVERIFY2(!writer.writeInto(m_folder).isEmpty(), qPrintable(writer.error()));
    // The server is asked by a Windows-style path, with the vehicle as a folder, although the file
    // itself lies directly in m_folder.
    m_serverPath = QStringLiteral("D:\\Recordings\\%1\\%2").arg(writer.plan().header.vehicleNumber, writer.fileName());
}

void TestServerPlayback::cleanup()
{
    // The creator was made for a server that lives only as long as the test function, so it must
    // not stay registered for the next test.
    RecordingDeviceFactory::setCreator(NvrPlaybackFile::TEV, RecordingDeviceFactory::Creator());
    const QStringList messages = QtMessageGuard::take();
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
}

// Starts a server on m_folder with the given faults and makes TEV recordings open through it. On
// failure it logs the reason, returns false and leaves the registered creator as it was.
bool TestServerPlayback::startServer(TevsimProcess* server, TevLinkConfig* config, const QStringList& faults)
{
    *config = ServerTestSupport::linkConfig(0);
    // The faults are part of the name, so servers started with different faults get working
    // folders of their own.
    const QString work = m_dir.filePath(QStringLiteral("server-%1").arg(faults.join(QLatin1Char('-'))));
    QDir().mkpath(work);
    QString error;
    if (!server->start(QStringLiteral(TEVSIM_BINARY), m_folder, *config, work, faults, &error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    // The config began with port 0, and the real port is known only once the server runs. The
    // creator must be made after this line or it would get the wrong port.
    config->port = server->port();
    RecordingDeviceFactory::setCreator(NvrPlaybackFile::TEV, makeServerRecordingCreator(*config));
    return true;
}

void TestServerPlayback::playsSeeksAndSteps()
{
    TevsimProcess server;
    TevLinkConfig config;
    QVERIFY(startServer(&server, &config, QStringList()));
    std::unique_ptr<Playback> playback = openPlayback(m_serverPath);
    Qarn4FrameManager* engine = playback->engine.get();
    // Both spies are connected before play() so that no early signal is missed.
    QSignalSpy finished(engine, &FrameManager::onFileFinished);
    QSignalSpy failed(engine, &FrameManager::onReadError);

    // Every picture of every channel, in order, to the end.
    engine->play();
    QVERIFY(finished.wait(60000));
    for (int c = 0; c < 4; ++c) {
        const QVector<int>& codes = playback->watchers[size_t(c)]->codes;
        // Of 150 pictures at least 135 must have been shown, which leaves room for a few dropped
        // on a slow machine.
        QVERIFY2(codes.size() >= m_frames * 9 / 10,
                 qPrintable(QStringLiteral("channel %1: %2 pictures").arg(c).arg(codes.size())));
        // The last picture may be replaced by the end before the surface shows it.
        const int last = (m_frames - 1) % gop;
        // The last picture is number 149 and 149 % 28 = 9, so the final code must be 9 or 8.
        QVERIFY2(codes.last() == last || codes.last() == last - 1, qPrintable(QString::number(codes.last())));
        const QVector<int> steps = codeSteps(codes);
        // A step of 2 means that one picture between two shown ones was dropped. Larger gaps fail.
        QVERIFY(std::all_of(steps.begin(), steps.end(), [](int step) { return step <= 2; }));
    }

    // Back to the middle, paused: each frame step shows the next picture on every channel.
    std::array<int, 4> beforeSeek{};
    // Marks are taken before the seek, so pictures from the first run through the file don't count
    // as new ones.
    for (int c = 0; c < 4; ++c)
        beforeSeek[size_t(c)] = playback->pictures(c);
    engine->seek(0.5f);
    engine->play();
    // Plays on from there: a few new pictures on every channel before the pause.
    for (int c = 0; c < 4; ++c)
        QTRY_VERIFY_WITH_TIMEOUT(playback->pictures(c) > beforeSeek[size_t(c)] + 5, 20000);
    engine->pause();
    QTest::qWait(500); // a picture already on its way may still arrive
    // Taken only after the delay above, so that a picture still on its way at the pause isn't
    // mistaken for the step's.
    std::array<int, 4> before{};
    for (int c = 0; c < 4; ++c)
        before[size_t(c)] = playback->pictures(c);
    // A single call on the engine, after which each of the four channels must show something new.
    engine->stepForward();
    for (int c = 0; c < 4; ++c)
        QTRY_VERIFY_WITH_TIMEOUT(playback->pictures(c) > before[size_t(c)], 10000);
    // Covers the whole test: the first run, the seek and the step.
    QCOMPARE(failed.count(), 0);
}

void TestServerPlayback::unansweredServerIsAReadErrorNotTheEnd()
{
    TevsimProcess server;
    TevLinkConfig config;
    QVERIFY(startServer(&server, &config, {QStringLiteral("drop:ReadFilePayload")}));
    std::unique_ptr<Playback> playback = openPlayback(m_serverPath);
    Qarn4FrameManager* engine = playback->engine.get();
    QSignalSpy finished(engine, &FrameManager::onFileFinished);
    QSignalSpy failed(engine, &FrameManager::onReadError);
    engine->play();
    QVERIFY(failed.wait(30000));
    // wait() returns false when the time passes without a signal, so this line takes the full 3 s
    // when the test passes.
    QVERIFY(!finished.wait(3000));
    // After the read error the four sources must still be open, unlike at a regular end of the
    // recording.
    for (int c = 0; c < 4; ++c)
        QVERIFY(!static_cast<Qarn4FrameSource*>(engine->videoSource(c))->getIsClosed());
    // This test expects a logged error. It is taken out here because cleanup() would fail on it
    // otherwise.
    const QStringList messages = QtMessageGuard::take();
    QVERIFY2(!messages.isEmpty() && messages.first().contains(QLatin1String("reading the recording failed")),
             qPrintable(messages.join('\n')));
}

// Needs an application with a GUI, unlike the other tests here, since pictures are shown on
// surfaces.
QTEST_MAIN(TestServerPlayback)
#include "tst_serverplayback.moc"
