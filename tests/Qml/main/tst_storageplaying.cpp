// Starts the real program under X with a private HOME against the test server, which
// serves a 4-channel recording from a folder of its own, and uses the window as a user
// would: opens the storage side, waits for the server's day to be listed, double-clicks
// the recording's row and checks from screenshots that its four channels show moving
// pictures. The share key reaches the program through its credential store (a private
// Secret Service: the test starts itself again inside run-with-secret-service.sh). The
// screenshots of the run stay in the build folder.
#include "NvrRecordingPlan.h"
#include "NvrWriter.h"

#include "ServerSession.h"

#include <QtTest>

namespace {

using namespace ServerSession;
using namespace WindowShots;
using Layout = MainLayout;

} // namespace

class TestStoragePlaying : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void playsServerRecordingFromStorageTable();

private:
    /// A screenshot of the program's window, kept as name.png; null when it fails.
    QImage grab(const QString& name) { return m_screen.grab(m_window, name); }
    /// Where tesseract reads word in an area of image (its centre, in the image), or
    /// a null point.
    QPoint findWord(const QImage& image, const QRect& area, const QString& word, const QString& name)
    {
        return m_screen.findWord(image, area, word, name);
    }

    ScreenReader m_screen;
    quint32 m_window = 0;
};

void TestStoragePlaying::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display (scripts/test runs the tests under xvfb-run)");
    const QByteArray secrets = qgetenv("QUELLAR_SECRET_SERVICE");
    if (secrets.startsWith("unavailable"))
        QSKIP(secrets.constData());
    QString error;
    QVERIFY2(m_screen.setUp(QStringLiteral(SCREENSHOT_DIR), &error), qPrintable(error));
}

void TestStoragePlaying::playsServerRecordingFromStorageTable()
{
    Display display;
    QVERIFY2(display.isOpen(), "no connection to the X display");

    PrivateHome home;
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
    StorageServer server;
    const int port = server.start(QStringLiteral(TEVSIM_BINARY), served, home.path() + QStringLiteral("/server"));
    QVERIFY2(port > 0, "the test server did not start");
    QString error;
    QVERIFY2(writeProgramSettings(QStringLiteral(TEVSETUP_BINARY), home, port, &error), qPrintable(error));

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

    m_window = waitForWindow(mainWindowTitle, program);
    QVERIFY2(m_window != 0, "no window titled " + mainWindowTitle.toUtf8());
    QDeadlineTimer deadline(PhaseLimitMs);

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
    closer.start(QStringLiteral(XCLOSE_BINARY), {mainWindowTitle, QStringLiteral("30000")});
    QVERIFY(closer.waitForFinished(40000));
    QCOMPARE(closer.exitCode(), 0);
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

int main(int argc, char** argv)
{
    runInsideSecretService(argc, argv, QUELLAR_SECRET_SERVICE_WRAPPER);
    QCoreApplication application(argc, argv);
    TestStoragePlaying test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_storageplaying.moc"
