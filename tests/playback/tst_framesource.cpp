/*
 * Checks the video and audio frame sources that feed recorded frames to libvlc's input. The tests
 * play both sides: they enqueue() frames as the reader would and take them with handOut() as the
 * player's input thread would, then compare times, sizes and results. Result 0 with bytes is a
 * frame, 0 without bytes lets the player read on, and -1 ends the input. Times handed out are
 * microseconds on a time line that runs from the first frame or the seek position, not the
 * recording's own time stamps. Frames count themselves in g_framesAlive, which must be back at 0
 * after each test.
 */
#include "NvrFrames.h"
#include "PlaybackTestSupport.h"
#include "Qarn4AudioFrameSource.h"
#include "Qarn4FrameSource.h"
#include "QmlMediaPlayer.h"
#include "QtMessageGuard.h"
#include "player.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

#include <opus/opus.h>

#include <atomic>
#include <functional>
#include <memory>

using namespace PlaybackTestSupport;

namespace {

// Atomic because frames are also freed off the test's thread: the caller threads below take and
// return them too.
std::atomic<int> g_framesAlive{0};

/// Frames count themselves, so that a test sees when a source frees one.
template<class Frame>
Frame* counted(Frame* frame)
{
    // The count goes down when the QObject is destroyed, whoever deletes it, so the sources need
    // no hooks for the tests. The lambda has no receiver and runs at once on the deleting thread.
    ++g_framesAlive;
    QObject::connect(frame, &QObject::destroyed, [] { --g_framesAlive; });
    return frame;
}

NvrVideoFrame* videoFrame(qint64 pts, bool key, const QByteArray& data = QByteArray("h264 access unit"))
{
    // The bytes end in the pts and the file position follows from it, so a test can tell which
    // frame came back: pts 2000000 gives filePos 65536 + 2000.
    auto* frame = counted(new NvrVideoFrame);
    frame->pts = pts;
    frame->isIFrame = key;
    frame->filePos = 65536 + pts / 1000;
    frame->data = data + QByteArray::number(pts);
    return frame;
}

NvrAudioFrame* audioFrame(qint64 pts, const QByteArray& payload, int digit = 7)
{
    auto* frame = counted(new NvrAudioFrame);
    frame->pts = pts;
    frame->codecDigit = digit;
    frame->data = payload;
    return frame;
}

/// A source that counts the calls of its player's input thread, so that a test can
/// wait until that thread has asked for a frame.
template<class Source>
class CallCountingSource : public Source
{
public:
    using Source::Source;
    int getFrame(qint64* dts, qint64* pts, size_t* bufferSize, void** buffer) override
    {
        // Counted before the base call, which may block: once calls is 1, the input thread is in
        // the source's getFrame() or about to enter it.
        ++calls;
        return Source::getFrame(dts, pts, bufferSize, buffer);
    }
    std::atomic_int calls{0};
};

QByteArray opusPacket(int milliseconds)
{
    int error = OPUS_OK;
    OpusEncoder* encoder = opus_encoder_create(48000, 1, OPUS_APPLICATION_AUDIO, &error);
    // 48 samples a millisecond at 48 kHz mono, so 20 ms are 960 samples of silence. The length has
    // to be one Opus can encode, such as 20, 60 or 120 ms; otherwise the error code is negative
    // and the packet comes back empty.
    const int samples = 48 * milliseconds;
    QVector<opus_int16> pcm(samples, 0);
    unsigned char packet[4000];
    const opus_int32 length = opus_encode(encoder, pcm.constData(), samples, packet, sizeof(packet));
    opus_encoder_destroy(encoder);
    return QByteArray(reinterpret_cast<const char*>(packet), qMax(0, length));
}

/// The times of the frames handed out; a hand-out without bytes gives the player no frame.
QVector<qint64> times(const QVector<HandOut>& outs)
{
    QVector<qint64> result;
    for (const HandOut& out : outs) {
        if (out.result == 0 && !out.bytes.isEmpty())
            result.append(out.time);
    }
    return result;
}

int emptyHandOuts(const QVector<HandOut>& outs)
{
    // Result 0 without bytes is not the end of the input, which is -1; times() leaves both out.
    return int(std::count_if(outs.begin(), outs.end(),
                             [](const HandOut& out) { return out.result == 0 && out.bytes.isEmpty(); }));
}

/// The player puts up a picture for every frame handed out.
void displayAll(Qarn4FrameSource& source, const QVector<HandOut>& outs)
{
    for (int i = 0; i < times(outs).size(); ++i)
        source.pictureDisplayed();
}

} // namespace

