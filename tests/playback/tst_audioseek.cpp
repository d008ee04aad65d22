// The sound of a recording through the real engine and libvlc after a seek: what the
// players play from the new position is all of what the recording holds there.
#include "FrameManagerFactory.h"
#include "FrameSource.h"
#include "MetadataAdapter.h"
#include "NvrPlaybackFile.h"
#include "NvrWriter.h"
#include "PlaybackTestSupport.h"
#include "Qarn4FrameManager.h"
#include "QmlMediaPlayer.h"
#include "QtMessageGuard.h"
#include "player.h"

#include <QMutex>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <memory>

#include <vlc/vlc.h>

using namespace PlaybackTestSupport;

namespace {

constexpr int fps = 25;
constexpr int rate = 48000;

/// What one audio player played, per stretch between two flushes (libvlc's audio
/// callbacks, called on its output thread).
struct SoundTap {
    QMutex mutex;
    QVector<qint64> stretches{0};

    static void play(void* data, const void*, unsigned count, int64_t)
    {
        auto* tap = static_cast<SoundTap*>(data);
        QMutexLocker lock(&tap->mutex);
        tap->stretches.last() += count;
    }
    static void flush(void* data, int64_t)
    {
        auto* tap = static_cast<SoundTap*>(data);
        QMutexLocker lock(&tap->mutex);
        tap->stretches.append(0);
    }
    int flushes()
    {
        QMutexLocker lock(&mutex);
        return stretches.size() - 1;
    }
    /// Samples played after the given number of flushes.
    qint64 samplesAfter(int flushCount)
    {
        QMutexLocker lock(&mutex);
        qint64 sum = 0;
        for (int i = flushCount + 1; i < stretches.size(); ++i)
            sum += stretches.at(i);
        return sum;
    }
    qint64 samples()
    {
        QMutexLocker lock(&mutex);
        qint64 sum = 0;
        for (qint64 n : qAsConst(stretches))
            sum += n;
        return sum;
    }
};

NvrRecordingPlan opusPlan(int channels, double seconds)
{
    NvrRecordingPlan plan;
    for (int c = 0; c < channels; ++c) {
        NvrRecordingPlan::Channel channel;
        channel.channel = c;
        channel.size = QSize(160, 96);
        channel.fps = fps;
        channel.gop = fps;
        channel.lumaCoded = true;
        channel.audio = NvrRecordingPlan::AudioCodec::Opus;
        plan.channels.append(channel);
    }
    plan.duration = seconds;
    return plan;
}

/// Where in the record area (0..1) the records right after the key frames of a frame index lie.
float afterKeyGroup(NvrWriter& writer, int frameIndex)
{
    qint64 end = -1;
    for (const NvrWrittenRecord& record : writer.records()) {
        if (record.kind == NvrWrittenRecord::Video && record.key && record.frameIndex == frameIndex)
            end = record.offset + record.size;
    }
    const qint64 span = writer.bytes().size() - NvrWriter::HeaderAreaSize;
    return end < 0 ? -1.0f : float(double(end - NvrWriter::HeaderAreaSize) / double(span));
}

} // namespace

class TestAudioSeek : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void seekPlaysAllSoundFromThere();

private:
    QTemporaryDir m_dir;
};

void TestAudioSeek::initTestCase()
{
    QtMessageGuard::install();
    QVERIFY(m_dir.isValid());
    QVERIFY(useNullAudioDevice());
}

void TestAudioSeek::cleanup()
{
    const QStringList messages = QtMessageGuard::take();
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
}

