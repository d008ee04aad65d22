// Starts the real program under X with a private HOME on a 4-channel recording and
// checks from screenshots of its window that the four channels show moving
// pictures and that the metadata pane shows the recording's speed, heading and
// position. The screenshots of the run stay in the build folder.
#include "NvrRecordingPlan.h"
#include "NvrWriter.h"

#include "PrivateHome.h"
#include "WindowShots.h"

#include <QtTest>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

using namespace WindowShots;

const QString windowTitle = QStringLiteral("Quellar 5 - " QUELLAR_VERSION);
const QDateTime recordingStart(QDate(2019, 3, 5), QTime(8, 15, 0));
// The pane shows the recorder's clock reading, the UTC date and time of "meta.ts"
// unchanged; the writer stores the local time of the file name there, so the pane
// shows the name's times in any time zone.
const QTime clockStart = recordingStart.time();
// Long enough to be still playing when a slow machine has read the pane.
const int recordingSeconds = 45;
const int framesPerSecond = 10;
// Generous limits for a busy machine: each phase of the test has its own, and so has
// each screenshot and each reading of the pane.
const int windowLimitMs = 120000;
const int phaseLimitMs = 120000;
const int screenshotLimitMs = 60000;
const int readingLimitMs = 120000;

// The window's layout (main window and metadata pane) for a window of size w x h.
struct Layout {
    explicit Layout(const QSize& size)
    {
        const int w = size.width();
        const int h = size.height();
        const int sidePane = std::max(std::min(420, int(0.20 * w)), 384);
        const int fileList = std::min(260, int(0.35 * h));
        video = QRect(0, 0, w - sidePane - 2, h - fileList - 2 - 80);
        side = QRect(w - sidePane, 34, sidePane, h - 34);
        const int mapHeight = int(std::lround(0.35 * side.height()));
        map = QRect(side.left(), h - mapHeight, sidePane, mapHeight);
        info = QRect(side.left(), side.top(), sidePane, std::min(300, side.height() / 2));
        // Below the time bar, at the left of the control strip.
        playTime = QRect(0, video.bottom() + 22, std::min(200, video.width() / 4), 50);
    }
    QRect video;
    QRect side;
    QRect map;
    QRect info;
    QRect playTime;
};

// What the writer records for frame n of channel 0 (a key frame, once a second).
int speedMph(int second)
{
    const int n = second * framesPerSecond;
    return int(std::lround((30 + n % 50) * 0.62));
}

QString compass(int second)
{
    const double d = (second * framesPerSecond * 3) % 360;
    if (d > 337.5 || d <= 22.5)
        return QStringLiteral("North");
    if (d <= 67.5)
        return QStringLiteral("North East");
    if (d <= 112.5)
        return QStringLiteral("East");
    if (d <= 157.5)
        return QStringLiteral("South East");
    if (d <= 202.5)
        return QStringLiteral("South");
    if (d <= 247.5)
        return QStringLiteral("South West");
    if (d <= 292.5)
        return QStringLiteral("West");
    return QStringLiteral("North West");
}

// What the OCR read from the information rows.
struct PaneText {
    QString vehicle;
    int second = -1;  // of the "Time:" row, counted from the recording's start
    int speed = -1;
    QString direction;
};

PaneText parsePane(const QString& text)
{
    PaneText pane;
    QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Vehicle Name:\\s*(\\S+)")).match(text);
    if (m.hasMatch())
        pane.vehicle = m.captured(1);
    // A line of its own: "File Time:" holds the recording's times.
    m = QRegularExpression(QStringLiteral("^Time:\\s*(\\d{1,2}):(\\d{2}):(\\d{2})"),
                           QRegularExpression::MultilineOption).match(text);
    if (m.hasMatch()) {
        const QTime time(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        pane.second = clockStart.secsTo(time);
    }
    m = QRegularExpression(QStringLiteral("Speed:\\s*(\\d+)\\s*MPH")).match(text);
    if (m.hasMatch())
        pane.speed = m.captured(1).toInt();
    m = QRegularExpression(QStringLiteral("Direction:\\s*(North East|North West|South East|South West|North|South|East|West|Unknown)"))
            .match(text);
    if (m.hasMatch())
        pane.direction = m.captured(1);
    return pane;
}

// Seconds of the play time "hh:mm:ss" read from the control strip, or -1.
int parsePlayTime(const QString& text)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(\\d{2}):(\\d{2}):(\\d{2})")).match(text);
    if (!m.hasMatch())
        return -1;
    return m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt();
}