// Qt Test runs the slots in the order declared here, with cleanup() after each data row. Each test
// builds its own sources, so none depends on the state another left.
class TestFrameSource : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void videoHandOut_data();
    void videoHandOut();
    void videoWaitsOrEnds_data();
    void videoWaitsOrEnds();
    void videoThresholds();
    void stuckQueueKeepsDecodable();
    void releaseKeepsFramesUntilReturned();
    void keyFrameAtOrBefore();

    void audioHandOut_data();
    void audioHandOut();
    void audioOpusHandOut();
    void followingAudioGoesInLongerPackets_data();
    void followingAudioGoesInLongerPackets();
    void audioEndsAndRefusesVideo();

    void destroyWhilePlayerWaits_data();
    void destroyWhilePlayerWaits();
};

void TestFrameSource::initTestCase()
{
    QtMessageGuard::install();
    QVERIFY(useNullAudioDevice());
}

void TestFrameSource::cleanup()
{
    // The test's sources are destroyed by now, so a frame still alive was lost by its source.
    // Polling instead of comparing once leaves room for frees on other threads.
    QTRY_COMPARE_WITH_TIMEOUT(g_framesAlive.load(), 0, 30000);
    const QStringList messages = QtMessageGuard::take();
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
}

void TestFrameSource::videoHandOut_data()
{
    QTest::addColumn<QVector<qint64>>("before");     // handed out before the seek
    QTest::addColumn<quint64>("seekTo");            // 0: no seek
    QTest::addColumn<QVector<qint64>>("after");
    QTest::addColumn<QVector<bool>>("keys");        // of before + after
    QTest::addColumn<double>("rate");
    QTest::addColumn<QVector<qint64>>("expected");  // time line values handed out

    const QVector<qint64> none;
    QTest::newRow("first frame starts the time line at 0")
        << QVector<qint64>{5000000, 5040000} << quint64(0) << none << QVector<bool>{true, false} << 1.0
        << QVector<qint64>{0, 40000};
    // The time line goes on from the last value before the seek, 400000, plus the distance from
    // the seek position: 60120000 - 60000000 = 120000 gives 520000.
    QTest::newRow("seek continues from the seek position")
        << QVector<qint64>{5000000, 5400000} << quint64(60000000) << QVector<qint64>{60120000, 60160000}
        << QVector<bool>{true, false, true, false} << 1.0 << QVector<qint64>{0, 400000, 520000, 560000};
    QTest::newRow("recording time going back moves the time line back")
        << QVector<qint64>{5000000, 4960000, 5000000} << quint64(0) << none << QVector<bool>{true, true, true}
        << 1.0 << QVector<qint64>{0, -40000, 0};
    // Key frames stand at 1000000 and 1120000. The other three are left out without moving the
    // time line, so the second key frame keeps its distance of 120000.
    QTest::newRow("rate above 3 hands out key frames only")
        << QVector<qint64>{1000000, 1040000, 1080000, 1120000, 1160000} << quint64(0) << none
        << QVector<bool>{true, false, false, true, false} << 3.5 << QVector<qint64>{0, 120000};
    // The limit itself belongs to normal play: at exactly 3, frames that are not key frames still
    // pass.
    QTest::newRow("rate 3 hands out every frame")
        << QVector<qint64>{1000000, 1040000, 1080000} << quint64(0) << none << QVector<bool>{true, false, false}
        << 3.0 << QVector<qint64>{0, 40000, 80000};
}

