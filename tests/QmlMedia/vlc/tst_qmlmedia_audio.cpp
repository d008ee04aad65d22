/*
 * Runs the equalizer, rate, mute and volume wrappers against real libvlc media players, both
 * closed and open. init() makes a new libvlc instance for each test function, and cleanup() drops
 * it before requiring that no Qt message was collected. Players are locals of the test functions,
 * so they are gone before their instance. Tests that need sound send the decoded samples into
 * AudioTap, play the generated sine file and poll, because a change reaches the output some blocks
 * later.
 */
#include "QmlMediaAudio.h"
#include "QmlMediaInput.h"
#include "player.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>

#include "TestInstance.h"
#include "TestMedia.h"
#include "QtMessageGuard.h"

class TestQmlMediaAudio : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void bandFrequencies_data();
    void bandFrequencies();
    void presets();
    void closedPlayerHasNoEqualizer();
    void equalizerOperations();
    void equalizerFromPreset();
    void equalizerShapesPlayedSound();
    void rate();
    void muteAndVolumeSignals();
    void releasesEqualizerAfterPlayerClosed();

private:
    QTemporaryDir m_dir;
    QString m_wav;
    std::unique_ptr<TestInstance> m_instance;
};

namespace {

// Upper bound in milliseconds for the polling waits; they end as soon as their condition holds.
constexpr int Timeout = 15000;

// Receives the decoded sound through libvlc's audio callbacks and keeps the level of the
// latest block.
class AudioTap
{
public:
    void attach(libvlc_media_player_t* mp)
    {
        // libvlc keeps this pointer for the callback, so the tap must stay in place until playback
        // has stopped.
        libvlc_audio_set_callbacks(mp, &AudioTap::play, nullptr, nullptr, nullptr, nullptr, this);
        // Signed 16-bit native-endian mono. With one channel the callback's count equals the
        // number of samples, which play() relies on when it walks the buffer.
        libvlc_audio_set_format(mp, "S16N", 48000, 1);
    }
    float level() const { return m_rms; }
    int blocks() const { return m_blocks; }

    // Waits for a few fresh blocks so the level describes sound played after a change.
    bool settle(int count = 8)
    {
        // Counts from the current block, so with 40 blocks seen and count 8 it waits for block 48.
        // False means the deadline passed first, for example when playback stalled.
        const int start = m_blocks;
        QDeadlineTimer deadline(Timeout);
        while (m_blocks < start + count && !deadline.hasExpired())
            QTest::qWait(20);
        return m_blocks >= start + count;
    }

private:
    static void play(void* data, const void* samples, unsigned count, int64_t)
    {
        auto* self = static_cast<AudioTap*>(data);
        const auto* s = static_cast<const int16_t*>(samples);
        double sum = 0;
        for (unsigned i = 0; i < count; ++i)
            sum += double(s[i]) * s[i];
        // Root mean square scaled to 0..1: samples 16384 and -16384 give 16384 / 32768 = 0.5. An
        // empty block counts as silence, which avoids a division by zero.
        self->m_rms = count ? float(std::sqrt(sum / count) / 32768.0) : 0.0f;
        // Raised after the level is stored, so a reader that sees the new count also sees a level
        // at least that recent.
        ++self->m_blocks;
    }

    // Atomic because libvlc's audio thread writes both values while the test thread polls them.
    std::atomic<float> m_rms{0};
    std::atomic<int> m_blocks{0};
};

} // namespace

void TestQmlMediaAudio::initTestCase()
{
    QtMessageGuard::install();
    QVERIFY(m_dir.isValid());
    m_wav = TestMedia::makeSineWav(m_dir.path(), 60);
    QVERIFY2(!m_wav.isEmpty(), "ffmpeg could not make the test sound");
}

void TestQmlMediaAudio::init()
{
    m_instance = std::make_unique<TestInstance>();
    QVERIFY(m_instance->get());
}

void TestQmlMediaAudio::cleanup()
{
    // The instance goes first, so messages logged during its teardown are checked as well.
    m_instance.reset();
    QCOMPARE(QtMessageGuard::take(), QStringList());
}