// The route and the heading marker on the map: the route is the blue line of the
// recording's track (it heads north-east), the marker the white-edged arrow on it.
struct MapReading {
    int routePixels = 0;
    double extent = 0;          // length of the route along its main direction
    double northEast = 0;       // > 0 when the route rises to the right
    bool endsVisible = false;   // the whole route lies inside the map
    int markerPixels = 0;
    double markerOffLine = 1e9; // distance of the marker from the route's line
    double markerFraction = -1; // where along the route the marker is, 0 ... 1
};

MapReading readMap(const QImage& map)
{
    MapReading reading;
    QVector<QPointF> blue;
    QVector<QPointF> white;
    const int w = map.width();
    const int h = map.height();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QRgb p = map.pixel(x, y);
            if (qBlue(p) > 200 && qRed(p) < 90 && qGreen(p) > 120 && qGreen(p) < 190)
                blue.append(QPointF(x, y));
            // Leaflet's zoom buttons (top left), the pop-out and full-screen buttons
            // (top right) and the attribution (bottom) are white too.
            const bool controls = (x < 50 && y < 80) || (x > w - 50 && y < 90) || y > h - 20;
            if (!controls && qRed(p) > 240 && qGreen(p) > 240 && qBlue(p) > 240)
                white.append(QPointF(x, y));
        }
    }
    reading.routePixels = blue.size();
    reading.markerPixels = white.size();
    if (blue.size() < 50)
        return reading;

    QPointF mean;
    for (const QPointF& p : blue)
        mean += p;
    mean /= blue.size();
    double sxx = 0, syy = 0, sxy = 0;
    double minX = w, maxX = 0, minY = h, maxY = 0;
    for (const QPointF& p : blue) {
        const QPointF d = p - mean;
        sxx += d.x() * d.x();
        syy += d.y() * d.y();
        sxy += d.x() * d.y();
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    reading.endsVisible = minX > 4 && minY > 4 && maxX < w - 5 && maxY < h - 5;
    const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
    const QPointF axis(std::cos(angle), std::sin(angle));
    // Screen y grows downwards: north-east is +x, -y.
    reading.northEast = -sxy;
    double minProjection = 1e9, maxProjection = -1e9;
    for (const QPointF& p : blue) {
        const double t = QPointF::dotProduct(p - mean, axis);
        minProjection = std::min(minProjection, t);
        maxProjection = std::max(maxProjection, t);
    }
    reading.extent = maxProjection - minProjection;

    if (white.size() < 10)
        return reading;
    QPointF marker;
    for (const QPointF& p : white)
        marker += p;
    marker /= white.size();
    const QPointF d = marker - mean;
    reading.markerOffLine = std::abs(d.x() * axis.y() - d.y() * axis.x());
    // The line runs from its south-west end (small x) to its north-east end.
    double t = (QPointF::dotProduct(d, axis) - minProjection) / reading.extent;
    if (axis.x() < 0)
        t = 1 - t;
    reading.markerFraction = t;
    return reading;
}


using Home = PrivateHome;

} // namespace

class TestPlayingWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void playsRecordingGivenOnCommandLine();

private:
    /// A screenshot of the program's window, kept as name.png; null when it fails.
    QImage grab(const QString& name);
    /// The text tesseract reads in an area of image, saved as name.png first.
    QString readText(const QImage& image, const QRect& area, const QString& name);

    QString m_import;
    QString m_tesseract;
    quint32 m_window = 0;
    QDir m_shots;
};

