/*
 * Checks that the gains and preamp set on an AudioEqualizer arrive unchanged in a libvlc player.
 * One test saves settings in one model, loads them in a second and applies that to the player; the
 * other connects the model's change signals to the player and then sends finite and non-finite
 * gains. In both, applyTo() carries the model's state over through a QmlMediaAudio built on an
 * open vlc::player. The tests share one libvlc instance, made before the first and released after
 * the last, and init() clears the stored keys so that neither sees the other's settings.
 */
#include "AudioBand.h"
#include "AudioEqualizer.h"
#include "QmlMediaAudio.h"
#include "player.h"

#include "EqualizerTestSupport.h"
#include "QtMessageGuard.h"

#include <QSignalSpy>
#include <QtTest>

#include <limits>
#include <vector>

#include <vlc/vlc.h>

using namespace EqualizerTestSupport;

// The equalizer model driving a real libvlc player (dummy audio and video outputs, not
// playing), the way the playback engine hands it to each audio player.
class TestAudioEqualizerPlayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void savedSettingsReachThePlayer();
    void changesFollowAndRefusedGainsStayAway();

private:
    // What an audio source does when the engine enables the equalizer.
    static void applyTo(QmlMediaAudio& audio, const AudioEqualizer& equalizer);

    // Owned by this class: made in initTestCase() and null until then or if libvlc refuses, which
    // is why cleanupTestCase() checks it.
    libvlc_instance_t* m_instance = nullptr;
};

void TestAudioEqualizerPlayer::initTestCase()
{
    QtMessageGuard::install();
    QString failure;
    QVERIFY2(prepareApplication(&failure), qPrintable(failure));
    std::vector<const char*> args = { "--quiet", "--no-video-title-show", "--vout=dummy", "--aout=adummy",
                                      "--no-stats" };
    m_instance = libvlc_new(int(args.size()), args.data());
    QVERIFY(m_instance);
}

void TestAudioEqualizerPlayer::cleanupTestCase()
{
    if (m_instance)
        libvlc_release(m_instance);
}

void TestAudioEqualizerPlayer::init()
{
    clearEqualizerKeys();
}

void TestAudioEqualizerPlayer::cleanup()
{
    const QStringList messages = QtMessageGuard::take();
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
}

void TestAudioEqualizerPlayer::applyTo(QmlMediaAudio& audio, const AudioEqualizer& equalizer)
{
    // The equalizer is switched on before a gain is set. A failed check returns only from this
    // helper: the failure is recorded, but the calling test runs on.
    QVERIFY(audio.enable_equalizer());
    QVERIFY(audio.set_equalizer_preamp(equalizer.preAmp()->value()));
    for (const AudioBand* band : equalizer.bandList())
        QVERIFY(audio.set_equalizer_amp_at_index(band->index(), band->value()));
}

void TestAudioEqualizerPlayer::savedSettingsReachThePlayer()
{
    {
        AudioEqualizer edited;
        edited.setEnabled(true);
        // Halves and quarters are exact in binary, so gains that libvlc holds as floats still
        // compare equal. Band 0 gets -9.25, band 4 gets -1.25.
        edited.preAmp()->setValue(-6.5);
        for (AudioBand* band : edited.bandList())
            band->setValue(band->index() * 2 - 9.25);
        edited.saveEqualizerSettings();
    }

    // The first model is gone by now, so these values can only come from the saved settings.
    AudioEqualizer equalizer;
    QVERIFY(equalizer.enabled());
    QCOMPARE(equalizer.bandList().size(), int(QmlMediaAudio::get_equalizer_band_count()));

    vlc::player player;
    QVERIFY(player.open(m_instance));
    {
        // The inner scope ends audio before the player it was built on is closed.
        QmlMediaAudio audio(player);
        applyTo(audio, equalizer);
        QVERIFY(audio.get_equalizer_enabled());
        QCOMPARE(audio.get_equalizer_preamp(), -6.5);
        for (const AudioBand* band : equalizer.bandList())
            QCOMPARE(audio.get_equalizer_amp_at_index(band->index()), band->index() * 2 - 9.25);
        audio.disable_equalizer();
        QVERIFY(!audio.get_equalizer_enabled());
    }
    player.close();
}

void TestAudioEqualizerPlayer::changesFollowAndRefusedGainsStayAway()
{
    AudioEqualizer equalizer;
    vlc::player player;
    QVERIFY(player.open(m_instance));
    {
        QmlMediaAudio audio(player);
        applyTo(audio, equalizer);
        // Nothing has been saved at this point, so this is the model's default preamp.
        QCOMPARE(audio.get_equalizer_preamp(), 10.0);

        // The engine forwards each change to the player.
        connect(&equalizer, &AudioEqualizer::preAmpValueChanged, &audio,
                [&audio](double value) { QVERIFY(audio.set_equalizer_preamp(value)); });
        // audio is the context object of both connections: they end with the inner scope, while
        // equalizer lives on.
        connect(&equalizer, &AudioEqualizer::bandValueChanged, &audio,
                [&audio](int index, double value) { QVERIFY(audio.set_equalizer_amp_at_index(index, value)); });

        AudioBand* band = equalizer.bandList().at(4);
        band->setValue(5.5);
        equalizer.preAmp()->setValue(-1.5);
        QCOMPARE(audio.get_equalizer_amp_at_index(4), 5.5);
        QCOMPARE(audio.get_equalizer_preamp(), -1.5);

        // libvlc would clamp an infinite gain to its limit; the model and the player
        // keep the last accepted value instead.
        for (double gain : { std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN() }) {
            band->setValue(gain);
            equalizer.preAmp()->setValue(gain);
            QCOMPARE(band->value(), 5.5);
            QCOMPARE(audio.get_equalizer_amp_at_index(4), 5.5);
            QCOMPARE(audio.get_equalizer_preamp(), -1.5);
        }
        audio.disable_equalizer();
    }
    player.close();
}

QTEST_GUILESS_MAIN(TestAudioEqualizerPlayer)
#include "tst_audioequalizerplayer.moc"
