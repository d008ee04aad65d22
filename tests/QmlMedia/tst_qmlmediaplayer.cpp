#include "QtMessageGuard.h"
#include "H264StreamInfo.h"
#include "PacketFeeder.h"
#include "QmlMediaConfig.h"
#include "QmlMediaI420Frame.h"
#include "QmlMediaPlayer.h"
#include "QmlMediaVideoOutput.h"
#include "QmlMediaVideoSurface.h"
#include "RegisterQmlMedia.h"
#include "player.h"

#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <memory>

namespace {

constexpr int videoFrames = 50; // 2 s at 25 fps
// Microseconds from one packet to the next: 1000000 / 25 = 40000.
constexpr qint64 videoStep = 40000;

// Receives the log hook's posts the way the log manager does.
class LogReceiver : public QObject
{
    Q_OBJECT

public:
    int count = 0;
    QStringList mentioningAdjust;

public slots:
    // Runs for each message posted to the receiver; the video test only needs the count to be
    // above zero, the adjust test needs the text.
    void writeVlcMessage(int level, const QString& message)
    {
        Q_UNUSED(level)
        ++count;
        // The double quotes belong to the pattern: a message counts only when it names "adjust" in
        // quotes, not when the word merely occurs in it.
        if (message.contains(QLatin1String("\"adjust\"")))
            mentioningAdjust.append(message);
    }
};

// Notes the luma in the middle of every picture handed to it.
class RecordingSurface : public QmlMediaVideoSurface
{
    Q_OBJECT

public:
    // pictureSize is the size of the planes, videoSize the visible size the frame reports. They
    // differ when libvlc has scaled the video into a padded picture.
    struct Picture {
        int luma;
        QSize pictureSize;
        QSize videoSize;
        bool fullRange;
    };
    QVector<Picture> pictures;

    // The base class gets every frame first, so the surface behaves as usual. Null and invalid
    // frames are passed on but not recorded.
    void presentFrame(const QSharedPointer<const QmlMediaI420Frame>& frame) override
    {
        QmlMediaVideoSurface::presentFrame(frame);
        if (!frame || !frame->isValid())
            return;
        const int x = frame->width() / 2;
        const int y = frame->height() / 2;
        // Row y starts at y * pitch, not y * width, because rows may be padded. For 320x240 the
        // sample is column 160 of row 120. The luma is stored as it lies in the plane, with no
        // range conversion.
        pictures.append({frame->plane(0)[y * int(frame->pitch(0)) + x], QSize(frame->width(), frame->height()),
                         frame->videoSize(), frame->isFullRange()});
    }
};

struct AudioCounter {
    // Atomic because libvlc delivers sound on a thread of its own while the test reads the total
    // on the main thread.
    std::atomic<qint64> samples {0};
};

// Has the signature of libvlc's audio play callback; data is the AudioCounter registered with it.
// The count is per channel, which for the mono format set in the test equals the number of
// samples.
void countSamples(void* data, const void* samples, unsigned count, int64_t pts)
{
    Q_UNUSED(samples)
    Q_UNUSED(pts)
    static_cast<AudioCounter*>(data)->samples += count;
}

// Returns the bytes ffmpeg wrote to output. A missing program, a run over 60 s, a non-zero exit
// code and an unreadable file all give an empty array, so callers need only test for emptiness.
// The -y lets the rows of a test write the same file name again.
QByteArray runFfmpeg(const QStringList& arguments, const QString& output)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return QByteArray();
    QProcess process;
    process.start(ffmpeg, QStringList{"-v", "error", "-y"} + arguments + QStringList{output});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QByteArray();
    QFile file(output);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Frame n of the test stream has the luma 16 + 4 n (no wrap over 50 frames); a
// full-range stream stores it stretched to 0..255, and its samples arrive as they are.
int frameNumber(int luma, bool fullRange)
{
    // Frame 10 has luma 16 + 40 = 56; full range stores it as about 47, which comes back as 16 +
    // 47 * 219 / 255 = 56.4, and 40.4 / 4 rounds to 10. The step of 4 lets a sample be off by
    // almost 2 and still give the right frame.
    const double limited = fullRange ? 16 + luma * 219.0 / 255.0 : luma;
    return int(std::lround((limited - 16) / 4.0));
}

} // namespace

class TestQmlMediaPlayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void instanceIsSharedByCount();
    void registersModule_data();
    void registersModule();
    void playReplacesPlaylist();
    void playsVideoThroughBridge_data();
    void playsVideoThroughBridge();
    void playsAudioThroughBridge_data();
    void playsAudioThroughBridge();
    void streamHeadersGiveVisibleSize_data();
    void streamHeadersGiveVisibleSize();
    void adjustFilterRunsOnlyAwayFromNeutral_data();
    void adjustFilterRunsOnlyAwayFromNeutral();

private:
    /// Plays until Ended; the states seen, in order.
    QVector<QmlMediaPlayerProxy::State> playToEnd(QmlMediaPlayer& player, bool first);

    // Holds the encoded streams and removes them together with the test object.
    QTemporaryDir m_dir;
};

void TestQmlMediaPlayer::initTestCase()
{
    QtMessageGuard::install();
    QVERIFY(m_dir.isValid());
    // A failure in initTestCase() keeps Qt Test from running the test functions, so a machine
    // without ffmpeg reports one clear cause instead of a row of empty streams.
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty(), "ffmpeg is needed to make the test streams");
    // registersModule() can import QmlMedia only after this.
    RegisterQmlMedia();
}

// Qt Test calls this after every row, so an unexpected Qt message is charged to the row that
// caused it.
void TestQmlMediaPlayer::cleanup()
{
    const QStringList messages = QtMessageGuard::take();
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
}

// The count follows create and release: 1, 2, then back to 0, with the same pointer handed out
// while it is above zero.
void TestQmlMediaPlayer::instanceIsSharedByCount()
{
    QmlMediaConfig config;
    libvlc_instance_t* first = config.createLibvlcInstance();
    QVERIFY(first);
    QCOMPARE(config.instanceCount(), 1);
    QCOMPARE(config.createLibvlcInstance(), first);
    QCOMPARE(config.instanceCount(), 2);

    // The address of a local int stands for a pointer the config never gave out. Releasing it must
    // leave the count at 2.
    int notAnInstance = 0;
    config.releaseLibvlcInstance(reinterpret_cast<libvlc_instance_t*>(&notAnInstance));
    QCOMPARE(config.instanceCount(), 2);
    config.releaseLibvlcInstance(first);
    QCOMPARE(config.instanceCount(), 1);
    config.releaseLibvlcInstance(first);
    QCOMPARE(config.instanceCount(), 0);
    // One release too many must leave the count at 0; a negative count would upset the next
    // create.
    config.releaseLibvlcInstance(first);
    QCOMPARE(config.instanceCount(), 0);

    // After the count fell to zero a new create must work again. The pointer may or may not equal
    // the earlier one, so only its being non-null is checked.
    libvlc_instance_t* again = config.createLibvlcInstance();
    QVERIFY(again);
    QCOMPARE(config.instanceCount(), 1);
    config.releaseLibvlcInstance(again);
}

void TestQmlMediaPlayer::registersModule_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("creatable");
    QTest::newRow("VlcPlayer") << "VlcPlayer" << true;
    QTest::newRow("VlcVideoSurface") << "VlcVideoSurface" << true;
    // These names are known to QML but refuse creation, which lets scripts use the type without
    // making an object of it.
    for (const char* name : {"VlcInput", "VlcVideo", "VlcAudio", "VlcSubtitle", "VlcPlaylist", "VlcMarquee",
                             "VlcLogo", "VlcDeinterlace", "VlcMediaDesc", "VlcSurfacePlayerProxy"})
        QTest::newRow(name) << name << false;
}

void TestQmlMediaPlayer::registersModule()
{
    QFETCH(QString, type);
    QFETCH(bool, creatable);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The component is compiled from text with a single object of the type. For an uncreatable
    // type the error must carry the registered reason, not just any error such as a missing
    // module.
    component.setData(QStringLiteral("import QmlMedia 0.1\n%1 {}\n").arg(type).toUtf8(), QUrl());
    if (!creatable) {
        QVERIFY(component.isError());
        QVERIFY2(component.errorString().contains(type + " cannot be instantiated directly"),
                 qPrintable(component.errorString()));
        return;
    }
    // The created object has no parent, so the test owns it. Declared after the engine and the
    // component, it is destroyed before them.
    std::unique_ptr<QObject> object(component.create());
    {
        QVERIFY2(object, qPrintable(component.errorString()));
        if (auto* player = qobject_cast<QmlMediaPlayer*>(object.get())) {
            // Completed by QML: it has its instance and an open player.
            QVERIFY(player->get_player()->is_open());
            QCOMPARE(player->get_state(), QmlMediaPlayerProxy::NothingSpecial);
            QVERIFY(!player->property("vlcVersion").toString().isEmpty());
            QVERIFY(player->videoOutput()->is_open());
        } else {
            QVERIFY(qobject_cast<QmlMediaVideoSurface*>(object.get()));
        }
    }
}

