#include "I420TestPicture.h"
#include "QtMessageGuard.h"
#include "QmlMediaI420Frame.h"
#include "QmlMediaVideoSurface.h"

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtTest>

#include <memory>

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

private:
    void showWindow(int width, int height);
    /// Empty when every probe is within tolerance, else a description of the misses.
    QString compareQuadrants(const QImage& image, const QRect& picture, int colourShift) const;

    std::unique_ptr<QQuickWindow> m_window;
    QmlMediaVideoSurface* m_surface = nullptr;
};

void TestQmlMediaRender::initTestCase()
{
    QtMessageGuard::install();
#ifdef QMLMEDIA_SOFTWARE_BACKEND
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
#endif
}

void TestQmlMediaRender::init()
{
    m_window = std::make_unique<QQuickWindow>();
    m_window->setColor(Qt::black);
    m_surface = new QmlMediaVideoSurface(m_window->contentItem());
}

void TestQmlMediaRender::cleanup()
{
    m_window.reset();
    m_surface = nullptr;
    const QStringList messages = QtMessageGuard::take();
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
}

void TestQmlMediaRender::showWindow(int width, int height)
{
    m_window->resize(width, height);
    m_window->setMinimumSize(QSize(width, height));
    m_window->setMaximumSize(QSize(width, height));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    const QSGRendererInterface::GraphicsApi api = m_window->rendererInterface()->graphicsApi();
#ifdef QMLMEDIA_SOFTWARE_BACKEND
    QCOMPARE(api, QSGRendererInterface::Software);
#else
    QCOMPARE(api, QSGRendererInterface::OpenGL);
#endif
}

QString TestQmlMediaRender::compareQuadrants(const QImage& image, const QRect& picture, int colourShift) const
{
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
    picture->setVideoSize(QSize(width, height));
    m_surface->presentFrame(picture);
    QImage image = m_window->grabWindow();
    QCOMPARE(image.size(), QSize(width, height));
    QString misses = compareQuadrants(image, QRect(0, 0, width, height), 0);
    QVERIFY2(misses.isEmpty(), qPrintable(misses));

    // A new picture of the same size replaces the uploaded one.
    picture = I420TestPicture::make(width, pictureHeight, 1);
    picture->setVideoSize(QSize(width, height));
    m_surface->presentFrame(picture);
    image = m_window->grabWindow();
    misses = compareQuadrants(image, QRect(0, 0, width, height), 1);
    QVERIFY2(misses.isEmpty(), qPrintable(misses));
}

void TestQmlMediaRender::fitLeavesBarsAndClearShowsNothing()
{
    showWindow(640, 240);
    m_surface->setSize(QSizeF(640, 240));
    m_surface->presentFrame(I420TestPicture::make(320, 240));
    QImage image = m_window->grabWindow();
    // Fitted in the middle: 320 wide from x = 160, black bars beside it.
    QString misses = compareQuadrants(image, QRect(160, 0, 320, 240), 0);
    QVERIFY2(misses.isEmpty(), qPrintable(misses));
    QCOMPARE(image.pixelColor(40, 120), QColor(Qt::black));
    QCOMPARE(image.pixelColor(600, 120), QColor(Qt::black));

    m_surface->clearFrame();
    image = m_window->grabWindow();
    QCOMPARE(image.pixelColor(320, 60), QColor(Qt::black));
    QCOMPARE(image.pixelColor(200, 200), QColor(Qt::black));
}

QTEST_MAIN(TestQmlMediaRender)
#include "tst_qmlmediarender.moc"