void TestFrameSource::videoHandOut()
{
    QFETCH(QVector<qint64>, before);
    QFETCH(quint64, seekTo);
    QFETCH(QVector<qint64>, after);
    QFETCH(QVector<bool>, keys);
    QFETCH(double, rate);
    QFETCH(QVector<qint64>, expected);

    Qarn4FrameSource source(QmlMediaConfig::H264, 2);
    QSignalSpy metadata(&source, &Qarn4FrameSource::metadataReceived);
    QSignalSpy closed(&source, &Qarn4FrameSource::sourceClosed);
    source.setIsMainChannel(true);
    source.setPlayRate(rate);
    // One index runs over both lists, so keys needs an entry for each frame of before and then of
    // after.
    int k = 0;
    QVector<HandOut> outs;
    for (qint64 pts : before)
        source.enqueue(videoFrame(pts, keys.at(k++)));
    if (seekTo != 0) {
        outs += handOut(&source, before.size());
        displayAll(source, outs);
        source.seek(seekTo);
        QVERIFY(source.getIsSeeking());
    }
    for (qint64 pts : after)
        source.enqueue(videoFrame(pts, keys.at(k++)));
    // The queue runs dry at the end of the recording: the input ends.
    source.setFileFinished(true);
    // 100 is only an upper bound: handing out stops at the first -1, which the check on
    // outs.last() relies on.
    const QVector<HandOut> last = handOut(&source, 100);
    displayAll(source, last);
    outs += last;

    QCOMPARE(times(outs), expected);
    // After a seek the player's first read gets no frame, so that it drops what it
    // holds before the frames from the new position arrive.
    QCOMPARE(emptyHandOuts(outs), seekTo != 0 ? 1 : 0);
    if (seekTo != 0)
        QVERIFY(last.first().bytes.isEmpty() && last.first().result == 0);
    QCOMPARE(outs.last().result, -1);
    for (const HandOut& out : outs)
        QVERIFY(out.dtsIsPts);
    // One signal for each frame handed out: neither the frames skipped in fast play nor the empty
    // hand-out after a seek adds one.
    QCOMPARE(metadata.count(), expected.size());
    QCOMPARE(metadata.first().at(1).toBool(), true);
    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed.first().at(0).toInt(), 2);
    QVERIFY(source.getIsClosed());
    QVERIFY(!source.getIsSeeking());
}

void TestFrameSource::videoWaitsOrEnds_data()
{
    // waits and closes are both false only for the pause: the read returns, but the input must
    // stay open.
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("waits");
    QTest::addColumn<bool>("closes");
    QTest::newRow("playing waits") << "playing" << true << false;
    QTest::newRow("stepping waits") << "stepping" << true << false;
    QTest::newRow("paused hands out nothing and keeps the input") << "paused" << false << false;
    QTest::newRow("stopped closes") << "stopped" << false << true;
    QTest::newRow("file finished closes") << "finished" << false << true;
}