// Setting the same mrl twice leaves one item, add() makes it two, and play() with an mrl drops
// both for a single new item at index 0.
void TestQmlMediaPlayer::playReplacesPlaylist()
{
    QmlMediaPlayer player;
    player.componentComplete();
    player.set_mrl(QStringLiteral("vlc://nop"));
    player.set_mrl(QStringLiteral("vlc://nop"));
    QCOMPARE(player.get_player()->item_count(), 1u);
    player.get_playlist()->add(QStringLiteral("vlc://nop"));
    QCOMPARE(player.get_player()->item_count(), 2u);
    player.play(QStringLiteral("vlc://nop"));
    QCOMPARE(player.get_player()->item_count(), 1u);
    QCOMPARE(player.get_player()->current_item(), 0);
    player.stop();
}

// Collects the states from stateChanged, leaving out direct repeats, until Ended or for 30 s at
// most. A timeout shows only as a list without Ended. With first set the mrl is passed to play(),
// which replaces the playlist; otherwise play() starts again what is already loaded.
QVector<QmlMediaPlayerProxy::State> TestQmlMediaPlayer::playToEnd(QmlMediaPlayer& player, bool first)
{
    QVector<QmlMediaPlayerProxy::State> states;
    bool playingMatchesState = true;
    // The lambda refers to local variables, so the connection has to be cut before this function
    // returns.
    const QMetaObject::Connection connection = connect(&player, &QmlMediaPlayerProxy::stateChanged, this, [&] {
        const QmlMediaPlayerProxy::State state = player.get_state();
        if (states.isEmpty() || states.last() != state)
            states.append(state);
        // At every state change is_playing() must agree with the state. One disagreement is
        // enough, since the flag never turns true again.
        playingMatchesState = playingMatchesState && player.is_playing() == (state == QmlMediaPlayerProxy::Playing);
    });
    if (first)
        player.play(QStringLiteral("imem://"));
    else
        player.play();
    const bool ended = QTest::qWaitFor([&] { return states.contains(QmlMediaPlayerProxy::Ended); }, 30000);
    Q_UNUSED(ended) // the caller looks for Ended among the states
    disconnect(connection);
    // A disagreement is reported through the same list, as an Error at its end.
    if (!playingMatchesState)
        states.append(QmlMediaPlayerProxy::Error);
    return states;
}

void TestQmlMediaPlayer::playsVideoThroughBridge_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<bool>("fullRange");
    // Chooses whether the output gets to read each packet through the feeder's hand-out hook.
    QTest::addColumn<bool>("readHeaders");
    // libvlc offers these as I420 320x258 and J420 336x194: padded. With the stream's
    // parameter sets read on the way in, the pictures are the visible size; without,
    // libvlc scales the video into the padded size.
    QTest::newRow("limited range 320x240") << "320x240" << false << true;
    QTest::newRow("full range 330x180") << "330x180" << true << true;
    QTest::newRow("limited range 320x240, size not read") << "320x240" << false << false;
    QTest::newRow("full range 330x180, size not read") << "330x180" << true << false;
}