void TestPlayingWindow::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display (scripts/test runs the tests under xvfb-run)");
    m_import = QStandardPaths::findExecutable(QStringLiteral("import"));
    QVERIFY2(!m_import.isEmpty(), "ImageMagick's import takes the screenshots (Debian package imagemagick)");
    m_tesseract = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    QVERIFY2(!m_tesseract.isEmpty(), "tesseract reads the metadata pane (Debian packages tesseract-ocr, tesseract-ocr-eng)");
    m_shots.setPath(QStringLiteral(SCREENSHOT_DIR));
    QVERIFY(m_shots.removeRecursively() || !m_shots.exists());
    QVERIFY(m_shots.mkpath(QStringLiteral(".")));
}

QImage TestPlayingWindow::grab(const QString& name)
{
    const QString path = m_shots.filePath(name + QStringLiteral(".png"));
    QProcess import;
    // PNG24: ImageMagick writes a grey picture as a grey PNG with an RGB profile.
    import.start(m_import, {QStringLiteral("-window"), QString::number(m_window), QStringLiteral("PNG24:") + path});
    if (!finish(import, screenshotLimitMs) || import.exitStatus() != QProcess::NormalExit || import.exitCode() != 0)
        return QImage();
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

QString TestPlayingWindow::readText(const QImage& image, const QRect& area, const QString& name)
{
    // Light text on a dark pane, enlarged and turned dark on light for the reader.
    QImage crop = image.copy(area).scaled(area.size() * 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    crop.invertPixels();
    const QString path = m_shots.filePath(name + QStringLiteral(".png"));
    if (!crop.save(path))
        return QString();
    QProcess reader;
    // One thread: tesseract's OpenMP threads spin on a busy machine and make it slower
    // by far, not faster.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    reader.setProcessEnvironment(environment);
    reader.start(m_tesseract, {path, QStringLiteral("stdout"), QStringLiteral("--psm"), QStringLiteral("6")});
    if (!finish(reader, readingLimitMs)) {
        qInfo("tesseract did not read the pane within %d s; reading again", readingLimitMs / 1000);
        return QString();
    }
    return QString::fromUtf8(reader.readAllStandardOutput());
}

void TestPlayingWindow::playsRecordingGivenOnCommandLine()
{
    Home home;
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("recordings")));

    NvrRecordingPlan plan;
    plan.duration = recordingSeconds;
    plan.startTime = recordingStart;
    plan.channels.clear();
    for (int channel = 0; channel < 4; ++channel) {
        NvrRecordingPlan::Channel c;
        c.channel = channel;
        c.size = QSize(320, 180);
        c.fps = framesPerSecond;
        c.gop = framesPerSecond;
        c.lumaCoded = true;
        plan.channels.append(c);
    }
    NvrWriter writer(plan);
    const QString recording = writer.writeInto(home.path() + QStringLiteral("/recordings"));
    QVERIFY2(!recording.isEmpty(), qPrintable(writer.error()));

    QProcess program;
    program.setProcessEnvironment(home.environment());
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(QUELLAR_BINARY), {recording});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    auto closeProgram = qScopeGuard([&] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(-1);
        }
    });

    const bool shown = QTest::qWaitFor(
        [&] { return program.state() != QProcess::Running || (m_window = findWindow(windowTitle)) != 0; },
        windowLimitMs);
    Q_UNUSED(shown) // told apart below
    QVERIFY2(program.state() == QProcess::Running, "the program ended before its window showed");
    QVERIFY2(m_window != 0, "no window titled " + windowTitle.toUtf8());

    // Playing: every quadrant of the video area shows a flat grey picture of the
    // recording, whose level changes from frame to frame; three different levels in
    // each quadrant tell moving pictures from a still one.
    QImage shot;
    QList<QSet<int>> levels = {{}, {}, {}, {}};
    int shotNumber = 0;
    bool moving = false;
    QDeadlineTimer deadline(phaseLimitMs);
    while (!moving && !deadline.hasExpired()) {
        QVERIFY2(program.state() == QProcess::Running, "the program ended while playing");
        shot = grab(QStringLiteral("playing-%1").arg(++shotNumber, 2, 10, QLatin1Char('0')));
        QVERIFY2(!shot.isNull(), "the window's screenshot failed");
        const Layout layout(shot.size());
        const QList<QPoint> centres = quadrantCentres(layout.video);
        moving = true;
        for (int q = 0; q < 4; ++q) {
            const Sample sample = sampleAt(shot, centres.at(q));
            // Black is left out: the window is black before its first frame.
            if (sample.isGray() && sample.level() > 8)
                levels[q].insert(int(sample.level()) / 16);
            moving = moving && levels[q].size() >= 3;
        }
    }
    QVERIFY2(moving, qPrintable(QStringLiteral("picture levels seen per channel: %1 %2 %3 %4")
                                    .arg(levels[0].size()).arg(levels[1].size())
                                    .arg(levels[2].size()).arg(levels[3].size())));

    // The pane: the recording's vehicle, and the speed and heading recorded for the
    // second that its time row shows, read well inside the recording; and the map of
    // the same screenshot, once its page (a web engine of its own, slow on a busy
    // machine) has drawn the track and the marker.
    PaneText pane;
    MapReading map;
    QString text;
    QString playText;
    deadline.setRemainingTime(phaseLimitMs);
    while (!deadline.hasExpired()) {
        QVERIFY2(program.state() == QProcess::Running, "the program ended while playing");
        shot = grab(QStringLiteral("pane"));
        QVERIFY(!shot.isNull());
        const Layout layout(shot.size());
        map = readMap(shot.copy(layout.map));
        if (map.routePixels <= 150 || map.markerPixels < 10)
            continue;
        text = readText(shot, layout.info, QStringLiteral("pane-text"));
        pane = parsePane(text);
        if (pane.second >= 3) {
            shot.copy(layout.map).save(m_shots.filePath(QStringLiteral("map.png")));
            playText = readText(shot, layout.playTime, QStringLiteral("play-time"));
            break;
        }
    }
    QVERIFY2(pane.second >= 3 && pane.second < recordingSeconds,
             qPrintable(QStringLiteral("map: %1 track and %2 marker pixels; pane: %3")
                            .arg(map.routePixels).arg(map.markerPixels).arg(text)));
    QCOMPARE(pane.vehicle, QStringLiteral("BUS-42"));
    // The play time of the same picture counts from the recording's start, 00:00:00.
    const int played = parsePlayTime(playText);
    QVERIFY2(played == pane.second || played == pane.second - 1,
             qPrintable(QStringLiteral("play time %1 (read: %2) at second %3 of the time row")
                            .arg(played).arg(playText.trimmed()).arg(pane.second)));
    QVERIFY2(pane.speed == speedMph(pane.second) || pane.speed == speedMph(pane.second - 1),
             qPrintable(QStringLiteral("speed %1 MPH at second %2; recorded: %3 MPH")
                            .arg(pane.speed).arg(pane.second).arg(speedMph(pane.second))));
    QVERIFY2(pane.direction == compass(pane.second) || pane.direction == compass(pane.second - 1),
             qPrintable(QStringLiteral("direction %1 at second %2; recorded: %3")
                            .arg(pane.direction).arg(pane.second).arg(compass(pane.second))));

    // The map: the recording's track and the marker on it, as far along the track
    // as the time row says (the track holds one point a second).
    QVERIFY2(map.routePixels > 150, qPrintable(QString::number(map.routePixels)));
    QVERIFY2(map.extent > 80, qPrintable(QString::number(map.extent)));
    QVERIFY2(map.northEast > 0, "the track heads north-east");
    QVERIFY2(map.markerPixels >= 10, qPrintable(QString::number(map.markerPixels)));
    QVERIFY2(map.markerOffLine < 12, qPrintable(QString::number(map.markerOffLine)));
    if (map.endsVisible) {
        const double expected = double(pane.second) / (recordingSeconds - 1);
        QVERIFY2(std::abs(map.markerFraction - expected) < 0.15,
                 qPrintable(QStringLiteral("marker at %1 of the track, expected %2")
                                .arg(map.markerFraction).arg(expected)));
    } else {
        qInfo("the map has moved the track partly out of view; the marker's place along it is not checked");
    }

    QProcess closer;
    closer.start(QStringLiteral(XCLOSE_BINARY), {windowTitle, QStringLiteral("60000")});
    QVERIFY(finish(closer, 90000));
    QCOMPARE(closer.exitCode(), 0);
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestPlayingWindow)
#include "tst_playingwindow.moc"
