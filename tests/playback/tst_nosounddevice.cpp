/*
 * Writes one four-channel recording with mu-law audio and plays it twice in a process whose sound
 * output cannot open. The pictures must keep coming, and the log must hold one warning for both
 * runs together. initTestCase() breaks the ALSA and PulseAudio setup before any player exists, so
 * it has to run first. The two runs are linked by process-wide state behind QmlMediaConfig: the
 * first meets the failure, the second starts from its result.
 */
#include "LogManager.h"
#include "MemoryCredentialStore.h"
#include "NvrPlaybackFile.h"
#include "NvrWriter.h"
#include "OemManager.h"
#include "PlaybackTestSupport.h"
#include "Qarn4AudioFrameSource.h"
#include "Qarn4FrameManager.h"
#include "QmlMediaPlayer.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <memory>

using namespace PlaybackTestSupport;

namespace {

constexpr int fps = 25;
constexpr double seconds = 4.0;
const QByteArray warning = "Warning: no sound device could be opened; playing without sound";

// Adds up the matches in each log_*.log of the directory, whichever process wrote it, so the
// expected total of 1 needs a directory that starts without this warning. The files are read
// afresh on each call, which lets the caller poll.
int warningLines()
{
    int count = 0;
    const QDir logs(OemManager::getLogDirectory());
    for (const QString& name : logs.entryList({QStringLiteral("log_*.log")}, QDir::Files))
        count += TestSupport::readFile(logs.filePath(name)).count(warning);
    return count;
}

} // namespace

// A machine without a sound device (ALSA's default names a card that is not there,
// no sound server): the pictures play on, and the run says so once in its log. The
// fallback holds for the rest of the process, hence a test program of its own.
class TestNoSoundDevice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void picturesPlayAndOneWarning();

private:
    QTemporaryDir m_dir;
};

void TestNoSoundDevice::initTestCase()
{
    QUELLAR_PREPARE_APPLICATION();
    CredentialStore::setDefaultStore(std::make_shared<MemoryCredentialStore>());
    QVERIFY(m_dir.isValid());
    // Opening a file for writing does not create its directory, so the home directory must exist
    // first.
    QVERIFY(QDir().mkpath(QDir::homePath()));
    QFile asoundrc(QDir::home().filePath(QStringLiteral(".asoundrc")));
    QVERIFY(asoundrc.open(QIODevice::WriteOnly | QIODevice::Truncate));
    asoundrc.write("pcm.!default { type hw card 29 }\nctl.!default { type hw card 29 }\n");
    asoundrc.close();
    // A socket path that does not exist makes the PulseAudio connection fail, so sound cannot get
    // out past the broken ALSA default.
    qputenv("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    qputenv("PULSE_RUNTIME_PATH", QFile::encodeName(m_dir.filePath(QStringLiteral("pulse"))));
    LogManager::writeInfo(QStringLiteral("test start"));
}

void TestNoSoundDevice::picturesPlayAndOneWarning()
{
    NvrRecordingPlan plan;
    for (int c = 0; c < 4; ++c) {
        NvrRecordingPlan::Channel channel;
        channel.channel = c;
        channel.size = QSize(320, 180);
        channel.fps = fps;
        channel.lumaCoded = true;
        channel.audio = NvrRecordingPlan::AudioCodec::MuLaw;
        plan.channels.append(channel);
    }
    plan.duration = seconds;
    NvrWriter writer(plan);
    const QString path = writer.writeInto(m_dir.path());
    QVERIFY2(!path.isEmpty(), qPrintable(writer.error()));

    // Two recordings in a row: the second starts on the silent output at once.
    for (int run = 0; run < 2; ++run) {
        // Locals are destroyed in reverse order: the watchers go before the engine whose players
        // they watch, and the engine before the file it was given.
        NvrPlaybackFile file(path, NvrPlaybackFile::Local);
        Qarn4FrameManager engine(&file);
        std::array<std::unique_ptr<PictureWatcher>, 4> watchers;
        for (int c = 0; c < 4; ++c) {
            watchers[size_t(c)] = std::make_unique<PictureWatcher>();
            watchers[size_t(c)]->setSource(engine.getVlcPlayer(c));
        }
        // Read before play(): in run 0 no output has failed yet, so the dummy output must be
        // absent; in run 1 it must already be among the arguments.
        const QStringList audioArguments =
            static_cast<Qarn4AudioFrameSource*>(engine.audioSource(0))->player()->config().libvlcArguments();
        QCOMPARE(audioArguments.contains(QStringLiteral("--aout=adummy")), run > 0);

        QSignalSpy finished(&engine, &FrameManager::onFileFinished);
        engine.setAudioChannel(0);
        engine.play();
        QVERIFY(finished.wait(120000));
        QVERIFY(QmlMediaConfig::isAudioOutputUnavailable());
        for (int c = 0; c < 4; ++c) {
            const int pictures = watchers[size_t(c)]->codes.size();
            // 4.0 s at 25 fps gives 100 pictures, and 100 * 9 / 10 = 90 must arrive, leaving room
            // for a few dropped ones.
            QVERIFY2(pictures >= int(seconds * fps) * 9 / 10,
                     qPrintable(QStringLiteral("channel %1 run %2: %3 pictures").arg(c).arg(run).arg(pictures)));
        }
        // The total covers both runs, so it must still be 1 after the second.
        QTRY_COMPARE_WITH_TIMEOUT(warningLines(), 1, 10000);
    }
}

QTEST_MAIN(TestNoSoundDevice)
#include "tst_nosounddevice.moc"