void TestFrameSource::videoWaitsOrEnds()
{
    QFETCH(QString, state);
    QFETCH(bool, waits);
    QFETCH(bool, closes);

    Qarn4FrameSource source(QmlMediaConfig::H264, 0);
    // One frame handed out makes the channel in use (step needs it); the queue is then empty.
    source.enqueue(videoFrame(1000000, true));
    QCOMPARE(handOut(&source, 1).first().result, 0);
    if (state == "stepping") {
        source.pause();
        source.step();
    } else if (state == "paused") {
        source.pause();
    } else if (state == "stopped") {
        source.stop();
    } else if (state == "finished") {
        source.setFileFinished(true);
    }

    QVector<HandOut> outs;
    // The read may block, so it runs on a thread of its own. outs is a plain vector and is read
    // only after join(); returned is atomic because it is polled meanwhile.
    std::atomic_bool returned{false};
    std::thread caller([&] {
        outs = handOut(&source, 1);
        returned = true;
    });
    if (waits) {
        // The behaviour under test is the wait itself.
        QTest::qWait(300);
        QVERIFY(!returned);
        source.enqueue(videoFrame(1040000, false));
        QTRY_VERIFY_WITH_TIMEOUT(returned.load(), 30000);
        caller.join();
        QCOMPARE(outs.first().result, 0);
        QCOMPARE(outs.first().time, 40000);
    } else if (state == "paused") {
        // The player gets no frame but reads on: it takes the pause, then steps on
        // from here. Its later reads while paused wait a while before the same answer.
        QTRY_VERIFY_WITH_TIMEOUT(returned.load(), 30000);
        caller.join();
        QCOMPARE(outs.first().result, 0);
        QVERIFY(outs.first().bytes.isEmpty());
        QVERIFY(outs.first().time > 0);
        const QVector<HandOut> again = handOut(&source, 1);
        QCOMPARE(again.first().result, 0);
        QVERIFY(again.first().bytes.isEmpty());
        QVERIFY(again.first().time > outs.first().time);
        // Though still paused, the source hands out a queued frame. The empty answers carried
        // rising times of their own, yet this frame comes at 1040000 - 1000000 = 40000: they do
        // not shift the time line.
        source.enqueue(videoFrame(1040000, false));
        const QVector<HandOut> next = handOut(&source, 1);
        QCOMPARE(next.first().result, 0);
        QCOMPARE(next.first().time, 40000);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(returned.load(), 30000);
        caller.join();
        QCOMPARE(outs.first().result, -1);
    }
    QCOMPARE(source.getIsClosed(), closes);
}

void TestFrameSource::videoThresholds()
{
    Qarn4FrameSource source(QmlMediaConfig::H264, 3);
    QSignalSpy full(&source, &Qarn4FrameSource::bufferFull);
    QSignalSpy low(&source, &Qarn4FrameSource::bufferLow);
    QVERIFY(!source.getIsBufferInUse());

    // Full is reported at 90 frames: 89 stay silent, the 90th signals, and the ten after it do not
    // signal again.
    for (int i = 0; i < 89; ++i)
        source.enqueue(videoFrame(1000000 + i * 40000, i % 25 == 0));
    QCOMPARE(full.count(), 0);
    QVERIFY(!source.getIsBufferFull());
    QVERIFY(source.getIsBufferInUse());
    source.enqueue(videoFrame(1000000 + 89 * 40000, false));
    QCOMPARE(full.count(), 1);
    QCOMPARE(full.first().at(0).toInt(), 3);
    QVERIFY(source.getIsBufferFull());
    for (int i = 90; i < 100; ++i)
        source.enqueue(videoFrame(1000000 + i * 40000, false));
    QCOMPARE(full.count(), 1);

    // The player takes frames until 30 remain: low once, on the taking thread.
    QCOMPARE(handOut(&source, 70).size(), 70);
    QCOMPARE(source.queueLength(), 30);
    QCOMPARE(low.count(), 1);
    QCOMPARE(low.first().at(0).toInt(), 3);
    // Down to 25 now: the signal marks reaching 30, not each read below it.
    QCOMPARE(handOut(&source, 5).size(), 5);
    QCOMPARE(low.count(), 1);
    QCOMPARE(full.count(), 1);
    source.clearQueue();
    QVERIFY(source.isQueueEmpty());
}

void TestFrameSource::stuckQueueKeepsDecodable()
{
    // A player that never takes its frames: the queue stays bounded and still starts
    // on a key frame.
    Qarn4FrameSource source(QmlMediaConfig::H264, 0);
    for (int i = 0; i < 3 * Qarn4FrameSource::maxQueuedFrames; ++i)
        source.enqueue(videoFrame(1000000 + i * 40000, i % 25 == 0));
    QVERIFY(source.queueLength() <= Qarn4FrameSource::maxQueuedFrames);
    // Trimming up to a key frame may leave the queue below its limit, but by fewer than 25 frames,
    // the distance between key frames.
    QVERIFY(source.queueLength() > Qarn4FrameSource::maxQueuedFrames - 25);
    const QVector<HandOut> first = handOut(&source, 1);
    QCOMPARE(first.first().result, 0);
    QVERIFY(first.first().bytes.startsWith("h264 access unit"));
    // The text before the pts is 16 characters long. The pts gives the frame number, for example
    // (3000000 - 1000000) / 40000 = 50, and multiples of 25 are key frames.
    const qint64 pts = first.first().bytes.mid(16).toLongLong();
    QCOMPARE((pts - 1000000) / 40000 % 25, 0);
    // Dropped frames must be freed too, and handOut() has already returned the one it took.
    QCOMPARE(g_framesAlive.load(), source.queueLength());
}