void TestQmlMediaPlayer::playsVideoThroughBridge()
{
    QFETCH(QString, size);
    QFETCH(bool, fullRange);
    QFETCH(bool, readHeaders);
    // Each frame gets a flat luma that tells its number. Without B frames the decoding order is
    // the display order, and a key frame with repeated headers comes every 25 frames.
    const QByteArray stream = runFfmpeg(
        {"-f", "lavfi", "-i", QStringLiteral("color=c=black:s=%1:r=25,geq=lum='16+N*4':cb=128:cr=128").arg(size),
         "-frames:v", QString::number(videoFrames), "-c:v", "libx264", "-profile:v", "baseline", "-bf", "0", "-g", "25",
         "-pix_fmt", fullRange ? "yuvj420p" : "yuv420p", "-x264-params", "aud=1:repeat-headers=1", "-f", "h264"},
        m_dir.filePath(QStringLiteral("video.h264")));
    QVERIFY(!stream.isEmpty());
    const QVector<QByteArray> units = PacketFeeder::splitAccessUnits(stream);
    // One packet per frame is what makes the later count of handed-out packets meaningful.
    QCOMPARE(units.size(), videoFrames);

    // Feeder and log are declared before the player, which keeps pointers to them, so they outlive
    // it. The surface comes after the player and goes first.
    PacketFeeder feeder(units, videoStep);
    LogReceiver log;
    QmlMediaPlayer player;
    player.set_codec(QmlMediaConfig::H264);
    player.set_logger(&log);
    player.set_frameSource(&feeder);
    player.set_debug(true);
    // QML would call this once the properties are set; here the test does it itself, after the
    // setters.
    player.componentComplete();
    QVERIFY(player.videoOutput()->is_open());
    RecordingSurface surface;
    surface.setSource(&player);
    if (readHeaders) {
        QmlMediaVideoOutput* output = player.videoOutput();
        feeder.setHandOutHook([output](const QByteArray& packet) {
            output->readStreamHeaders(packet.constData(), size_t(packet.size()));
        });
    }

    const QStringList parts = size.split('x');
    const QSize videoSize(parts.at(0).toInt(), parts.at(1).toInt());
    int previousLast = -1;
    // The second round replays on the same player, to show that a finished player can start over
    // with a rewound feeder.
    for (bool first : {true, false}) {
        feeder.rewind();
        surface.pictures.clear();
        const QVector<QmlMediaPlayerProxy::State> states = playToEnd(player, first);
        QVERIFY2(states.contains(QmlMediaPlayerProxy::Ended), "the player did not reach its end");
        QVERIFY(!states.contains(QmlMediaPlayerProxy::Error));
        const int playing = states.indexOf(QmlMediaPlayerProxy::Playing);
        // indexOf() gives -1 for a state not seen, hence the lower bound. Ended is known to be
        // there from the check above.
        QVERIFY(playing >= 0 && playing < states.indexOf(QmlMediaPlayerProxy::Ended));
        QCOMPARE(player.get_mrl(), QStringLiteral("imem://"));
        // rewind() does not reset this total, so it reads 50 after the first round and 100 after
        // the second.
        QCOMPARE(feeder.handedOut(), videoFrames * (first ? 1 : 2));

        // A picture shown again (paused, end of stream) counts once. Played again, the
        // last pictures of the run before may still arrive, or be shown once more, while
        // the first new one is on its way (slowly, on a busy machine).
        QVector<int> frames;
        for (const RecordingSurface::Picture& picture : qAsConst(surface.pictures)) {
            QCOMPARE(picture.videoSize, videoSize);
            if (readHeaders)
                QCOMPARE(picture.pictureSize, videoSize);
            QVERIFY(picture.pictureSize.width() >= videoSize.width());
            QVERIFY(picture.pictureSize.height() >= videoSize.height());
            QCOMPARE(picture.fullRange, fullRange);
            const int frame = frameNumber(picture.luma, fullRange);
            // Applies only in the second round and only until its first new picture is in: a
            // leading 49 is skipped, but once frame 0 has been noted, a 46 counts.
            if (frames.isEmpty() && previousLast >= 0 && frame >= videoFrames - 5)
                continue;
            if (frames.isEmpty() || frames.last() != frame)
                frames.append(frame);
        }
        // At least 40 of the 50 frames must have been shown; a busy machine may drop the rest.
        // This also ensures that first() and last() below have an element.
        QVERIFY2(frames.size() >= videoFrames * 4 / 5, qPrintable(QStringLiteral("%1 pictures").arg(frames.size())));
        // Immediate repeats were folded above, so a number that is not higher than the one before
        // means a picture out of order.
        for (int i = 1; i < frames.size(); ++i)
            QVERIFY2(frames.at(i) > frames.at(i - 1), qPrintable(QStringLiteral("picture %1 after %2").arg(frames.at(i)).arg(frames.at(i - 1))));
        QVERIFY(frames.first() >= 0 && frames.last() <= videoFrames - 1);
        // The end must be reached too: the last picture has to be one of frames 45 to 49.
        QVERIFY(frames.last() >= videoFrames - 5);
        previousLast = frames.last();
    }
    // libvlc may give packets back from its own threads after Ended, so the count is awaited
    // rather than read once.
    QTRY_COMPARE_WITH_TIMEOUT(feeder.outstanding(), 0, 30000);
    QVERIFY(!feeder.sawForeignRelease());
    QVERIFY(log.count > 0);
}

