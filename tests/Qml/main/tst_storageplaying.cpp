// Starts the real program under X with a private HOME against the test server, which
// serves a 4-channel recording from a folder of its own, and uses the window as a user
// would: opens the storage side, waits for the server's day to be listed, double-clicks
// the recording's row and checks from screenshots that its four channels show moving
// pictures. The share key reaches the program through its credential store (a private
// Secret Service: the test starts itself again inside run-with-secret-service.sh). The
// screenshots of the run stay in the build folder.
#include "NvrRecordingPlan.h"
#include "NvrWriter.h"

#include "PrivateHome.h"
#include "WindowShots.h"
#include "XTestInput.h"

#include <QtTest>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

using namespace WindowShots;

const QString windowTitle = QStringLiteral("Quellar 5 - " QUELLAR_VERSION);
const QString cipherKey = QStringLiteral("8f3c2a915be07d46a1c9e2f0553b7d18");
const QString cipherIv = QStringLiteral("2e9d41c7f0a35b6682d4e1f9c07a3b5d");
const QString serverId = QStringLiteral("qsrv");
const QString shareKey = QStringLiteral("storage-e2e-share-key");
// Generous limits for a busy machine: each phase has its own, and so has each
// screenshot and each reading of the window.
const int PhaseLimitMs = 120000;
const int ScreenshotLimitMs = 60000;
const int ReadingLimitMs = 120000;

// Where the parts of the main window lie in a window of size w x h.
struct Layout {
    explicit Layout(const QSize& size)
    {
        const int w = size.width();
        const int h = size.height();
        const int sidePane = std::max(std::min(420, int(0.20 * w)), 384);
        const int fileListHeight = std::min(260, int(0.35 * h));
        video = QRect(0, 0, w - sidePane - 2, h - fileListHeight - 2 - 80);
        fileList = QRect(0, h - fileListHeight, w - sidePane, fileListHeight);
        // The command column (120 wide, 4 from the edges) and the table beside it,
        // below the 33 high source bar and the 22 high header.
        commands = QRect(fileList.right() - 4 - 140, fileList.top(), 150, 120);
        table = QRect(fileList.left() + 4, fileList.top() + 4 + 33, fileList.width() - 8 - 128,
                      fileList.height() - 8 - 33);
        firstRow = QRect(table.left() + 2, table.top() + 22 + 2, table.width() - 24, 18);
        // "TEV connection status: ..." at the right of the source bar.
        linkStatus = QRect(fileList.left() + fileList.width() / 2, fileList.top(), fileList.width() / 2 - 128, 33);
    }
    QRect video;
    QRect fileList;
    QRect commands;
    QRect table;
    QRect firstRow;
    QRect linkStatus;
};

/// The pixels of an area bright enough to be the table's white text.
int textPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200)
                ++count;
        }
    }
    return count;
}

using Home = PrivateHome;

} // namespace

class TestStoragePlaying : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void playsServerRecordingFromStorageTable();

private:
    /// A screenshot of the program's window, kept as name.png; null when it fails.
    QImage grab(const QString& name);
    /// Where tesseract reads word in an area of image (its centre, in the image), or
    /// a null point.
    QPoint findWord(const QImage& image, const QRect& area, const QString& word, const QString& name);
    /// Starts the test server over folder; its port, or 0.
    int startServer(QProcess& server, const QString& folder, const QString& keyFile);

    QString m_import;
    QString m_tesseract;
    quint32 m_window = 0;
    QDir m_shots;
};

void TestStoragePlaying::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display (scripts/test runs the tests under xvfb-run)");
    const QByteArray secrets = qgetenv("QUELLAR_SECRET_SERVICE");
    if (secrets.startsWith("unavailable"))
        QSKIP(secrets.constData());
    m_import = QStandardPaths::findExecutable(QStringLiteral("import"));
    QVERIFY2(!m_import.isEmpty(), "ImageMagick's import takes the screenshots (Debian package imagemagick)");
    m_tesseract = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    QVERIFY2(!m_tesseract.isEmpty(), "tesseract finds the buttons (Debian packages tesseract-ocr, tesseract-ocr-eng)");
    m_shots.setPath(QStringLiteral(SCREENSHOT_DIR));
    QVERIFY(m_shots.removeRecursively() || !m_shots.exists());
    QVERIFY(m_shots.mkpath(QStringLiteral(".")));
}

