/*
 * Plays libvlc's part by hand: the tests call the output's format, lock, display, unlock and
 * cleanup callbacks directly and then check what renderFrame() or the attached surfaces hold. A
 * format has to be accepted before a lock yields a picture, and a displayed picture reaches the
 * surfaces as a shared frame over the very buffer that was locked. Further tests cover how
 * surfaces register with a player's output, how they follow it through a swap, and the arithmetic
 * that places a frame inside an item. The larger checks are table driven, with the expected
 * numbers written out in the rows.
 */
#include "I420TestPicture.h"
#include "QtMessageGuard.h"
#include "QmlMediaI420Frame.h"
#include "QmlMediaPlayer.h"
#include "QmlMediaVideoOutput.h"
#include "QmlMediaVideoSurface.h"
#include "player.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <set>

namespace {

// Result of one lock callback: the returned picture handle and the plane addresses written by it.
// It owns nothing, so the same handle and planes have to go back through video_unlock_cb. Null
// members mean that nothing was handed out.
struct Lock {
    void* picture = nullptr;
    void* planes[3] = {nullptr, nullptr, nullptr};
};

Lock lockPicture(QmlMediaVideoOutput& output)
{
    Lock lock;
    lock.picture = output.video_lock_cb(lock.planes);
    return lock;
}

// Width and height are taken by value because the callback gets pointers to them; whatever it
// writes there, and the pitches and lines, are dropped. Use this where only the accept or refuse
// answer matters.
unsigned negotiate(QmlMediaVideoOutput& output, const char* offer, unsigned width, unsigned height)
{
    char chroma[5];
    // Copies the four chroma characters and the terminator, so the offer must be exactly a
    // four-character string; a shorter one would be read past its end.
    std::memcpy(chroma, offer, 5);
    unsigned pitches[3] = {0, 0, 0};
    unsigned lines[3] = {0, 0, 0};
    return output.video_format_cb(chroma, &width, &height, pitches, lines);
}

} // namespace

// QtTest runs the private slots as tests, apart from initTestCase, which runs once at the start,
// cleanup, which runs after each test, and the _data slots, which fill the table for the test of
// the same name.
class TestQmlMediaVideoOutput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void formatNegotiation_data();
    void formatNegotiation();
    void refusedOfferKeepsPictures();
    void lockNeverHandsOutAHeldPicture();
    void picturesBeforeAFlushAreNotShown();
    void displayAndCleanupReachSurfaces();
    void closedPlayerStaysDetached();
    void surfaceSource();
    void swapKeepsSurfacesOnTheirStreams();
    void frameGeometry_data();
    void frameGeometry();
    void fillRects_data();
    void fillRects();
    void fillModeProperty();

private:
    // One test object serves the whole run, so the outputs built from this pointer share a single
    // player. Tests that need a full QmlMediaPlayer create their own.
    std::shared_ptr<vlc::player> m_player = std::make_shared<vlc::player>();
};

void TestQmlMediaVideoOutput::initTestCase()
{
    QtMessageGuard::install();
}

// Runs after each test function and each data row, so a Qt message collected by the guard fails
// the case it is reported in, even if all of that case's own checks passed.
void TestQmlMediaVideoOutput::cleanup()
{
    const QStringList messages = QtMessageGuard::take();
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
}