void TestFrameSource::releaseKeepsFramesUntilReturned()
{
    auto source = std::make_unique<Qarn4FrameSource>(QmlMediaConfig::H264, 0);
    source->enqueue(videoFrame(1000000, true));
    source->enqueue(videoFrame(1040000, false));
    // false keeps the buffers out: the test returns them itself, as the player would, and until
    // then the source must keep both frames.
    const QVector<HandOut> outs = handOut(source.get(), 2, false);
    QCOMPARE(outs.size(), 2);
    QCOMPARE(g_framesAlive.load(), 2);

    // An address that was never handed out is ignored.
    int result = -1;
    char unrelated = 0;
    // Called by its name, so the method's signature has to stay at size_t and void* for the call
    // to be found.
    QVERIFY(QMetaObject::invokeMethod(source.get(), "releaseFrame", Qt::DirectConnection,
                                      Q_RETURN_ARG(int, result), Q_ARG(size_t, 1), Q_ARG(void*, &unrelated)));
    QCOMPARE(result, 0);
    QCOMPARE(g_framesAlive.load(), 2);

    ImemPlayer::ImemReleaseCallback(source.get(), nullptr, size_t(outs.at(0).bytes.size()), outs.at(0).buffer);
    QCOMPARE(g_framesAlive.load(), 1);

    // Repeated frames share their bytes: both are handed out and freed one by one.
    auto* original = videoFrame(2000000, true);
    // The copy shares the QByteArray storage, so two frames go out under one address and the
    // source has to keep track of both.
    auto* repeat = counted(new NvrVideoFrame(original));
    repeat->pts += 100000;
    source->enqueue(original);
    source->enqueue(repeat);
    const QVector<HandOut> shared = handOut(source.get(), 2, false);
    QCOMPARE(shared.at(0).buffer, shared.at(1).buffer);
    // One return frees one of the two. Alive before it are the second frame from above, original
    // and repeat; after it 2 remain. The size passed is 0, so the address alone must find the
    // frame.
    ImemPlayer::ImemReleaseCallback(source.get(), nullptr, 0, shared.at(0).buffer);
    QCOMPARE(g_framesAlive.load(), 2);

    // What the player never gave back goes with the source.
    source.reset();
    QCOMPARE(g_framesAlive.load(), 0);
}

void TestFrameSource::keyFrameAtOrBefore()
{
    Qarn4FrameSource source(QmlMediaConfig::H264, 0);
    Qarn4FrameSource::KeyFrameMark mark;
    QVERIFY(!source.keyFrameAtOrBefore(0, &mark));
    // Key frames are numbers 0, 25 and 50, at 0, 1000000 and 2000000 on the time line.
    for (int i = 0; i < 60; ++i)
        source.enqueue(videoFrame(1000000 + i * 40000, i % 25 == 0));
    handOut(&source, 60);

    // The argument is a time line value, not a pts: 1500000 lies between the key frames at 1000000
    // and 2000000, so the earlier one is found, whose pts is 2000000. Read as a pts, it would have
    // led to the frame with pts 1000000.
    QVERIFY(source.keyFrameAtOrBefore(1500000, &mark));
    QCOMPARE(mark.pts, quint64(1000000 + 25 * 40000));
    QCOMPARE(mark.timeline, qint64(25 * 40000));
    QCOMPARE(mark.filePos, qint64(65536 + 2000));
    // Before every key frame handed out: the first one.
    QVERIFY(source.keyFrameAtOrBefore(-5, &mark));
    QCOMPARE(mark.pts, quint64(1000000));
    QCOMPARE(source.getLastIFramePts(), quint64(1000000 + 50 * 40000));

    // A seek forgets them: what was handed out before is no place to go back to.
    source.seek(9000000);
    QVERIFY(!source.keyFrameAtOrBefore(1500000, &mark));
}