QImage TestStoragePlaying::grab(const QString& name)
{
    const QString path = m_shots.filePath(name + QStringLiteral(".png"));
    QProcess import;
    // PNG24: ImageMagick writes a grey picture as a grey PNG with an RGB profile.
    import.start(m_import, {QStringLiteral("-window"), QString::number(m_window), QStringLiteral("PNG24:") + path});
    if (!finish(import, ScreenshotLimitMs) || import.exitStatus() != QProcess::NormalExit || import.exitCode() != 0)
        return QImage();
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

QPoint TestStoragePlaying::findWord(const QImage& image, const QRect& area, const QString& word, const QString& name)
{
    // Light text on a dark window, enlarged and turned dark on light for the reader.
    const int scale = 3;
    QImage crop = image.copy(area)
                       .scaled(area.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_RGB32);
    crop.invertPixels();
    // Black and white: the reader misses light text on the buttons' grey.
    for (int y = 0; y < crop.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(crop.scanLine(y));
        for (int x = 0; x < crop.width(); ++x)
            line[x] = qGray(line[x]) < 90 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
    }
    const QString path = m_shots.filePath(name + QStringLiteral(".png"));
    if (!crop.save(path))
        return QPoint();
    QProcess reader;
    // One thread: tesseract's OpenMP threads spin on a busy machine and make it slower
    // by far, not faster.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    reader.setProcessEnvironment(environment);
    reader.start(m_tesseract, {path, QStringLiteral("stdout"), QStringLiteral("--psm"), QStringLiteral("11"),
                               QStringLiteral("tsv")});
    if (!finish(reader, ReadingLimitMs))
        return QPoint();
    // level page block paragraph line word left top width height confidence text
    const QList<QByteArray> lines = reader.readAllStandardOutput().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < 12 || QString::fromUtf8(fields.at(11)).trimmed() != word)
            continue;
        const QRect box(fields.at(6).toInt(), fields.at(7).toInt(), fields.at(8).toInt(), fields.at(9).toInt());
        return area.topLeft() + box.center() / scale;
    }
    return QPoint();
}

int TestStoragePlaying::startServer(QProcess& server, const QString& folder, const QString& keyFile)
{
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral(TEVSIM_BINARY),
                 {QStringLiteral("--folder"), folder, QStringLiteral("--key"), cipherKey, QStringLiteral("--iv"),
                  cipherIv, QStringLiteral("--id"), serverId, QStringLiteral("--share-key-file"), keyFile,
                  QStringLiteral("--upload-folder"), QFileInfo(keyFile).dir().filePath(QStringLiteral("uploads"))});
    if (!server.waitForStarted(20000))
        return 0;
    QByteArray out;
    while (!out.contains('\n') && server.waitForReadyRead(60000))
        out += server.readAllStandardOutput();
    const QByteArray prefix = "tevsim listening on 127.0.0.1:";
    if (!out.startsWith(prefix))
        return 0;
    return out.mid(prefix.size()).trimmed().toInt();
}