// Each row is one offer and the full expected reply. An answer of 0 refuses the offer and 3
// accepts it; refused rows expect the chroma untouched, zero pitches and lines, and no picture
// size.
void TestQmlMediaVideoOutput::formatNegotiation_data()
{
    QTest::addColumn<QByteArray>("offer");
    QTest::addColumn<unsigned>("width");
    QTest::addColumn<unsigned>("height");
    QTest::addColumn<unsigned>("answer");
    QTest::addColumn<QByteArray>("chroma");
    QTest::addColumn<QList<unsigned>>("pitches");
    QTest::addColumn<QList<unsigned>>("lines");
    QTest::addColumn<QSize>("pictureSize");

    // What libvlc 3 offers for a 640 x 360 H.264 stream, in this order.
    QTest::newRow("VA-API surface") << QByteArray("VAOP") << 640u << 368u << 0u << QByteArray("VAOP")
                                    << QList<unsigned>{0, 0, 0} << QList<unsigned>{0, 0, 0} << QSize();
    QTest::newRow("VDPAU surface") << QByteArray("VDV0") << 640u << 368u << 0u << QByteArray("VDV0")
                                   << QList<unsigned>{0, 0, 0} << QList<unsigned>{0, 0, 0} << QSize();
    // All 386 lines count here, padding included: the chroma planes get half the width and half
    // the lines, 320 by 193.
    QTest::newRow("I420 with padded height") << QByteArray("I420") << 640u << 386u << 3u << QByteArray("I420")
                                             << QList<unsigned>{640, 320, 320} << QList<unsigned>{386, 193, 193}
                                             << QSize(640, 386);
    QTest::newRow("full-range J420") << QByteArray("J420") << 336u << 194u << 3u << QByteArray("J420")
                                     << QList<unsigned>{336, 168, 168} << QList<unsigned>{194, 97, 97}
                                     << QSize(336, 194);
    // Odd sizes go up, not down: 1279 x 719 becomes 1280 x 720, so that the halved chroma planes,
    // 640 x 360, cover the last column and line.
    QTest::newRow("odd sizes made even") << QByteArray("I420") << 1279u << 719u << 3u << QByteArray("I420")
                                         << QList<unsigned>{1280, 640, 640} << QList<unsigned>{720, 360, 360}
                                         << QSize(1280, 720);
    // Pitches are multiples of 4 and each plane is rounded by itself: 362 becomes 364 for luma,
    // while chroma starts from 362 / 2 = 181 and becomes 184, not 364 / 2 = 182. The picture
    // itself stays 362 wide.
    QTest::newRow("chroma pitch rounded up") << QByteArray("I420") << 362u << 240u << 3u << QByteArray("I420")
                                             << QList<unsigned>{364, 184, 184} << QList<unsigned>{240, 120, 120}
                                             << QSize(362, 240);
    QTest::newRow("packed RGB") << QByteArray("RV32") << 640u << 360u << 0u << QByteArray("RV32")
                                << QList<unsigned>{0, 0, 0} << QList<unsigned>{0, 0, 0} << QSize();
    QTest::newRow("empty picture") << QByteArray("I420") << 0u << 360u << 0u << QByteArray("I420")
                                   << QList<unsigned>{0, 0, 0} << QList<unsigned>{0, 0, 0} << QSize();
    // Frame sizes are kept as quint16, which ends at 65535, so a width of 70000 has to be refused
    // rather than wrapped.
    QTest::newRow("wider than 16 bits") << QByteArray("I420") << 70000u << 16u << 0u << QByteArray("I420")
                                        << QList<unsigned>{0, 0, 0} << QList<unsigned>{0, 0, 0} << QSize();
}

void TestQmlMediaVideoOutput::formatNegotiation()
{
    QFETCH(QByteArray, offer);
    QFETCH(unsigned, width);
    QFETCH(unsigned, height);
    QFETCH(unsigned, answer);
    QFETCH(QByteArray, chroma);
    QFETCH(QList<unsigned>, pitches);
    QFETCH(QList<unsigned>, lines);
    QFETCH(QSize, pictureSize);

    // A new output for each row has no format from an earlier offer, which is why a refused row
    // can expect the lock below to give nothing.
    QmlMediaVideoOutput output(m_player);
    char offered[5] = {};
    std::memcpy(offered, offer.constData(), 4);
    unsigned w = width;
    unsigned h = height;
    unsigned pitchOut[3] = {0, 0, 0};
    unsigned linesOut[3] = {0, 0, 0};
    QCOMPARE(output.video_format_cb(offered, &w, &h, pitchOut, linesOut), answer);
    // Only four characters are compared, as the chroma code is not a terminated string in libvlc's
    // interface.
    QCOMPARE(QByteArray(offered, 4), chroma);
    QCOMPARE((QList<unsigned>{pitchOut[0], pitchOut[1], pitchOut[2]}), pitches);
    QCOMPARE((QList<unsigned>{linesOut[0], linesOut[1], linesOut[2]}), lines);
    // libvlc keeps its own picture size: it scales the video into it.
    QCOMPARE(w, width);
    QCOMPARE(h, height);

    const Lock lock = lockPicture(output);
    if (answer == 0) {
        QVERIFY(!lock.picture);
        QVERIFY(!lock.planes[0]);
        return;
    }
    QVERIFY(lock.picture);
    const auto* base = static_cast<uchar*>(lock.planes[0]);
    // The three planes lie back to back in one allocation. For 640 x 386 the second starts at 640
    // * 386 = 247040 and the third at 247040 + 320 * 193 = 308800.
    QCOMPARE(static_cast<uchar*>(lock.planes[1]) - base, qptrdiff(pitches[0] * lines[0]));
    QCOMPARE(static_cast<uchar*>(lock.planes[2]) - base, qptrdiff(pitches[0] * lines[0] + pitches[1] * lines[1]));
    output.video_display_cb(lock.picture);
    output.video_unlock_cb(lock.picture, lock.planes);

    const QSharedPointer<const QmlMediaI420Frame> frame = output.renderFrame();
    QVERIFY(frame);
    QCOMPARE(QSize(frame->width(), frame->height()), pictureSize);
    QCOMPARE(frame->buffer().size(),
             int(pitches[0] * lines[0] + pitches[1] * lines[1] + pitches[2] * lines[2]));
    // Equal addresses show that the frame wraps the buffer libvlc wrote into and that no copy was
    // made on the way.
    QCOMPARE(frame->plane(0), base);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(frame->pitch(i), pitches[i]);
        QCOMPARE(frame->planeSize(i), pitches[i] * lines[i]);
    }
}

