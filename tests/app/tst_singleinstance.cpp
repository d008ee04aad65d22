// Starts the real program next to a running instance, each with a private HOME: the
// hand-over a later start sends, what it leaves alone, what it takes over and what
// the running instance leaves behind at exit.
#include "PrivateHome.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString WindowTitle = QStringLiteral("Quellar 5 - " QUELLAR_VERSION);
// Generous for a busy machine; how fast a later start ends is a speed target, not
// something this test can tell.
const int LaterStartLimitMs = 30000;

class Home : public PrivateHome
{
public:
    QString pidFilePath() const { return appDataPath() + QStringLiteral("/quellar.pid"); }
    QString serverPath(qint64 pid) const { return appDataPath() + QStringLiteral("/QUELLAR") + QString::number(pid); }
    QByteArray pidFile() const
    {
        QFile file(pidFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool writePidFile(const QByteArray& content) const
    {
        QDir().mkpath(appDataPath());
        QFile file(pidFilePath());
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
    }

};

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A later start ends in its application object: no settings file, no log.
bool nothingWritten(const Home& home)
{
    return !QFile::exists(home.appDataPath() + QStringLiteral("/setings.ini"))
        && !QFile::exists(home.appDataPath() + QStringLiteral("/logs"));
}

// Owner-only socket in the per-user folder.
bool isPrivateSocket(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode)
        && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

bool waitForLine(QProcess& process, const QByteArray& line, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        while (process.canReadLine()) {
            if (process.readLine().trimmed() == line)
                return true;
        }
        if (process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    return false;
}

// The bytes the fake instance reports once the hand-over has ended.
QByteArray receivedBytes(QProcess& fake)
{
    if (!fake.waitForFinished(15000))
        return "(fake instance did not finish)";
    const QList<QByteArray> lines = fake.readAllStandardOutput().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith("received "))
            return QByteArray::fromHex(line.mid(9));
    }
    return "(nothing received)";
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void laterStartHandsOver_data();
    void laterStartHandsOver();
    void busyInstanceSurvives();
    void runningProgramTakesHandOver();
    void stalePidIsLeftAlone_data();
    void stalePidIsLeftAlone();
    void hungEarlierInstanceIsEnded();
    void pidFileOfAnotherInstanceStays();

private:
    void startFake(QProcess& fake, const Home& home, int busyMs);
    void startLater(QProcess& program, const Home& home, const QStringList& arguments, const QString& folder);
    void startProgram(QProcess& program, const Home& home);
    void closeProgram(QProcess& program);
};

void TestSingleInstance::init()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display (scripts/test runs the tests under xvfb-run)");
}

void TestSingleInstance::startFake(QProcess& fake, const Home& home, int busyMs)
{
    fake.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    fake.start(QStringLiteral(FAKEINSTANCE_BINARY),
               {home.appDataPath(), QStringLiteral("QUELLAR"), QString::number(busyMs)});
    QVERIFY2(fake.waitForStarted(), qPrintable(fake.errorString()));
    QVERIFY(waitForLine(fake, "ready", 10000));
    QCOMPARE(home.pidFile(), QByteArray::number(fake.processId()));
}

// A later start hands over and ends by itself.
void TestSingleInstance::startLater(QProcess& program, const Home& home, const QStringList& arguments,
                                    const QString& folder)
{
    program.setProcessEnvironment(home.environment());
    program.setWorkingDirectory(folder);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(QUELLAR_BINARY), arguments);
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    QVERIFY2(program.waitForFinished(LaterStartLimitMs), "a later start did not end");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

void TestSingleInstance::startProgram(QProcess& program, const Home& home)
{
    program.setProcessEnvironment(home.environment());
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(QUELLAR_BINARY), QStringList());
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
}

// Closes the window as a user would and checks the clean exit.
void TestSingleInstance::closeProgram(QProcess& program)
{
    QProcess closer;
    closer.start(QStringLiteral(XCLOSE_BINARY), {WindowTitle, QStringLiteral("60000")});
    QVERIFY(closer.waitForFinished(70000));
    QCOMPARE(closer.exitCode(), 0);
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

void TestSingleInstance::laterStartHandsOver_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QByteArray>("message");

    const QByteArray program = QByteArray(QUELLAR_BINARY) + '|';
    const QString folder = QDir::tempPath();
    const QString absolute = folder + QStringLiteral("/clip.nvr");
    const QString unicode = folder + QString::fromUtf8("/Fahrt \xc3\xa4\xe2\x82\xac/\xe3\x82\xaf.nvr");
    const QString bar = folder + QStringLiteral("/a|b.nvr");

    QTest::newRow("absolute path") << QStringList{absolute} << folder << program + absolute.toUtf8() + '|';
    QTest::newRow("relative path made absolute") << QStringList{QStringLiteral("sub/clip.nvr")} << folder
                                                 << program + folder.toUtf8() + "/sub/clip.nvr|";
    QTest::newRow("no arguments") << QStringList{} << folder << program;
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus"), absolute} << folder
                                    << program + "--bogus|" + absolute.toUtf8() + '|';
    QTest::newRow("path containing |") << QStringList{bar} << folder << program + bar.toUtf8() + '|';
    QTest::newRow("UTF-8 path") << QStringList{unicode} << folder << program + unicode.toUtf8() + '|';
}