void TestQmlMediaPlayer::playsAudioThroughBridge_data()
{
    QTest::addColumn<int>("codec");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QVector<QByteArray>>("packets");
    QTest::addColumn<qint64>("step");

    // One second of a 440 Hz tone in each of the input types.
    QVector<QByteArray> pcm;
    // 50 packets of 960 samples make 48000, one second, at 20 ms each. The sine is computed from
    // the running sample index, so it has no jump between packets.
    for (int packet = 0; packet < 50; ++packet) {
        QByteArray bytes(960 * 2, Qt::Uninitialized);
        auto* samples = reinterpret_cast<qint16*>(bytes.data());
        for (int i = 0; i < 960; ++i)
            samples[i] = qint16(8000 * std::sin(2 * M_PI * 440 * (packet * 960 + i) / 48000.0));
        pcm.append(bytes);
    }
    QTest::newRow("16-bit PCM, 48 kHz") << int(QmlMediaConfig::S16l) << 48000 << pcm << qint64(20000);

    QVector<QByteArray> mulaw;
    // At 8 kHz a 20 ms packet holds 160 samples of one byte each.
    for (int packet = 0; packet < 50; ++packet) {
        QByteArray bytes(160, Qt::Uninitialized);
        for (int i = 0; i < 160; ++i) {
            // G.711 mu-law encoding of a 14-bit sample.
            int sample = int(2000 * std::sin(2 * M_PI * 440 * (packet * 160 + i) / 8000.0));
            const int sign = sample < 0 ? 0x80 : 0;
            // The bias of 33 keeps bit 5 set even for silence, so a leading bit is always found.
            // Clipping at 8158 keeps the sum at 8191, within 13 bits.
            sample = std::min(std::abs(sample), 8158) + 33;
            int exponent = 7;
            for (int mask = 0x1000; !(sample & mask) && exponent > 0; mask >>= 1)
                --exponent;
            // A sample of 2000 becomes 2033; its leading bit is 0x400, so the exponent is 5, the
            // mantissa (2033 >> 6) & 15 = 15, and the inverted byte 0xa0. Silence gives 0xff.
            const int mantissa = (sample >> (exponent + 1)) & 0x0f;
            bytes[i] = char(~(sign | (exponent << 4) | mantissa));
        }
        mulaw.append(bytes);
    }
    QTest::newRow("mu-law, 8 kHz") << int(QmlMediaConfig::Mlaw) << 8000 << mulaw << qint64(20000);

    const QByteArray aac = runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1",
                                      "-ac", "1", "-c:a", "aac", "-f", "adts"},
                                     m_dir.filePath(QStringLiteral("audio.aac")));
    // An AAC frame covers 1024 samples, so the step is 21333 microseconds, rounded down.
    QTest::newRow("AAC") << int(QmlMediaConfig::Mp4a) << 48000 << PacketFeeder::splitAdtsFrames(aac)
                         << qint64(1024 * 1000000LL / 48000);
}