// A refusal must leave the current format and picture alone, so that the last image stays up while
// libvlc goes on to its next offer.
void TestQmlMediaVideoOutput::refusedOfferKeepsPictures()
{
    QmlMediaVideoOutput output(m_player);
    QCOMPARE(negotiate(output, "I420", 64, 32), 3u);
    const Lock lock = lockPicture(output);
    output.video_display_cb(lock.picture);
    const QSharedPointer<const QmlMediaI420Frame> before = output.renderFrame();
    QVERIFY(before);

    QCOMPARE(negotiate(output, "VAOP", 640, 368), 0u);
    // Compares the shared pointers, so it has to be the same frame object and not merely an equal
    // one.
    QCOMPARE(output.renderFrame(), before);
    QCOMPARE(output.renderFrame()->width(), quint16(64));
}

// A buffer is in use while libvlc has it locked, while it is the output's render picture, or while
// someone else keeps a shared pointer to its frame. The test puts buffers into each of these
// states and checks that a lock avoids them.
void TestQmlMediaVideoOutput::lockNeverHandsOutAHeldPicture()
{
    QmlMediaVideoOutput output(m_player);
    QCOMPARE(negotiate(output, "I420", 64, 32), 3u);

    // libvlc may hold several pictures at once; each gets its own buffer.
    const Lock a = lockPicture(output);
    const Lock b = lockPicture(output);
    const Lock c = lockPicture(output);
    // The set drops duplicates, so a size of 3 means three different buffers.
    QCOMPARE((std::set<void*>{a.planes[0], b.planes[0], c.planes[0]}).size(), size_t(3));

    output.video_display_cb(a.picture);
    output.video_unlock_cb(a.picture, a.planes);
    // What a surface (and through it the render thread) holds.
    QSharedPointer<const QmlMediaI420Frame> drawn = output.renderFrame();
    QCOMPARE(drawn->plane(0), static_cast<uchar*>(a.planes[0]));

    // Showing b and then c makes c the render picture and leaves b free, while a is kept alive
    // only by the drawn pointer.
    output.video_display_cb(b.picture);
    output.video_unlock_cb(b.picture, b.planes);
    output.video_display_cb(c.picture);
    output.video_unlock_cb(c.picture, c.planes);
    // Each lock is given back at once, so free buffers go round repeatedly; a and c must not turn
    // up among them.
    for (int i = 0; i < 10; ++i) {
        const Lock next = lockPicture(output);
        QVERIFY(next.planes[0] != a.planes[0]);
        QVERIFY(next.planes[0] != c.planes[0]); // the render picture
        output.video_unlock_cb(next.picture, next.planes);
    }

    // Let go by every holder, the picture is used again.
    const void* const drawnPlane = drawn->plane(0);
    drawn.reset();
    bool reused = false;
    std::vector<Lock> held;
    // These locks are kept rather than returned, so each round has to yield another buffer and the
    // released one must come up within six. Unlocking inside the loop could hand out the same free
    // buffer again and again.
    for (int i = 0; i < 6 && !reused; ++i) {
        held.push_back(lockPicture(output));
        reused = held.back().planes[0] == drawnPlane;
    }
    QVERIFY(reused);
    for (const Lock& lock : held)
        output.video_unlock_cb(lock.picture, lock.planes);
}