void TestFrameSource::audioHandOut_data()
{
    QTest::addColumn<int>("codec");
    QTest::addColumn<QVector<qint64>>("pts");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<quint64>("seekTo");
    QTest::addColumn<QVector<qint64>>("expected");

    // 160 bytes of mu-law at 8000 bytes a second are 20 ms, the distance between these time
    // stamps.
    QTest::newRow("time stamps rebased")
        << int(QmlMediaConfig::Mlaw) << QVector<qint64>{10000000, 10020000, 10040000} << 160 << quint64(0)
        << QVector<qint64>{0, 20000, 40000};
    // 9980000 lies before the frame already handed out, so it is held at 0 and becomes the new
    // base: 10040000 - 9980000 gives 60000, not 40000.
    QTest::newRow("time never goes back")
        << int(QmlMediaConfig::Mlaw) << QVector<qint64>{10000000, 9980000, 10040000} << 160 << quint64(0)
        << QVector<qint64>{0, 0, 60000};
    // The seek comes before the first frame, so the base is the seek position and that frame
    // starts at 5020000 - 5000000 = 20000.
    QTest::newRow("seek offset from the seek position")
        << int(QmlMediaConfig::Mlaw) << QVector<qint64>{5020000, 5040000} << 160 << quint64(5000000)
        << QVector<qint64>{20000, 40000};
    // Records without time stamps are paced by their own length.
    QTest::newRow("untimed mu-law") << int(QmlMediaConfig::Mlaw) << QVector<qint64>{0, 0, 0} << 160 << quint64(0)
                                    << QVector<qint64>{0, 20000, 40000};
    // 1920 bytes are 960 samples of 16 bits, 20 ms at 48 kHz mono.
    QTest::newRow("untimed PCM") << int(QmlMediaConfig::S16l) << QVector<qint64>{0, 0, 0} << 1920 << quint64(0)
                                 << QVector<qint64>{0, 20000, 40000};
    // The first untimed frame stays at the last time, 0; the next follows one length later, 320
    // bytes of mu-law or 40 ms.
    QTest::newRow("untimed after timed")
        << int(QmlMediaConfig::Mlaw) << QVector<qint64>{10000000, 0, 0} << 320 << quint64(0)
        << QVector<qint64>{0, 0, 40000};
}

void TestFrameSource::audioHandOut()
{
    QFETCH(int, codec);
    QFETCH(QVector<qint64>, pts);
    QFETCH(int, bytes);
    QFETCH(quint64, seekTo);
    QFETCH(QVector<qint64>, expected);

    Qarn4AudioFrameSource source{QmlMediaConfig::ImemCodec(codec)};
    if (seekTo != 0)
        source.seek(seekTo);
    // One frame at a time, as the reader delivers them: each goes as a packet of its own.
    QVector<HandOut> outs;
    for (qint64 each : pts) {
        source.enqueue(audioFrame(each, QByteArray(bytes, '\x55')));
        outs += handOut(&source, 1);
    }
    source.setFileFinished(true);
    outs += handOut(&source, 100);
    QCOMPARE(times(outs), expected);
    QCOMPARE(outs.first().bytes.size(), bytes);
    QCOMPARE(outs.last().result, -1);
    QVERIFY(source.getIsClosed());
}

