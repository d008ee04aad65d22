/*
 * Draws pictures in a real QQuickWindow, grabs the window and compares single pixels with known
 * colours. The pictures are made by I420TestPicture and presented directly, decoded from an ffmpeg
 * stream by a player, or pushed through the video output's libvlc callbacks by hand. Every row
 * gets a new window with a new surface in init(), and showWindow() must run before anything is
 * grabbed. Tests that connect the surface to a local player disconnect it at their end, because
 * the surface lives on until cleanup().
 */
#include "I420TestPicture.h"
#include "PacketFeeder.h"
#include "QtMessageGuard.h"
#include "QmlMediaI420Frame.h"
#include "QmlMediaPlayer.h"
#include "QmlMediaVideoOutput.h"
#include "QmlMediaVideoSurface.h"

#include <QProcess>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>
#include <thread>

// Built twice: against the OpenGL scene graph, and with QMLMEDIA_SOFTWARE_BACKEND
// against the software backend, which cannot run the custom material.
class TestQmlMediaRender : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void drawsKnownColours_data();
    void drawsKnownColours();
    void fitLeavesBarsAndClearShowsNothing();
    void streamsKeepTheirLevels_data();
    void streamsKeepTheirLevels();
#ifndef QMLMEDIA_SOFTWARE_BACKEND
    void redrawTakesUpTheLatestPicture();
#endif

private:
    void showWindow(int width, int height);
    /// Empty when every probe is within tolerance, else a description of the misses.
    QString compareQuadrants(const QImage& image, const QRect& picture, int colourShift) const;

    // Owns the window for one row, from init() to cleanup().
    std::unique_ptr<QQuickWindow> m_window;
    // Not owned here: the surface is a child of the window's content item and goes with it. The
    // pointer is valid only between init() and cleanup().
    QmlMediaVideoSurface* m_surface = nullptr;
};

void TestQmlMediaRender::initTestCase()
{
    QtMessageGuard::install();
#ifdef QMLMEDIA_SOFTWARE_BACKEND
    // Qt wants the backend chosen before the first QQuickWindow is constructed; init() makes that
    // window later.
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
#endif
}

void TestQmlMediaRender::init()
{
    m_window = std::make_unique<QQuickWindow>();
    // Black is what the tests expect wherever the surface draws nothing.
    m_window->setColor(Qt::black);
    m_surface = new QmlMediaVideoSurface(m_window->contentItem());
}

void TestQmlMediaRender::cleanup()
{
    // The window goes before the messages are collected, so that warnings from tearing down the
    // scene graph count as well.
    m_window.reset();
    m_surface = nullptr;
    const QStringList messages = QtMessageGuard::take();
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
}

void TestQmlMediaRender::showWindow(int width, int height)
{
    m_window->resize(width, height);
    // Equal minimum and maximum keep a window manager from choosing another size, which would move
    // the probes off their places.
    m_window->setMinimumSize(QSize(width, height));
    m_window->setMaximumSize(QSize(width, height));
    m_window->show();
    // A failed check returns from this helper only; the calling test goes on, though its row is
    // already marked as failed.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The renderer is known once the window is exposed. The check makes sure that each build
    // really tests its own backend, as Qt may fall back to another one.
    const QSGRendererInterface::GraphicsApi api = m_window->rendererInterface()->graphicsApi();
#ifdef QMLMEDIA_SOFTWARE_BACKEND
    QCOMPARE(api, QSGRendererInterface::Software);
#else
    QCOMPARE(api, QSGRendererInterface::OpenGL);
#endif
}

// Compares ten pixels with the colours of their quadrants. picture is the area of the window the
// video should fill, and colourShift must be the one the picture was made with. In 320x240 the
// probes include the centre (80,60), the corner (3,3) and the point (156,116) just off the middle.
QString TestQmlMediaRender::compareQuadrants(const QImage& image, const QRect& picture, int colourShift) const
{
    // Levels per channel, to allow for rounding in the conversion from YUV to RGB.
    constexpr int tolerance = 6;
    QStringList misses;
    const int w = picture.width();
    const int h = picture.height();
    // Centres and inner corners of every quadrant, away from the chroma boundaries.
    const QList<QPoint> probes = {{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4},
                                  {3, 3}, {w - 4, 3}, {3, h - 4}, {w - 4, h - 4},
                                  {w / 2 - 4, h / 2 - 4}, {w / 2 + 3, h / 2 + 3}};
    for (const QPoint& probe : probes) {
        const QPoint at = picture.topLeft() + probe;
        // The quadrant comes from the position inside the picture, the pixel from the position in
        // the window. With a shift of 1, quadrant 3 wraps round to colour 0.
        const int quadrant = (I420TestPicture::quadrantAt(probe.x(), probe.y(), w, h) + colourShift) % 4;
        const QColor expected = I420TestPicture::expectedColour(quadrant);
        const QColor actual = image.pixelColor(at);
        if (qAbs(actual.red() - expected.red()) > tolerance || qAbs(actual.green() - expected.green()) > tolerance
            || qAbs(actual.blue() - expected.blue()) > tolerance)
            misses << QStringLiteral("(%1,%2): %3 instead of %4")
                          .arg(at.x()).arg(at.y()).arg(actual.name(), expected.name());
    }
    return misses.join(QStringLiteral("; "));
}