// After a seek libvlc still displays a picture or two of the old position before it
// drops what it holds; neither the surfaces nor the display listener get them.
void TestQmlMediaVideoOutput::picturesBeforeAFlushAreNotShown()
{
    QmlMediaVideoOutput output(m_player);
    QCOMPARE(negotiate(output, "I420", 64, 32), 3u);
    // Gets one entry per listener call. The checks use only the number of entries, which shows
    // whether a displayed picture was announced or dropped.
    QList<bool> told;
    output.setDisplayListener([&told](bool same) { told.append(same); });
    auto show = [&output](const Lock& lock) {
        output.video_display_cb(lock.picture);
        output.video_unlock_cb(lock.picture, lock.planes);
    };

    const Lock before = lockPicture(output);
    show(before);
    QCOMPARE(output.renderFrame()->plane(0), static_cast<uchar*>(before.planes[0]));
    QCOMPARE(told.size(), 1);

    output.beginFlush();
    // Locked and displayed within the flush, so it is dropped.
    const Lock old = lockPicture(output);
    show(old);
    // Locked before the flush ends but displayed after it. It must be dropped as well: the moment
    // of the lock decides whether a picture is old, not the moment of display.
    const Lock lockedBeforeTheFlush = lockPicture(output);
    output.endFlush();
    show(lockedBeforeTheFlush);
    // libvlc shows the picture on show again now and then.
    output.video_display_cb(before.picture);
    QCOMPARE(output.renderFrame()->plane(0), static_cast<uchar*>(before.planes[0]));
    // Three display calls have come since the first picture, two with old pictures and one repeat,
    // and none of them was announced.
    QCOMPARE(told.size(), 1);

    // The first picture locked after endFlush() is shown and announced again.
    const Lock fresh = lockPicture(output);
    show(fresh);
    QCOMPARE(output.renderFrame()->plane(0), static_cast<uchar*>(fresh.planes[0]));
    QCOMPARE(told.size(), 2);
    const Lock next = lockPicture(output);
    show(next);
    QCOMPARE(output.renderFrame()->plane(0), static_cast<uchar*>(next.planes[0]));
    QCOMPARE(told.size(), 3);

    // A flush that libvlc never ends (the player stopped) does not outlast its video output.
    output.beginFlush();
    // The cleanup has to end the open flush; otherwise the picture locked after the new
    // negotiation would count as old and never be shown.
    output.video_cleanup_cb();
    QCOMPARE(negotiate(output, "I420", 64, 32), 3u);
    const Lock afterCleanup = lockPicture(output);
    show(afterCleanup);
    QCOMPARE(output.renderFrame()->plane(0), static_cast<uchar*>(afterCleanup.planes[0]));
    // The listener refers to the local list, which is destroyed before the output because it was
    // declared later, so it is removed here.
    output.setDisplayListener({});
}