void TestStoragePlaying::playsServerRecordingFromStorageTable()
{
    XTestInput display;
    QVERIFY2(display.isOpen(), "no connection to the X display");

    Home home;
    const QString served = home.path() + QStringLiteral("/served");
    QVERIFY(QDir().mkpath(served));
    NvrRecordingPlan plan;
    plan.duration = 20;
    plan.startTime = QDateTime(QDate(2019, 3, 5), QTime(8, 15, 0));
    plan.channels.clear();
    for (int channel = 0; channel < 4; ++channel) {
        NvrRecordingPlan::Channel c;
        c.channel = channel;
        c.size = QSize(320, 180);
        c.fps = 10;
        c.gop = 10;
        c.lumaCoded = true;
        plan.channels.append(c);
    }
    NvrWriter writer(plan);
    QVERIFY2(!writer.writeInto(served).isEmpty(), qPrintable(writer.error()));

    // Out of the served folder: the server lists every recording below it.
    const QString keyFile = home.path() + QStringLiteral("/server/share.key");
    QVERIFY(QDir().mkpath(QFileInfo(keyFile).path()));
    QFile key(keyFile);
    QVERIFY(key.open(QIODevice::WriteOnly));
    key.write(shareKey.toUtf8() + '\n');
    key.close();
    QProcess server;
    auto stopServer = qScopeGuard([&] {
        server.kill();
        server.waitForFinished(10000);
    });
    const int port = startServer(server, served, keyFile);
    QVERIFY2(port > 0, "the test server did not start");

    // The program's own settings and credential store, written as scripts/run does.
    QProcess setup;
    setup.setProcessEnvironment(home.environment());
    setup.setProcessChannelMode(QProcess::ForwardedChannels);
    setup.start(QStringLiteral(TEVSETUP_BINARY),
                {QStringLiteral("--address"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                 QString::number(port), QStringLiteral("--cipher-key"), cipherKey, QStringLiteral("--cipher-iv"),
                 cipherIv, QStringLiteral("--server-id"), serverId});
    QVERIFY(setup.waitForStarted(20000));
    setup.write(shareKey.toUtf8() + '\n');
    setup.closeWriteChannel();
    QVERIFY(setup.waitForFinished(60000));
    QCOMPARE(setup.exitCode(), 0);

    QProcess program;
    program.setProcessEnvironment(home.environment());
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(QUELLAR_BINARY), QStringList());
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    auto closeProgram = qScopeGuard([&] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10000);
        }
    });

    QDeadlineTimer deadline(PhaseLimitMs);
    while ((m_window = findWindow(windowTitle)) == 0 && !deadline.hasExpired()) {
        QVERIFY2(program.state() == QProcess::Running, "the program ended before its window showed");
        QTest::qWait(100);
    }
    QVERIFY2(m_window != 0, "no window titled " + windowTitle.toUtf8());

    // The file list opens on the storage side once the connection has its settings;
    // the user goes to the local side and back with the buttons of the command
    // column, whose places are read from the window.
    QImage shot;
    int shotNumber = 0;
    // Until the link is up the column may hold "Load SD" and "Load Local", and the
    // link's first day list turns the file list to the storage side again, so the
    // first button is clicked only on a screenshot that shows the link connected
    // (the local side's bar has no link status).
    const auto clickWhenShown = [&](const QString& word, bool linkShown) {
        deadline.setRemainingTime(PhaseLimitMs);
        QPoint button;
        while (button.isNull() && !deadline.hasExpired() && program.state() == QProcess::Running) {
            shot = grab(QStringLiteral("commands-%1").arg(++shotNumber, 2, 10, QLatin1Char('0')));
            if (shot.isNull())
                return false;
            const QRect commands = Layout(shot.size()).commands;
            if (linkShown
                && findWord(shot, Layout(shot.size()).linkStatus, QStringLiteral("Connected"),
                         QStringLiteral("status-text"))
                    .isNull())
                continue;
            button = findWord(shot, commands, word, QStringLiteral("commands-text"));
        }
        return !button.isNull() && display.click(display.toScreen(m_window, button), 1);
    };
    QVERIFY2(clickWhenShown(QStringLiteral("Local"), true), "no \"Go To Local\" button in the file list");
    QVERIFY2(clickWhenShown(QStringLiteral("Storage"), false), "no \"Go To Storage\" button in the file list");

    // The storage side lists the server's latest day: the table's first row fills.
    bool listed = false;
    shotNumber = 0;
    deadline.setRemainingTime(PhaseLimitMs);
    while (!listed && !deadline.hasExpired()) {
        QVERIFY2(program.state() == QProcess::Running, "the program ended while listing the server's day");
        shot = grab(QStringLiteral("storage-%1").arg(++shotNumber, 2, 10, QLatin1Char('0')));
        QVERIFY2(!shot.isNull(), "the window's screenshot failed");
        const Layout layout(shot.size());
        listed = !findWord(shot, layout.commands, QStringLiteral("Local"), QStringLiteral("commands-text")).isNull()
                 && textPixels(shot, layout.firstRow) > 40;
    }
    QVERIFY2(listed, "the storage table listed no recording");
    const Layout layout(shot.size());
    // The middle of the row, away from the check box of its first column.
    const QPoint row(layout.firstRow.left() + layout.firstRow.width() / 2, layout.firstRow.center().y());
    QVERIFY(display.click(display.toScreen(m_window, row), 2));

    // Playing: every quadrant of the video area shows a flat grey picture of the
    // recording, whose level changes from frame to frame; three different levels in
    // each quadrant tell moving pictures from a still one. Black is left out: the
    // video area is black before the first frame.
    QList<QSet<int>> levels = {{}, {}, {}, {}};
    bool moving = false;
    shotNumber = 0;
    deadline.setRemainingTime(PhaseLimitMs);
    while (!moving && !deadline.hasExpired()) {
        QVERIFY2(program.state() == QProcess::Running, "the program ended while playing");
        shot = grab(QStringLiteral("playing-%1").arg(++shotNumber, 2, 10, QLatin1Char('0')));
        QVERIFY2(!shot.isNull(), "the window's screenshot failed");
        const QList<QPoint> centres = quadrantCentres(Layout(shot.size()).video);
        moving = true;
        for (int q = 0; q < 4; ++q) {
            const Sample sample = sampleAt(shot, centres.at(q));
            if (sample.isGray() && sample.level() > 8)
                levels[q].insert(int(sample.level()) / 16);
            moving = moving && levels[q].size() >= 3;
        }
    }
    QVERIFY2(moving, qPrintable(QStringLiteral("picture levels seen per channel: %1 %2 %3 %4")
                                    .arg(levels[0].size()).arg(levels[1].size())
                                    .arg(levels[2].size()).arg(levels[3].size())));

    QProcess closer;
    closer.start(QStringLiteral(XCLOSE_BINARY), {windowTitle, QStringLiteral("30000")});
    QVERIFY(closer.waitForFinished(40000));
    QCOMPARE(closer.exitCode(), 0);
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

int main(int argc, char** argv)
{
    // Again inside a D-Bus session of its own with a Secret Service for the share key.
    if (qEnvironmentVariableIsEmpty("QUELLAR_SECRET_SERVICE")) {
        char program[4096];
        const ssize_t length = readlink("/proc/self/exe", program, sizeof(program) - 1);
        if (length <= 0) {
            std::perror("readlink /proc/self/exe");
            return 1;
        }
        program[length] = '\0';
        std::vector<char*> arguments;
        arguments.push_back(const_cast<char*>("sh"));
        arguments.push_back(const_cast<char*>(QUELLAR_SECRET_SERVICE_WRAPPER));
        arguments.push_back(program);
        for (int i = 1; i < argc; ++i)
            arguments.push_back(argv[i]);
        arguments.push_back(nullptr);
        execv("/bin/sh", arguments.data());
        std::perror("execv /bin/sh");
        return 1;
    }
    QCoreApplication application(argc, argv);
    TestStoragePlaying test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_storageplaying.moc"