void TestQmlMediaRender::drawsKnownColours_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("pictureHeight");
    QTest::addColumn<QmlMediaVideoSurface::FillMode>("fillMode");
    // 320: pitches equal the widths. 362: the chroma rows are 181 bytes in 184-byte
    // pitches, the luma rows 362 in 364.
    QTest::newRow("320x240") << 320 << 240 << 240 << QmlMediaVideoSurface::Stretch;
    QTest::newRow("362x240") << 362 << 240 << 240 << QmlMediaVideoSurface::Stretch;
    // libvlc scales a 320 x 240 video into the 258 lines it offers; drawn in the
    // video's shape it fills the item exactly.
    QTest::newRow("320x240 video in 258 lines") << 320 << 240 << 258 << QmlMediaVideoSurface::PreserveAspectFit;
}

void TestQmlMediaRender::drawsKnownColours()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, pictureHeight);
    QFETCH(QmlMediaVideoSurface::FillMode, fillMode);
    showWindow(width, height);
    m_surface->setSize(QSizeF(width, height));
    m_surface->setFillMode(fillMode);

    QSharedPointer<QmlMediaI420Frame> picture = I420TestPicture::make(width, pictureHeight);
    // The planes may have 258 lines while the video has 240. The surface has to take the shape
    // from this size, or the fitted picture would not fill the item.
    picture->setVideoSize(QSize(width, height));
    m_surface->presentFrame(picture);
    QImage image = m_window->grabWindow();
    // Also catches a scaled display, where the grab would have more pixels than the window has
    // units and the probes would hit other places.
    QCOMPARE(image.size(), QSize(width, height));
    QString misses = compareQuadrants(image, QRect(0, 0, width, height), 0);
    QVERIFY2(misses.isEmpty(), qPrintable(misses));

    // A new picture of the same size replaces the uploaded one.
    picture = I420TestPicture::make(width, pictureHeight, 1);
    picture->setVideoSize(QSize(width, height));
    // The shift of 1 gives each quadrant its neighbour's colour, so a picture left over from the
    // first grab would be noticed.
    m_surface->presentFrame(picture);
    image = m_window->grabWindow();
    misses = compareQuadrants(image, QRect(0, 0, width, height), 1);
    QVERIFY2(misses.isEmpty(), qPrintable(misses));
}

// Sets no fill mode, so it also tests that the surface keeps the aspect ratio by default.
void TestQmlMediaRender::fitLeavesBarsAndClearShowsNothing()
{
    showWindow(640, 240);
    m_surface->setSize(QSizeF(640, 240));
    m_surface->presentFrame(I420TestPicture::make(320, 240));
    QImage image = m_window->grabWindow();
    // Fitted in the middle: 320 wide from x = 160, black bars beside it.
    QString misses = compareQuadrants(image, QRect(160, 0, 320, 240), 0);
    QVERIFY2(misses.isEmpty(), qPrintable(misses));
    // The bars cover x from 0 to 159 and from 480 to 639; 40 and 600 lie well inside them.
    QCOMPARE(image.pixelColor(40, 120), QColor(Qt::black));
    QCOMPARE(image.pixelColor(600, 120), QColor(Qt::black));

    m_surface->clearFrame();
    image = m_window->grabWindow();
    // Both points lay inside the picture before, so black here means that it is gone and not
    // merely covered by a bar.
    QCOMPARE(image.pixelColor(320, 60), QColor(Qt::black));
    QCOMPARE(image.pixelColor(200, 200), QColor(Qt::black));
}

void TestQmlMediaRender::streamsKeepTheirLevels_data()
{
    QTest::addColumn<QString>("pixelFormat");
    QTest::addColumn<bool>("fullRange");
    // Many recorder cameras write full-range ("J420") streams.
    QTest::newRow("limited range") << "yuv420p" << false;
    QTest::newRow("full range") << "yuvj420p" << true;
}