void TestQmlMediaVideoOutput::displayAndCleanupReachSurfaces()
{
    QmlMediaPlayer player;
    QmlMediaVideoSurface first;
    QmlMediaVideoSurface second;
    first.setSource(&player);
    second.setSource(&player);
    QmlMediaVideoOutput* output = player.videoOutput();

    QCOMPARE(negotiate(*output, "I420", 640, 386), 3u);
    const Lock lock = lockPicture(*output);
    // From libvlc's thread the hand-over is queued; from this thread it is direct, once
    // the video size is known. Without a player libvlc reports none: the picture is held
    // back for a while, as libvlc may list its video output only after the first
    // picture, and then its own (padded) size stands in.
    output->video_display_cb(lock.picture);
    QVERIFY(!first.currentFrame());
    // The time is only an upper limit: the macro keeps processing events and goes on as soon as
    // the frame arrives.
    QTRY_VERIFY_WITH_TIMEOUT(first.currentFrame(), 30000);
    // Both surfaces share one frame object over the locked buffer; nothing is copied per surface.
    QCOMPARE(first.currentFrame(), second.currentFrame());
    QCOMPARE(first.currentFrame()->plane(0), static_cast<uchar*>(lock.planes[0]));
    QCOMPARE(first.currentFrame()->videoSize(), QSize(640, 386));
    output->video_unlock_cb(lock.picture, lock.planes);

    // Called from the surfaces' own thread, the cleanup takes effect before it returns, so the
    // frames are checked without waiting.
    output->video_cleanup_cb();
    QVERIFY(!first.currentFrame());
    QVERIFY(!second.currentFrame());
    QVERIFY(!output->renderFrame());
    // After a cleanup libvlc negotiates again before it locks; nothing is handed out before.
    QVERIFY(!lockPicture(*output).picture);
}

// The shared player has nothing opened, so init() reports failure and the output stays closed.
void TestQmlMediaVideoOutput::closedPlayerStaysDetached()
{
    QmlMediaVideoOutput output(m_player);
    QVERIFY(!output.init());
    QVERIFY(!output.is_open());
}

// Setting a source also registers the surface with that player's output. The list of surfaces
// there has to match the source at each step, without duplicates or leftovers.
void TestQmlMediaVideoOutput::surfaceSource()
{
    auto a = std::make_unique<QmlMediaPlayer>();
    auto b = std::make_unique<QmlMediaPlayer>();
    QmlMediaVideoSurface surface;
    QSignalSpy changed(&surface, &QmlMediaVideoSurface::sourceChanged);

    surface.setSource(a.get());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(a->videoOutput()->videoSurfaces(), QList<QmlMediaVideoSurface*>{&surface});
    // Setting the same source again neither signals nor registers the surface a second time.
    surface.setSource(a.get());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(a->videoOutput()->videoSurfaces().size(), 1);

    surface.setSource(b.get());
    QCOMPARE(changed.count(), 2);
    QVERIFY(a->videoOutput()->videoSurfaces().isEmpty());
    QCOMPARE(b->videoOutput()->videoSurfaces(), QList<QmlMediaVideoSurface*>{&surface});

    // A source that goes away counts as none.
    b.reset();
    // The destroyed player reads back as null without a signal, so setting null afterwards is no
    // change and the count stays at 2.
    QCOMPARE(surface.source(), nullptr);
    surface.setSource(nullptr);
    QCOMPARE(changed.count(), 2);

    {
        // The surface's destructor has to unregister it, or the output would keep a pointer to a
        // dead object.
        QmlMediaVideoSurface shortLived;
        shortLived.setSource(a.get());
        QCOMPARE(a->videoOutput()->videoSurfaces().size(), 1);
    }
    QVERIFY(a->videoOutput()->videoSurfaces().isEmpty());
}

// The swap exchanges the two outputs while each QmlMediaPlayer keeps its vlc::player. Surfaces
// stay with their output, so their source changes to the other player object and the picture they
// show goes on.
void TestQmlMediaVideoOutput::swapKeepsSurfacesOnTheirStreams()
{
    QmlMediaPlayer a;
    QmlMediaPlayer b;
    QmlMediaVideoSurface onA;
    QmlMediaVideoSurface onB;
    onA.setSource(&a);
    onB.setSource(&b);
    QmlMediaVideoOutput* outputOfA = a.videoOutput();
    QmlMediaVideoOutput* outputOfB = b.videoOutput();
    const std::shared_ptr<vlc::player> playerOfA = a.get_player();

    a.swap(&b);
    QCOMPARE(onA.source(), static_cast<QmlMediaSurfacePlayerProxy*>(&b));
    QCOMPARE(onB.source(), static_cast<QmlMediaSurfacePlayerProxy*>(&a));
    QCOMPARE(b.videoOutput(), outputOfA);
    QCOMPARE(a.videoOutput(), outputOfB);
    QCOMPARE(outputOfA->videoSurfaces(), QList<QmlMediaVideoSurface*>{&onA});
    QCOMPARE(outputOfB->videoSurfaces(), QList<QmlMediaVideoSurface*>{&onB});
    // The output that moved to b must now refer to b's vlc::player, while a still has the one it
    // started with.
    QCOMPARE(outputOfA->player(), b.get_player());
    QCOMPARE(a.get_player(), playerOfA);

    // Swapping with null or with itself must change nothing; a self-swap that moved the surfaces
    // about could lose them.
    a.swap(nullptr);
    a.swap(&a);
    QCOMPARE(onA.source(), static_cast<QmlMediaSurfacePlayerProxy*>(&b));
}