void TestQmlMediaPlayer::playsAudioThroughBridge()
{
    QFETCH(int, codec);
    QFETCH(int, rate);
    QFETCH(QVector<QByteArray>, packets);
    QFETCH(qint64, step);
    // One second gives 50 packets in the computed rows and about 47 AAC frames; fewer than 40
    // means the stream was not made properly.
    QVERIFY(packets.size() >= 40);

    PacketFeeder feeder(packets, step);
    QmlMediaPlayer player;
    player.set_codec(QmlMediaConfig::ImemCodec(codec));
    player.set_frameSource(&feeder);
    player.componentComplete();
    // The callbacks go on libvlc's own player object, which exists once the player is completed,
    // and must be in place before playback starts.
    libvlc_media_player_t* mediaPlayer = player.get_player()->basic_player().get_mp();
    QVERIFY(mediaPlayer);
    // No sound card here: the samples come to this test instead.
    AudioCounter counter;
    libvlc_audio_set_callbacks(mediaPlayer, &countSamples, nullptr, nullptr, nullptr, nullptr, &counter);
    // Native 16-bit mono at the row's own rate, so that one second of sound is as many samples as
    // the rate says.
    libvlc_audio_set_format(mediaPlayer, "S16N", unsigned(rate), 1);

    const QVector<QmlMediaPlayerProxy::State> states = playToEnd(player, true);
    QVERIFY2(states.contains(QmlMediaPlayerProxy::Ended), "the player did not reach its end");
    QVERIFY(states.contains(QmlMediaPlayerProxy::Playing));
    QCOMPARE(feeder.handedOut(), packets.size());
    // About one second of sound; AAC loses its encoder delay.
    QVERIFY2(counter.samples >= rate * 8 / 10, qPrintable(QString::number(counter.samples)));
    // For 48 kHz the total must lie between 38400 and 52800, for 8 kHz between 6400 and 8800.
    QVERIFY(counter.samples <= rate * 11 / 10);
    QTRY_COMPARE_WITH_TIMEOUT(feeder.outstanding(), 0, 30000);
}

void TestQmlMediaPlayer::streamHeadersGiveVisibleSize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QStringList>("encoder");
    const QStringList aud{"-x264-params", "aud=1"};
    QTest::newRow("320x240 baseline") << QSize(320, 240) << QStringList{"-profile:v", "baseline"} + aud;
    // H.264 codes whole blocks of 16 x 16, so this picture is stored as 336x192, and the headers
    // cut off 6 columns and 12 rows.
    QTest::newRow("330x180 cropped on two sides") << QSize(330, 180) << QStringList{"-profile:v", "baseline"} + aud;
    QTest::newRow("640x360 main") << QSize(640, 360) << QStringList{"-profile:v", "main"} + aud;
    QTest::newRow("944x576 high, scaling matrices")
        << QSize(944, 576) << QStringList{"-profile:v", "high", "-x264-params", "aud=1:cqm=jvt"};
    // The encoder list follows the default -pix_fmt on the command line, so this format takes the
    // place of yuv420p.
    QTest::newRow("1280x720 full range") << QSize(1280, 720) << QStringList{"-pix_fmt", "yuvj420p"} + aud;
    // Interlaced coding counts the height in units of 32 lines: 240 lines are stored as 256 and
    // cropped by 16.
    QTest::newRow("720x240 interlaced") << QSize(720, 240) << QStringList{"-flags", "+ildct+ilme"} + aud;
}

void TestQmlMediaPlayer::streamHeadersGiveVisibleSize()
{
    QFETCH(QSize, size);
    QFETCH(QStringList, encoder);
    const QByteArray stream = runFfmpeg(
        QStringList{"-f", "lavfi", "-i", QStringLiteral("testsrc=s=%1x%2:r=25").arg(size.width()).arg(size.height()),
                    "-frames:v", "3", "-c:v", "libx264", "-pix_fmt", "yuv420p"} + encoder + QStringList{"-f", "h264"},
        m_dir.filePath(QStringLiteral("headers.h264")));
    QVERIFY(!stream.isEmpty());
    const QVector<QByteArray> units = PacketFeeder::splitAccessUnits(stream);
    QVERIFY(!units.isEmpty());
    QCOMPARE(H264StreamInfo::visibleSize(stream.constData(), size_t(stream.size())), size);
    // A picture without parameter sets, and bytes that are no stream, tell nothing.
    if (units.size() > 1)
        QCOMPARE(H264StreamInfo::visibleSize(units.last().constData(), size_t(units.last().size())), QSize());
    // 64 bytes of 0x01 contain no zero byte and so no start code. The expected QSize() is the
    // invalid size, distinct from 0x0.
    const QByteArray noise(64, '\x01');
    QCOMPARE(H264StreamInfo::visibleSize(noise.constData(), size_t(noise.size())), QSize());
    // Twelve bytes end before a parameter set is complete; a cut header must give no size rather
    // than a wrong one.
    QCOMPARE(H264StreamInfo::visibleSize(stream.constData(), 12), QSize());
}