void TestSingleInstance::laterStartHandsOver()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, folder);
    QFETCH(QByteArray, message);

    Home home;
    QProcess fake;
    startFake(fake, home, 0);
    const QByteArray fakePid = QByteArray::number(fake.processId());
    QProcess later;
    startLater(later, home, arguments, folder);
    QVERIFY(nothingWritten(home));
    QCOMPARE(receivedBytes(fake), message);
    QCOMPARE(fake.exitStatus(), QProcess::NormalExit);
    QCOMPARE(fake.exitCode(), 0);
    QCOMPARE(home.pidFile(), fakePid);
}

// A running instance whose main thread serves no events for 2 s still accepts the
// link; the later start hands over, ends, and kills nothing.
void TestSingleInstance::busyInstanceSurvives()
{
    Home home;
    QProcess fake;
    startFake(fake, home, 2000);
    const QByteArray fakePid = QByteArray::number(fake.processId());
    QProcess later;
    const QString path = QDir::tempPath() + QStringLiteral("/busy.nvr");
    startLater(later, home, {path}, QDir::tempPath());
    QCOMPARE(fake.state(), QProcess::Running);
    QVERIFY(nothingWritten(home));

    QVERIFY(waitForLine(fake, "awake", 10000));
    QCOMPARE(receivedBytes(fake), QByteArray(QUELLAR_BINARY) + '|' + path.toUtf8() + '|');
    QCOMPARE(fake.exitStatus(), QProcess::NormalExit);
    QCOMPARE(fake.exitCode(), 0);
    QCOMPARE(home.pidFile(), fakePid);
}

// The program itself as the running instance: it takes the hand-over, keeps running
// and still exits cleanly; the later start writes no log line.
void TestSingleInstance::runningProgramTakesHandOver()
{
    Home home;
    QProcess program;
    startProgram(program, home);
    const QByteArray started = "Info - Application started. Version: " QUELLAR_VERSION "\r\n";
    QTRY_VERIFY_WITH_TIMEOUT(readFile(home.logPath()).contains(started), 30000);
    QCOMPARE(home.pidFile(), QByteArray::number(program.processId()));

    for (const QStringList& arguments : {QStringList{QDir::tempPath() + QStringLiteral("/none.nvr")}, QStringList{}}) {
        QProcess later;
        startLater(later, home, arguments, QDir::tempPath());
        QCOMPARE(program.state(), QProcess::Running);
    }
    QCOMPARE(home.pidFile(), QByteArray::number(program.processId()));

    closeProgram(program);
    // Only the running instance wrote: its start line and the line naming the missing
    // storage-server setting.
    const QByteArray log = readFile(home.logPath());
    QCOMPARE(log.count("\r\n"), 2);
    QCOMPARE(log.count("Application started"), 1);
    QCOMPARE(log.count("Not connecting to the storage server"), 1);
    QVERIFY(!QFile::exists(home.pidFilePath()));
}

void TestSingleInstance::stalePidIsLeftAlone_data()
{
    QTest::addColumn<QString>("content");
    QTest::newRow("pid of an unrelated process") << QStringLiteral("sleeper");
    QTest::newRow("not a number") << QStringLiteral("garbage");
    QTest::newRow("first run, no folder yet") << QString();
}

void TestSingleInstance::stalePidIsLeftAlone()
{
    QFETCH(QString, content);

    Home home;
    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("120")});
    QVERIFY(sleeper.waitForStarted());
    if (content == QLatin1String("sleeper"))
        QVERIFY(home.writePidFile(QByteArray::number(sleeper.processId())));
    else if (!content.isEmpty())
        QVERIFY(home.writePidFile(content.toUtf8()));

    QProcess program;
    startProgram(program, home);
    const qint64 pid = program.processId();
    QTRY_COMPARE_WITH_TIMEOUT(home.pidFile(), QByteArray::number(pid), 30000);
    QVERIFY(isPrivateSocket(home.serverPath(pid)));
    QCOMPARE(sleeper.state(), QProcess::Running);

    closeProgram(program);
    QVERIFY(!QFile::exists(home.pidFilePath()));
    QVERIFY(!QFile::exists(home.serverPath(pid)));
    QCOMPARE(sleeper.state(), QProcess::Running);
    sleeper.kill();
    sleeper.waitForFinished();
}

// An earlier instance of this program, same user, that serves no socket where the
// pid file points (here: one running for another HOME) is taken for a hung one.
void TestSingleInstance::hungEarlierInstanceIsEnded()
{
    Home first;
    QProcess hung;
    startProgram(hung, first);
    QTRY_COMPARE_WITH_TIMEOUT(first.pidFile(), QByteArray::number(hung.processId()), 30000);

    Home home;
    QVERIFY(home.writePidFile(QByteArray::number(hung.processId())));
    QProcess program;
    startProgram(program, home);
    QVERIFY(hung.waitForFinished(30000));
    QCOMPARE(hung.exitStatus(), QProcess::CrashExit);

    QTRY_COMPARE_WITH_TIMEOUT(home.pidFile(), QByteArray::number(program.processId()), 30000);
    closeProgram(program);
    QVERIFY(!QFile::exists(home.pidFilePath()));
}

// At exit the pid file goes only while it still names this process.
void TestSingleInstance::pidFileOfAnotherInstanceStays()
{
    Home home;
    QProcess program;
    startProgram(program, home);
    const qint64 pid = program.processId();
    QTRY_COMPARE_WITH_TIMEOUT(home.pidFile(), QByteArray::number(pid), 30000);
    QVERIFY(home.writePidFile("4194300"));

    closeProgram(program);
    QCOMPARE(home.pidFile(), QByteArray("4194300"));
    QVERIFY(!QFile::exists(home.serverPath(pid)));
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