void TestFrameSource::audioOpusHandOut()
{
    Qarn4AudioFrameSource source(QmlMediaConfig::S16l);
    source.enqueue(audioFrame(1000000, opusPacket(20), 9));
    // Does not decode and says nothing of its length: dropped.
    source.enqueue(audioFrame(1020000, QByteArray("\x03\x00", 2), 9));
    // The dropped record leaves its gap: this packet keeps its own time, 1040000 - 1000000 =
    // 40000, and is not moved up to 20000.
    source.enqueue(audioFrame(1040000, opusPacket(60), 9));
    source.enqueue(audioFrame(1100000, opusPacket(120), 9));
    source.setFileFinished(true);
    const QVector<HandOut> outs = handOut(&source, 10);
    // Three packets and the end. Opus comes out decoded to 16-bit mono at 48 kHz, 96 bytes a
    // millisecond: 20 ms make 1920, 60 ms 5760 and 120 ms 11520.
    QCOMPARE(outs.size(), 4);
    QCOMPARE(outs.at(0).bytes.size(), 1920);
    QCOMPARE(outs.at(1).bytes.size(), 5760);
    QCOMPARE(outs.at(1).time, 40000);
    // This sound follows the 60 ms packet without a gap, yet the two are not joined: together they
    // would pass the tenth of a second that heard sound goes in. Alone, the 120 ms are not split.
    QCOMPARE(outs.at(2).bytes.size(), 11520);
    QCOMPARE(outs.at(3).result, -1);
}

void TestFrameSource::followingAudioGoesInLongerPackets_data()
{
    QTest::addColumn<int>("codec");
    QTest::addColumn<QVector<qint64>>("pts");
    QTest::addColumn<QVector<qint64>>("packetTimes");
    QTest::addColumn<QVector<int>>("sizes");
    QTest::addColumn<QVector<qint64>>("afterwards");

    // Queued sound that follows on goes as one packet: up to half a second muted,
    // a tenth heard (here six frames: five, then one), the time line running on
    // without a jump.
    const QVector<qint64> sixAfter = {80000, 180000};
    // Four frames of 160 bytes make one packet of 640 at time 0. They last 80 ms, so the heard
    // sound starts at 80000 and, after five frames, goes on at 180000.
    QTest::newRow("timed mu-law")
        << int(QmlMediaConfig::Mlaw) << QVector<qint64>{10000000, 10020000, 10040000, 10060000}
        << QVector<qint64>{0} << QVector<int>{640} << sixAfter;
    // The second frame ends at 10040000, far from 10500000, so the last one is a packet of its own
    // at its own time, 500000.
    QTest::newRow("a gap starts a new packet")
        << int(QmlMediaConfig::Mlaw) << QVector<qint64>{10000000, 10020000, 10500000}
        << QVector<qint64>{0, 500000} << QVector<int>{320, 160} << QVector<qint64>{520000, 620000};
    // The second frame is 4 ms late and still joins. The sound after the packet starts at 60000,
    // three frame lengths on, so the lateness is not added.
    QTest::newRow("a little late still follows on")
        << int(QmlMediaConfig::Mlaw) << QVector<qint64>{10000000, 10024000, 10040000}
        << QVector<qint64>{0} << QVector<int>{480} << QVector<qint64>{60000, 160000};
    QTest::newRow("untimed mu-law")
        << int(QmlMediaConfig::Mlaw) << QVector<qint64>{0, 0, 0} << QVector<qint64>{0} << QVector<int>{480}
        << QVector<qint64>{60000, 160000};
    QTest::newRow("PCM") << int(QmlMediaConfig::S16l) << QVector<qint64>{2000000, 2020000}
                         << QVector<qint64>{0} << QVector<int>{3840} << QVector<qint64>{40000, 140000};
    // ADTS frames are left as they are.
    QTest::newRow("AAC stays one frame a packet")
        << int(QmlMediaConfig::Mp4a) << QVector<qint64>{10000000, 10020000} << QVector<qint64>{0, 20000}
        << QVector<int>{160, 160} << QVector<qint64>{40000, 60000, 80000, 100000, 120000, 140000};
}