void TestQmlMediaPlayer::adjustFilterRunsOnlyAwayFromNeutral_data()
{
    QTest::addColumn<float>("brightness");
    QTest::newRow("neutral") << 1.0f;
    QTest::newRow("brighter from the start") << 1.3f;
}

// Plays an even grey of luma 100, so a changed luma can only come from the filter. The first part
// depends on the row; the second changes the filter while playing in both rows.
void TestQmlMediaPlayer::adjustFilterRunsOnlyAwayFromNeutral()
{
    QFETCH(float, brightness);
    // Six seconds of video, to leave time for changing the filter and seeing the result before the
    // stream ends.
    constexpr int frames = 150;
    constexpr int luma = 100;
    const QByteArray stream = runFfmpeg(
        {"-f", "lavfi", "-i", QStringLiteral("color=c=black:s=320x240:r=25,geq=lum=%1:cb=128:cr=128").arg(luma),
         "-frames:v", QString::number(frames), "-c:v", "libx264", "-profile:v", "baseline", "-bf", "0", "-g", "25",
         "-pix_fmt", "yuv420p", "-x264-params", "aud=1:repeat-headers=1", "-f", "h264"},
        m_dir.filePath(QStringLiteral("grey.h264")));
    QVERIFY(!stream.isEmpty());
    PacketFeeder feeder(PacketFeeder::splitAccessUnits(stream), videoStep);
    LogReceiver log;
    QmlMediaPlayer player;
    player.set_frameSource(&feeder);
    player.set_logger(&log);
    player.set_debug(true);
    player.componentComplete();
    RecordingSurface surface;
    surface.setSource(&player);
    QmlMediaVideoOutput* output = player.videoOutput();
    feeder.setHandOutHook([output](const QByteArray& packet) {
        output->readStreamHeaders(packet.constData(), size_t(packet.size()));
    });

    // True when a picture from index from onwards has a luma within both bounds, inclusive.
    // Pictures are only appended in this test, so an index taken earlier stays valid.
    auto lumaSince = [&surface](int from, int lowest, int highest) {
        for (int i = from; i < surface.pictures.size(); ++i) {
            const int value = surface.pictures.at(i).luma;
            if (value >= lowest && value <= highest)
                return true;
        }
        return false;
    };
    player.set_brightness(brightness);
    QCOMPARE(player.get_brightness(), brightness);
    player.play(QStringLiteral("imem://"));
    if (brightness == 1.0f) {
        // A full second of pictures is awaited first, so that a filter starting late would be
        // noticed.
        QTRY_VERIFY_WITH_TIMEOUT(surface.pictures.size() >= 25, 30000);
        for (const RecordingSurface::Picture& picture : qAsConst(surface.pictures))
            QVERIFY2(qAbs(picture.luma - luma) <= 2, qPrintable(QString::number(picture.luma)));
        QVERIFY2(log.mentioningAdjust.isEmpty(), qPrintable(log.mentioningAdjust.join('\n')));
    } else {
        // Told once libvlc lists its video output, the filter brightens what follows.
        QTRY_VERIFY_WITH_TIMEOUT(lumaSince(0, luma + 40, 255), 30000);
        // Shows that the log does name the filter when it runs; without this, the empty list in
        // the neutral row would prove nothing.
        QVERIFY(!log.mentioningAdjust.isEmpty());
    }

    // Away from neutral while playing, and back.
    player.set_contrast(1.5f);
    QCOMPARE(player.get_contrast(), 1.5f);
    player.set_brightness(1.3f);
    // Counted after the change, so pictures recorded earlier cannot satisfy the wait. Those still
    // on their way do no harm, as the wait goes on until one fits.
    int from = surface.pictures.size();
    QTRY_VERIFY_WITH_TIMEOUT(lumaSince(from, luma + 40, 255), 30000);
    player.set_contrast(1.0f);
    player.set_brightness(1.0f);
    // With both values neutral again the luma must return to between 98 and 102.
    from = surface.pictures.size();
    QTRY_VERIFY_WITH_TIMEOUT(lumaSince(from, luma - 2, luma + 2), 30000);
    player.stop();
}

QTEST_MAIN(TestQmlMediaPlayer)
#include "tst_qmlmediaplayer.moc"