void TestQmlMediaAudio::bandFrequencies_data()
{
    QTest::addColumn<int>("band");
    QTest::addColumn<double>("frequency");
    // Octave steps: 31.25 Hz doubled nine times gives 16000 Hz for band 9.
    const double expected[] = {31.25, 62.5, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    for (int band = 0; band < 10; ++band)
        QTest::addRow("band %d", band) << band << expected[band];
    // Both neighbours of the valid range 0..9 must report -1 instead of a frequency.
    QTest::newRow("negative band") << -1 << -1.0;
    QTest::newRow("past the last band") << 10 << -1.0;
}

void TestQmlMediaAudio::bandFrequencies()
{
    QFETCH(int, band);
    QFETCH(double, frequency);
    QCOMPARE(QmlMediaAudio::get_equalizer_band_count(), 10u);
    QCOMPARE(QmlMediaAudio::get_equalizer_band_frequency(band), frequency);
}

void TestQmlMediaAudio::presets()
{
    const unsigned count = QmlMediaAudio::get_equalizer_preset_count();
    QCOMPARE(count, 18u);
    QCOMPARE(QmlMediaAudio::get_equalizer_preset_name(0), QStringLiteral("Flat"));
    QCOMPARE(QmlMediaAudio::get_equalizer_preset_name(int(count) - 1), QStringLiteral("Techno"));
    QCOMPARE(QmlMediaAudio::get_equalizer_preset_name(int(count)), QString());
    QCOMPARE(QmlMediaAudio::get_equalizer_preset_name(-1), QString());
}

void TestQmlMediaAudio::closedPlayerHasNoEqualizer()
{
    vlc::player p;
    QmlMediaAudio audio(p);
    QVERIFY(!audio.enable_equalizer());
    QVERIFY(!audio.enable_equalizer_from_preset(2));
    // Unlike the boolean calls around it, this one reports 0 for success and -1 for failure.
    QCOMPARE(audio.create_new_equalizer(-1), -1);
    QVERIFY(!audio.get_equalizer_enabled());
    QVERIFY(!audio.set_equalizer_preamp(3));
    QVERIFY(!audio.set_equalizer_amp_at_index(0, 3));
    QCOMPARE(audio.get_equalizer_preamp(), 0.0);
    QCOMPARE(audio.get_equalizer_amp_at_index(0), 0.0);
    audio.disable_equalizer();
    // The band queries need no player.
    QCOMPARE(audio.get_equalizer_band_count(), 10u);
}

void TestQmlMediaAudio::equalizerOperations()
{
    vlc::player p;
    QVERIFY(p.open(m_instance->get()));
    QmlMediaAudio audio(p);

    // An open player is not enough: the setters fail until an equalizer exists.
    QVERIFY(!audio.set_equalizer_preamp(5));
    QVERIFY(!audio.set_equalizer_amp_at_index(2, 5));
    QVERIFY(!audio.get_equalizer_enabled());

    QVERIFY(audio.enable_equalizer());
    QVERIFY(audio.get_equalizer_enabled());
    QCOMPARE(audio.get_equalizer_preamp(), 0.0);
    QVERIFY(audio.set_equalizer_preamp(5));
    QCOMPARE(audio.get_equalizer_preamp(), 5.0);
    // A second enable keeps the first equalizer with its values.
    QVERIFY(audio.enable_equalizer());
    // Preset 7 is not applied although the call succeeds; the preamp of 5 stays. Replacing an
    // existing equalizer takes create_new_equalizer().
    QVERIFY(audio.enable_equalizer_from_preset(7));
    QCOMPARE(audio.get_equalizer_preamp(), 5.0);

    // NaN compares false with both limits, so clamping by comparison could let it through. It has
    // to be refused with the old value kept.
    QVERIFY(!audio.set_equalizer_preamp(std::numeric_limits<double>::quiet_NaN()));
    QCOMPARE(audio.get_equalizer_preamp(), 5.0);
    // A finite value beyond the range is accepted but clamped: 35 dB becomes 20 dB.
    QVERIFY(audio.set_equalizer_preamp(35));
    QCOMPARE(audio.get_equalizer_preamp(), 20.0);

    QVERIFY(audio.set_equalizer_amp_at_index(3, -7.5));
    QCOMPARE(audio.get_equalizer_amp_at_index(3), -7.5);
    QCOMPARE(audio.get_equalizer_amp_at_index(4), 0.0);
    QVERIFY(!audio.set_equalizer_amp_at_index(10, 1));
    QVERIFY(!audio.set_equalizer_amp_at_index(-1, 1));
    QCOMPARE(audio.get_equalizer_amp_at_index(10), 0.0);
    QCOMPARE(audio.get_equalizer_amp_at_index(-1), 0.0);

    audio.disable_equalizer();
    QVERIFY(!audio.get_equalizer_enabled());
    QCOMPARE(audio.get_equalizer_preamp(), 0.0);
    QCOMPARE(audio.get_equalizer_amp_at_index(3), 0.0);
    QVERIFY(!audio.set_equalizer_preamp(1));
    // A new one starts flat.
    QVERIFY(audio.enable_equalizer());
    QCOMPARE(audio.get_equalizer_preamp(), 0.0);
    QCOMPARE(audio.get_equalizer_amp_at_index(3), 0.0);
    audio.destroy_equalizer();
    QVERIFY(!audio.get_equalizer_enabled());
}

void TestQmlMediaAudio::equalizerFromPreset()
{
    vlc::player p;
    QVERIFY(p.open(m_instance->get()));
    QmlMediaAudio audio(p);
    const unsigned preset = 13;  // "Rock"
    // Built directly through libvlc, so the expected values come from the library and are not
    // written out here. This test owns it and has to release it.
    libvlc_equalizer_t* reference = libvlc_audio_equalizer_new_from_preset(preset);
    QVERIFY(reference);

    QVERIFY(audio.enable_equalizer_from_preset(int(preset)));
    QCOMPARE(audio.get_equalizer_preamp(), double(libvlc_audio_equalizer_get_preamp(reference)));
    // Guards against an empty proof: if the preset were flat, the loop would also pass for an
    // equalizer that ignored it.
    bool shaped = false;
    for (unsigned band = 0; band < QmlMediaAudio::get_equalizer_band_count(); ++band) {
        const float amp = libvlc_audio_equalizer_get_amp_at_index(reference, band);
        QCOMPARE(audio.get_equalizer_amp_at_index(int(band)), double(amp));
        shaped = shaped || amp != 0;
    }
    QVERIFY(shaped);
    libvlc_audio_equalizer_release(reference);

    // Replacing: a flat one for -1, nothing at all for an unknown preset.
    QVERIFY(audio.set_equalizer_amp_at_index(0, 9));
    QCOMPARE(audio.create_new_equalizer(-1), 0);
    QCOMPARE(audio.get_equalizer_amp_at_index(0), 0.0);
    // A failed replacement does not bring the previous equalizer back; the player is left with
    // none.
    QCOMPARE(audio.create_new_equalizer(999), -1);
    QVERIFY(!audio.get_equalizer_enabled());
    QCOMPARE(audio.create_new_equalizer(-7), -1);
    QVERIFY(!audio.get_equalizer_enabled());
}

void TestQmlMediaAudio::equalizerShapesPlayedSound()
{
    vlc::player p;
    QVERIFY(p.open(m_instance->get()));
    QmlMediaAudio audio(p);
    AudioTap tap;
    // The callbacks have to be in place before play(), as libvlc picks its audio output when
    // playback starts.
    tap.attach(p.basic_player().get_mp());
    QCOMPARE(p.add_media(m_wav.toUtf8().constData(), true), 0);
    p.play();
    QTRY_VERIFY_WITH_TIMEOUT(tap.blocks() > 0, Timeout);
    QVERIFY(tap.settle());
    const float plain = tap.level();
    // The later checks are ratios of this level, so a nearly silent start would make them
    // meaningless.
    QVERIFY2(plain > 0.05f, qPrintable(QString::number(plain)));

    // Each accepted change reaches the sound being played. libvlc's equalizer keeps 12 dB
    // of headroom, so a flat one at 0 dB plays a quarter as loud.
    QVERIFY(audio.enable_equalizer());
    // 12 dB less is a factor of about 0.25, so the limit of one half leaves room for variation
    // between blocks.
    QTRY_VERIFY_WITH_TIMEOUT(tap.level() < plain / 2, Timeout);
    QVERIFY(tap.settle());
    const float flat = tap.level();
    QVERIFY(audio.set_equalizer_preamp(-20));
    // -20 dB is a factor of 0.1. With flat at 0.1 the level should fall to 0.01, below the limit
    // of 0.02.
    QTRY_VERIFY_WITH_TIMEOUT(tap.level() < flat / 5, Timeout);
    QVERIFY(audio.set_equalizer_preamp(0));
    QTRY_VERIFY_WITH_TIMEOUT(tap.level() > flat * 0.8f, Timeout);
    QVERIFY(audio.set_equalizer_amp_at_index(5, -20));  // the 1 kHz band
    // The tone's energy must lie mainly in this band for such a drop; cutting a distant band would
    // hardly change the level.
    QTRY_VERIFY_WITH_TIMEOUT(tap.level() < flat / 3, Timeout);

    audio.disable_equalizer();
    QVERIFY(!audio.get_equalizer_enabled());
    QTRY_VERIFY_WITH_TIMEOUT(tap.level() > plain * 0.7f, Timeout);
    // The wait above ends at the first loud enough block. Fresh blocks are needed before checking
    // that the level has not overshot.
    QVERIFY(tap.settle());
    QVERIFY(tap.level() < plain * 1.3f);
    // tap was declared after p and is destroyed before it, so playback must end while the
    // callback's target still exists.
    p.stop();
}

void TestQmlMediaAudio::rate()
{
    vlc::player closed;
    QmlMediaInput closedInput(closed);
    // Without an open player the rate is dropped, and the getter reports normal speed.
    closedInput.set_rate(2.0);
    QCOMPARE(closedInput.get_rate(), 1.0);

    vlc::player p;
    QVERIFY(p.open(m_instance->get()));
    QmlMediaInput input(p);
    AudioTap tap;
    tap.attach(p.basic_player().get_mp());
    QCOMPARE(input.get_rate(), 1.0);
    // Set before any media is there; the check after playback starts shows that the rate survives
    // the start.
    input.set_rate(0.5);
    QCOMPARE(input.get_rate(), 0.5);

    QCOMPARE(p.add_media(m_wav.toUtf8().constData(), true), 0);
    p.play();
    QTRY_COMPARE_WITH_TIMEOUT(input.get_state(), unsigned(libvlc_Playing), Timeout);
    QCOMPARE(input.get_rate(), 0.5);
    input.set_rate(2.0);
    QCOMPARE(input.get_rate(), 2.0);
    input.set_rate(1.25);
    QCOMPARE(input.get_rate(), 1.25);
    // The stream keeps playing at the new rate.
    QTRY_VERIFY_WITH_TIMEOUT(input.get_time() > 500, Timeout);
    QVERIFY(tap.settle());
    QCOMPARE(input.get_state(), unsigned(libvlc_Playing));
    p.stop();
}

void TestQmlMediaAudio::muteAndVolumeSignals()
{
    vlc::player p;
    QmlMediaAudio audio(p);
    QSignalSpy mute(&audio, &QmlMediaAudio::muteChanged);
    QSignalSpy volume(&audio, &QmlMediaAudio::volumeChanged);
    audio.set_mute(true);
    audio.set_volume(20);
    // Calls on a closed player change nothing, so they must not emit signals either.
    QCOMPARE(mute.count(), 0);
    QCOMPARE(volume.count(), 0);
    QCOMPARE(int(audio.get_channel()), -1);

    QVERIFY(p.open(m_instance->get()));
    audio.set_mute(true);
    audio.toggleMute();
    audio.set_volume(35);
    // set_mute() and toggleMute() give one signal each, the volume change one more on its own
    // signal.
    QCOMPARE(mute.count(), 2);
    QCOMPARE(volume.count(), 1);
}

void TestQmlMediaAudio::releasesEqualizerAfterPlayerClosed()
{
    // The player proxy closes its player before its audio object goes.
    vlc::player p;
    QVERIFY(p.open(m_instance->get()));
    auto audio = std::make_unique<QmlMediaAudio>(p);
    QVERIFY(audio->enable_equalizer());
    p.close();
    // Closing the player leaves the equalizer with the audio object. Setters fail now because
    // there is no player to apply it to.
    QVERIFY(audio->get_equalizer_enabled());
    QVERIFY(!audio->set_equalizer_preamp(3));
    // The equalizer must be released here without an open media player; p itself still exists.
    audio.reset();
}

QTEST_GUILESS_MAIN(TestQmlMediaAudio)
#include "tst_qmlmedia_audio.moc"