void TestFrameSource::followingAudioGoesInLongerPackets()
{
    QFETCH(int, codec);
    QFETCH(QVector<qint64>, pts);
    QFETCH(QVector<qint64>, packetTimes);
    QFETCH(QVector<int>, sizes);
    QFETCH(QVector<qint64>, afterwards);

    // 20 ms of sound a frame.
    const QByteArray payload(codec == QmlMediaConfig::S16l ? 1920 : 160, '\x55');
    Qarn4AudioFrameSource source{QmlMediaConfig::ImemCodec(codec)};
    source.setVolume(0);
    QVERIFY(source.isMuted());
    for (qint64 each : pts)
        source.enqueue(audioFrame(each, payload));
    // Asks for exactly the packets expected: one more read would wait on the empty queue, as the
    // recording has not ended yet.
    const QVector<HandOut> muted = handOut(&source, packetTimes.size());
    QCOMPARE(times(muted), packetTimes);
    QVector<int> handedSizes;
    for (const HandOut& out : muted)
        handedSizes.append(out.bytes.size());
    QCOMPARE(handedSizes, sizes);

    source.setVolume(50);
    QVERIFY(!source.isMuted());
    // Six more frames continue from the last time stamp in 20 ms steps; a row without time stamps
    // stays untimed.
    for (int i = 1; i <= 6; ++i)
        source.enqueue(audioFrame(pts.last() == 0 ? 0 : pts.last() + i * 20000, payload));
    source.setFileFinished(true);
    QVector<HandOut> heard = handOut(&source, 10);
    QCOMPARE(heard.last().result, -1);
    heard.removeLast();
    QCOMPARE(times(heard), afterwards);
}

void TestFrameSource::audioEndsAndRefusesVideo()
{
    Qarn4AudioFrameSource source(QmlMediaConfig::Mlaw);
    source.enqueue(videoFrame(1000000, true));
    // enqueue() takes over the frame even when it refuses it, so the video frame is freed on the
    // spot.
    QCOMPARE(g_framesAlive.load(), 0);
    QVERIFY(source.isQueueEmpty());

    // Paused, the audio input keeps waiting; stopped, it ends.
    source.pause();
    QVector<HandOut> outs;
    std::atomic_bool returned{false};
    std::thread caller([&] {
        outs = handOut(&source, 1);
        returned = true;
    });
    QTest::qWait(200);
    QVERIFY(!returned);
    // stop() has to wake the read that is already blocked, not just end the next one.
    source.stop();
    QTRY_VERIFY_WITH_TIMEOUT(returned.load(), 30000);
    caller.join();
    QCOMPARE(outs.first().result, -1);
    QVERIFY(source.getIsClosed());
}

void TestFrameSource::destroyWhilePlayerWaits_data()
{
    QTest::addColumn<bool>("video");
    QTest::newRow("video") << true;
    QTest::newRow("audio") << false;
}

void TestFrameSource::destroyWhilePlayerWaits()
{
    QFETCH(bool, video);
    // A real player whose input thread waits in getFrame() for frames that never come.
    std::unique_ptr<FrameSource> source;
    // The counter is not part of FrameSource, so calls reaches it through the derived pointer
    // captured below. It must not be used after source.reset().
    std::function<int()> calls;
    if (video) {
        auto* videoSource = new CallCountingSource<Qarn4FrameSource>(QmlMediaConfig::H264, 0);
        source.reset(videoSource);
        calls = [videoSource] { return videoSource->calls.load(); };
        videoSource->play();
    } else {
        auto* audioSource = new CallCountingSource<Qarn4AudioFrameSource>(QmlMediaConfig::Mlaw);
        source.reset(audioSource);
        calls = [audioSource] { return audioSource->calls.load(); };
        audioSource->play();
    }
    QVERIFY(source->player()->get_player()->is_open());
    // The input thread has asked for a frame and waits in getFrame().
    QTRY_VERIFY_WITH_TIMEOUT(calls() >= 1, 30000);

    QElapsedTimer timer;
    timer.start();
    // Destruction has to wake the blocked getFrame() and let the player's input thread end before
    // the queue it waits on goes away.
    source.reset();
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
}

QTEST_MAIN(TestFrameSource)
#include "tst_framesource.moc"