// Sends known RGB colours through encoder, libvlc and surface, and expects them back almost
// unchanged for both sample ranges.
void TestQmlMediaRender::streamsKeepTheirLevels()
{
    QFETCH(QString, pixelFormat);
    QFETCH(bool, fullRange);
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    QVERIFY2(!ffmpeg.isEmpty(), "ffmpeg is needed to make the test streams");

    // Four flat RGB quadrants, encoded losslessly from the same source picture.
    const int w = 320;
    const int h = 180;
    const QList<QColor> colours = {QColor(200, 60, 40), QColor(40, 180, 90), QColor(50, 70, 200),
                                   QColor(230, 210, 60)};
    // Builds the ffmpeg expression for one colour channel, with the quadrants in the order top
    // left, top right, bottom left, bottom right. The probes below count them the same way.
    auto expression = [&](int (QColor::*channel)() const) {
        const auto value = [&](int quadrant) { return QString::number((colours.at(quadrant).*channel)()); };
        return QStringLiteral("if(lt(Y,H/2),if(lt(X,W/2),%1,%2),if(lt(X,W/2),%3,%4))")
            .arg(value(0), value(1), value(2), value(3));
    };
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString output = dir.filePath(QStringLiteral("quadrants.h264"));
    QProcess process;
    // The picture is painted in RGB and converted by ffmpeg only on the way to the encoder, so the
    // expected colours are the source values themselves.
    process.start(ffmpeg, {"-v", "error", "-y", "-f", "lavfi", "-i",
                           QStringLiteral("color=c=black:s=%1x%2:r=25,format=rgb24,geq=r='%3':g='%4':b='%5'")
                               .arg(w).arg(h).arg(expression(&QColor::red), expression(&QColor::green),
                                                  expression(&QColor::blue)),
                           "-frames:v", "10", "-pix_fmt", pixelFormat, "-c:v", "libx264", "-qp", "0", "-bf", "0",
                           "-x264-params", "aud=1:repeat-headers=1", "-f", "h264", output});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    PacketFeeder feeder(PacketFeeder::splitAccessUnits(file.readAll()), 40000);

    QmlMediaPlayer player;
    player.set_frameSource(&feeder);
    player.componentComplete();
    QmlMediaVideoOutput* videoOutput = player.videoOutput();
    feeder.setHandOutHook([videoOutput](const QByteArray& packet) {
        videoOutput->readStreamHeaders(packet.constData(), size_t(packet.size()));
    });
    showWindow(w, h);
    m_surface->setSize(QSizeF(w, h));
    m_surface->setFillMode(QmlMediaVideoSurface::Stretch);
    m_surface->setSource(&player);
    player.play(QStringLiteral("imem://"));
    // The first picture arrives through the event loop, which this wait keeps running. All ten
    // frames are alike, so it does not matter which one is grabbed.
    QTRY_VERIFY_WITH_TIMEOUT(m_surface->currentFrame(), 30000);
    QCOMPARE(m_surface->currentFrame()->isFullRange(), fullRange);

    // Tight enough to tell the ranges apart: a grey of 200 is stored as 188 in limited range, and
    // drawn without stretching it would be 12 levels off.
    constexpr int tolerance = 2;
    const QImage image = m_window->grabWindow();
    QStringList misses;
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
        // Centre of the quadrant: number 3 gives (160 + 80, 90 + 45) = (240,135).
        const QPoint at((quadrant % 2) * w / 2 + w / 4, (quadrant / 2) * h / 2 + h / 4);
        const QColor expected = colours.at(quadrant);
        const QColor actual = image.pixelColor(at);
        if (qAbs(actual.red() - expected.red()) > tolerance || qAbs(actual.green() - expected.green()) > tolerance
            || qAbs(actual.blue() - expected.blue()) > tolerance)
            misses << QStringLiteral("(%1,%2): %3 instead of %4").arg(at.x()).arg(at.y()).arg(actual.name(), expected.name());
    }
    // The player is local and ends before the surface does, so the surface lets go of it first.
    // The misses are checked only afterwards, since a failing check returns at once.
    m_surface->setSource(nullptr);
    player.stop();
    QVERIFY2(misses.isEmpty(), qPrintable(misses.join(QStringLiteral("; "))));
}