// The picture is the negotiated buffer size and the video is the real size inside it. The source
// height is a share of the video height, not of the padded buffer: 360 lines shown of a 360-line
// video give 1.0, although the buffer has 386.
void TestQmlMediaVideoOutput::frameGeometry_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("video");
    QTest::addColumn<int>("shownHeight");
    QTest::addColumn<qreal>("sourceHeight");
    QTest::addColumn<qreal>("aspect");

    QTest::newRow("padded 640x360") << QSize(640, 386) << QSize(640, 360) << 360 << 1.0 << 640.0 / 360;
    // Without a video size the buffer size stands in, so the padding counts as picture: 640 / 386.
    QTest::newRow("size not known yet") << QSize(640, 386) << QSize() << 386 << 1.0 << 640.0 / 386;
    QTest::newRow("padded 720p") << QSize(1280, 738) << QSize(1280, 720) << 720 << 1.0 << 1280.0 / 720;
    // At a width of 1280 no more than 720 lines are shown: 720 / 960 = 0.75 of the height, and the
    // aspect follows the shown part.
    QTest::newRow("1280 wide, taller") << QSize(1280, 960) << QSize(1280, 960) << 720 << 0.75 << 1280.0 / 720;
    // This width is shown at 16:9 instead of 944 / 480, which would be about 1.97. The short
    // 400-line row below keeps its plain ratio.
    QTest::newRow("944x480 at 16:9") << QSize(944, 482) << QSize(944, 480) << 480 << 1.0 << 16.0 / 9;
    QTest::newRow("944x576 shows 480 lines") << QSize(944, 578) << QSize(944, 576) << 480 << 480.0 / 576 << 16.0 / 9;
    QTest::newRow("944 wide, short") << QSize(944, 400) << QSize(944, 400) << 400 << 1.0 << 944.0 / 400;
    // Shown at 1.5, half of what 720 / 240 would give.
    QTest::newRow("720x240 at 3:2") << QSize(720, 242) << QSize(720, 240) << 240 << 1.0 << 1.5;
    // The aspect uses the video width of 330, not the buffer width of 336.
    QTest::newRow("odd width") << QSize(336, 194) << QSize(330, 180) << 180 << 1.0 << 330.0 / 180;
}

void TestQmlMediaVideoOutput::frameGeometry()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, video);
    QFETCH(int, shownHeight);
    QFETCH(qreal, sourceHeight);
    QFETCH(qreal, aspect);

    QmlMediaI420Frame frame(unsigned(picture.width()), unsigned(picture.height()));
    frame.setVideoSize(video);
    QVERIFY(frame.isValid());
    QCOMPARE(frame.shownVideoHeight(), shownHeight);
    QCOMPARE(frame.sourceRect(), QRectF(0, 0, 1, sourceHeight));
    QCOMPARE(frame.aspectRatio(), aspect);

    // Clearing makes the frame invalid and its plane sizes zero.
    frame.clear();
    QVERIFY(!frame.isValid());
    QCOMPARE(frame.planeSize(0), 0u);
}