void TestAudioSeek::seekPlaysAllSoundFromThere()
{
    constexpr int channels = 2;
    // Longer than the queues hold: at the seek the players wait for the reader.
    constexpr int seconds = 10;
    NvrWriter writer(opusPlan(channels, seconds));
    const QString path = m_dir.filePath(QStringLiteral("opus%1.nvr").arg(seconds));
    if (!QFile::exists(path))
        QVERIFY2(writer.writeTo(path), qPrintable(writer.error()));
    // Right after the key frames at 5 s: the engine resumes at those key frames.
    const int keyIndex = seconds / 2 * fps;
    const float position = afterKeyGroup(writer, keyIndex);
    QVERIFY(position > 0.0f);
    const qint64 keyPts = writer.plan().startPts + qint64(keyIndex) * 1000000 / fps;
    std::array<qint64, channels> expected{};
    for (const NvrWrittenRecord& record : writer.records()) {
        if (record.kind == NvrWrittenRecord::Audio && record.pts >= keyPts)
            expected[size_t(record.channel)] += rate / 50; // 20 ms packets
    }

    NvrPlaybackFile file(path, NvrPlaybackFile::Local);
    FrameManagerFactory factory(MetadataAdapter::currentMetadata(), nullptr);
    std::unique_ptr<Qarn4FrameManager> engine(static_cast<Qarn4FrameManager*>(factory.getQarn4FrameManager(&file)));
    QVERIFY(engine);
    std::array<SoundTap, channels> taps;
    for (int c = 0; c < channels; ++c) {
        auto* player = static_cast<QmlMediaPlayer*>(engine->audioSource(c)->player());
        QVERIFY(player && player->get_player());
        libvlc_media_player_t* mp = player->get_player()->basic_player().get_mp();
        QVERIFY(mp);
        libvlc_audio_set_callbacks(mp, &SoundTap::play, nullptr, nullptr, &SoundTap::flush, nullptr,
                                   &taps[size_t(c)]);
        libvlc_audio_set_format(mp, "S16N", rate, 1);
    }
    std::array<std::unique_ptr<PictureWatcher>, 4> watchers;
    for (int c = 0; c < 4; ++c) {
        watchers[size_t(c)] = std::make_unique<PictureWatcher>();
        watchers[size_t(c)]->setSource(engine->getVlcPlayer(c));
    }
    // One channel heard, the other muted: their sound goes in packets of different lengths.
    engine->setAudioChannel(0);
    engine->play();
    for (int c = 0; c < channels; ++c)
        QTRY_VERIFY_WITH_TIMEOUT(taps[size_t(c)].samples() >= rate, 30000);
    // What was played before the seek goes with the first flush after it.
    std::array<int, channels> flushesBefore{};
    for (int c = 0; c < channels; ++c)
        flushesBefore[size_t(c)] = taps[size_t(c)].flushes();
    engine->seek(position);
    // Played to the end: the reader has finished and no more sound comes.
    QDeadlineTimer deadline(60000);
    std::array<qint64, channels> seen{};
    QElapsedTimer quiet;
    quiet.start();
    while (!deadline.hasExpired()) {
        QTest::qWait(50);
        bool moved = false;
        for (int c = 0; c < channels; ++c) {
            const qint64 now = taps[size_t(c)].samples();
            moved = moved || now != seen[size_t(c)];
            seen[size_t(c)] = now;
        }
        if (moved)
            quiet.restart();
        else if (engine->isFileFinished() && quiet.elapsed() >= 1500)
            break;
    }
    QVERIFY(!deadline.hasExpired());
    QStringList missing;
    for (int c = 0; c < channels; ++c) {
        const qint64 played = taps[size_t(c)].samplesAfter(flushesBefore[size_t(c)]);
        const qint64 want = expected[size_t(c)];
        // Less than a packet of slack for the output's own rounding; a lost hand-out is 20 ms or more.
        if (qAbs(played - want) >= rate / 100) {
            missing << QStringLiteral("channel %1 played %2 ms of the %3 ms from the key frames on")
                          .arg(c).arg(played * 1000 / rate).arg(want * 1000 / rate);
        }
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral("; "))));
}

QTEST_MAIN(TestAudioSeek)
#include "tst_audioseek.moc"