#ifndef QMLMEDIA_SOFTWARE_BACKEND
// A picture libvlc displays is drawn by the window's next redraw, also when the main
// thread has not handed it to the surface yet (it waits while a frame is drawn); the
// old position's pictures after a seek are not.
void TestQmlMediaRender::redrawTakesUpTheLatestPicture()
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    QVERIFY2(!ffmpeg.isEmpty(), "ffmpeg is needed to make the test stream");
    const int w = 320;
    const int h = 240;
    QProcess process;
    // The final "-" sends the stream to standard output, so no file is needed. One key frame is
    // enough, because only its headers are used.
    process.start(ffmpeg, {"-v", "error", "-f", "lavfi", "-i", QStringLiteral("color=c=gray:s=%1x%2:r=25").arg(w).arg(h),
                           "-frames:v", "1", "-c:v", "libx264", "-x264-params", "aud=1:repeat-headers=1", "-f", "h264",
                           "-"});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    const QVector<QByteArray> units = PacketFeeder::splitAccessUnits(process.readAllStandardOutput());
    QVERIFY(!units.isEmpty());

    // libvlc's side of the output, driven by hand: the stream tells the video size.
    QmlMediaPlayer player;
    QmlMediaVideoOutput* output = player.videoOutput();
    output->readStreamHeaders(units.first().constData(), size_t(units.first().size()));
    char chroma[5] = "I420";
    unsigned width = unsigned(w);
    unsigned height = unsigned(h);
    unsigned pitches[3] = {0, 0, 0};
    unsigned lines[3] = {0, 0, 0};
    // Takes the place of libvlc's format call and has to come before any lock. The output fills in
    // pitches and lines and returns the number of planes, three for I420.
    QCOMPARE(output->video_format_cb(chroma, &width, &height, pitches, lines), 3u);
    // Plays libvlc's part for one picture: lock, fill the planes, unlock, display. Whole planes
    // are copied at once, which requires the locked planes to have the pitches and line counts of
    // the test picture.
    auto display = [output, w, h](int colourShift) {
        const QSharedPointer<QmlMediaI420Frame> source = I420TestPicture::make(w, h, colourShift);
        void* planes[3] = {nullptr, nullptr, nullptr};
        void* picture = output->video_lock_cb(planes);
        for (int plane = 0; plane < 3; ++plane)
            std::memcpy(planes[plane], source->plane(plane), source->planeSize(plane));
        output->video_unlock_cb(picture, planes);
        output->video_display_cb(picture);
    };

    showWindow(w, h);
    m_surface->setSize(QSizeF(w, h));
    m_surface->setFillMode(QmlMediaVideoSurface::Stretch);
    m_surface->setSource(&player);
    display(0); // on this thread the hand-over is direct
    QVERIFY(m_surface->currentFrame());
    QString misses = compareQuadrants(m_window->grabWindow(), QRect(0, 0, w, h), 0);
    QVERIFY2(misses.isEmpty(), qPrintable(misses));

    // From libvlc's thread the hand-over is queued; it has not run at the redraw.
    std::thread([&display] { display(1); }).join();
    // Joining the thread has let the display call finish, but no events have run since. The new
    // colours can therefore only have come from the redraw itself.
    misses = compareQuadrants(m_window->grabWindow(), QRect(0, 0, w, h), 1);
    QVERIFY2(misses.isEmpty(), qPrintable(misses));
    const QSharedPointer<const QmlMediaI420Frame> drawn = m_surface->currentFrame();
    QCoreApplication::processEvents();
    // When the queued hand-over runs at last, it must not put another frame in place of the one
    // already drawn.
    QCOMPARE(m_surface->currentFrame(), drawn);

    // After a seek began, neither the redraw nor the hand-over shows what libvlc still
    // displays before it drops its pictures.
    output->beginFlush();
    std::thread([&display] { display(2); }).join();
    // Shift 1 is still expected: the picture with shift 2 was displayed during the flush and must
    // not appear.
    misses = compareQuadrants(m_window->grabWindow(), QRect(0, 0, w, h), 1);
    QVERIFY2(misses.isEmpty(), qPrintable(misses));
    QCoreApplication::processEvents();
    // Nor may the hand-over queued during the flush change the current frame.
    QCOMPARE(m_surface->currentFrame(), drawn);
    output->endFlush();
    // Once the flush has ended, pictures are accepted again and the next redraw shows this one.
    std::thread([&display] { display(3); }).join();
    misses = compareQuadrants(m_window->grabWindow(), QRect(0, 0, w, h), 3);
    QVERIFY2(misses.isEmpty(), qPrintable(misses));

    // A cleared surface stays empty until a picture is handed to it.
    QCoreApplication::processEvents();
    // Events were processed just before, so no hand-over of the last picture is left that could
    // fill the surface again after clearing.
    m_surface->clearFrame();
    QImage image = m_window->grabWindow();
    QCOMPARE(image.pixelColor(w / 4, h / 4), QColor(Qt::black));
    std::thread([&display] { display(0); }).join();
    image = m_window->grabWindow();
    // Here the redraw must not fetch the latest picture by itself, unlike before the clearing;
    // only the hand-over run by the next processEvents() brings the surface back.
    QCOMPARE(image.pixelColor(w / 4, h / 4), QColor(Qt::black));
    QCoreApplication::processEvents();
    misses = compareQuadrants(m_window->grabWindow(), QRect(0, 0, w, h), 0);
    QVERIFY2(misses.isEmpty(), qPrintable(misses));
    // The surface outlives the local player and must not keep it as its source.
    m_surface->setSource(nullptr);
}
#endif

QTEST_MAIN(TestQmlMediaRender)
#include "tst_qmlmediarender.moc"