// Target rectangles are in item coordinates; shown and source rectangles are fractions of the
// picture from 0 to 1. Fit shrinks the target and keeps the source, crop fills the item and cuts
// the source.
void TestQmlMediaVideoOutput::fillRects_data()
{
    QTest::addColumn<QmlMediaVideoSurface::FillMode>("mode");
    QTest::addColumn<QSizeF>("item");
    QTest::addColumn<qreal>("aspect");
    QTest::addColumn<QRectF>("shown");
    QTest::addColumn<QRectF>("target");
    QTest::addColumn<QRectF>("source");

    const QRectF whole(0, 0, 1, 1);
    using S = QmlMediaVideoSurface;
    QTest::newRow("stretch") << S::Stretch << QSizeF(400, 100) << 1.5 << whole << QRectF(0, 0, 400, 100) << whole;
    // The full width of 720 at 1.5 needs 720 / 1.5 = 480 in height; the remaining 240 are split
    // into 120 above and 120 below.
    QTest::newRow("fit 720x240 in a square") << S::PreserveAspectFit << QSizeF(720, 720) << 1.5 << whole
                                             << QRectF(0, 120, 720, 480) << whole;
    // Here the height limits: 300 * 1.5 = 450 wide, with (900 - 450) / 2 = 225 on either side.
    QTest::newRow("fit in a wide item") << S::PreserveAspectFit << QSizeF(900, 300) << 1.5 << whole
                                        << QRectF(225, 0, 450, 300) << whole;
    QTest::newRow("fit, same aspect") << S::PreserveAspectFit << QSizeF(320, 180) << 16.0 / 9 << whole
                                      << QRectF(0, 0, 320, 180) << whole;
    // A picture twice as wide as the item shows half its width, 1 / 2 = 0.5, centred from 0.25.
    QTest::newRow("crop a wide picture") << S::PreserveAspectCrop << QSizeF(100, 100) << 2.0 << whole
                                         << QRectF(0, 0, 100, 100) << QRectF(0.25, 0, 0.5, 1);
    QTest::newRow("crop a tall picture") << S::PreserveAspectCrop << QSizeF(100, 100) << 0.5 << whole
                                         << QRectF(0, 0, 100, 100) << QRectF(0, 0.25, 1, 0.5);
    const QRectF top(0, 0, 1, 480.0 / 576);
    // The crop is taken from the shown lines, not the whole picture: with a height of 480 / 576,
    // about 0.833, it starts near 0.208 and is about 0.417 high.
    QTest::newRow("crop within the shown lines") << S::PreserveAspectCrop << QSizeF(100, 100) << 0.5 << top
                                                 << QRectF(0, 0, 100, 100)
                                                 << QRectF(0, 0.25 * top.height(), 1, 0.5 * top.height());
    QTest::newRow("fit keeps the shown lines") << S::PreserveAspectFit << QSizeF(160, 90) << 16.0 / 9 << top
                                               << QRectF(0, 0, 160, 90) << top;
    // An item without a size gives an empty target and must not lead to a division by zero.
    QTest::newRow("empty item") << S::PreserveAspectFit << QSizeF(0, 0) << 1.5 << whole << QRectF(0, 0, 0, 0)
                                << whole;
}

void TestQmlMediaVideoOutput::fillRects()
{
    QFETCH(QmlMediaVideoSurface::FillMode, mode);
    QFETCH(QSizeF, item);
    QFETCH(qreal, aspect);
    QFETCH(QRectF, shown);
    QFETCH(QRectF, target);
    QFETCH(QRectF, source);

    QRectF targetOut;
    QRectF sourceOut;
    QmlMediaVideoSurface::fillRects(mode, item, aspect, shown, &targetOut, &sourceOut);
    QCOMPARE(targetOut, target);
    QCOMPARE(sourceOut, source);
}

// Only a real change of the mode signals, and the signal carries the new mode. The end of the test
// presents and clears a frame directly, without a player or an output.
void TestQmlMediaVideoOutput::fillModeProperty()
{
    QmlMediaVideoSurface surface;
    QCOMPARE(surface.fillMode(), QmlMediaVideoSurface::PreserveAspectFit);
    QSignalSpy changed(&surface, &QmlMediaVideoSurface::fillModeChanged);
    surface.setFillMode(QmlMediaVideoSurface::PreserveAspectFit);
    QCOMPARE(changed.count(), 0);
    surface.setFillMode(QmlMediaVideoSurface::Stretch);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<QmlMediaVideoSurface::FillMode>(), QmlMediaVideoSurface::Stretch);

    surface.presentFrame(I420TestPicture::make(32, 16));
    QVERIFY(surface.currentFrame());
    surface.clearFrame();
    QVERIFY(!surface.currentFrame());
}

QTEST_MAIN(TestQmlMediaVideoOutput)
#include "tst_qmlmediavideooutput.moc"
