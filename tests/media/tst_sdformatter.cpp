/*
 * Tests SdFormatter with shell scripts in place of the format tool and pkexec. Each test gets a
 * fresh folder with both scripts, a folder that plays the card, and FAKE_ variables that steer the
 * tool; child processes inherit these, so they must be set before startFormat(). The scripts write
 * down their arguments and may change the card folder. The tests then look at the signals, those
 * records, config.txt on the card and the backup file, whose path all tests share.
 */
#include "BusyTasks.h"
#include "DiskUtility.h"
#include "DriveInfo.h"
#include "SdFormatter.h"

#include "QtMessageGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The tool gets the device as $1 and the mount point as $2. It notes the mode of the backup file
// while it runs, because the backup is gone after a successful restore. "erase" leaves a card
// without config.txt, "rewrite" one with a new config.txt. The shebang must follow the opening
// bracket at once, or it would not be the first bytes of the script.
const char* const fakeTool = R"(#!/bin/sh
printf '%s\n' "$@" > "$FAKE_TOOL_ARGS"
if [ -e "$FAKE_BACKUP" ]; then stat -c %a "$FAKE_BACKUP" > "$FAKE_BACKUP_MODE"; fi
case "$FAKE_ACTION" in
    erase) rm -f "$2/config.txt" ;;
    rewrite) rm -f "$2/config.txt"; printf 'NEW' > "$2/config.txt" ;;
esac
if [ -n "$FAKE_STDERR" ]; then printf '%s' "$FAKE_STDERR" >&2; fi
exit "${FAKE_EXIT:-0}"
)";

// Plays pkexec: records what it was given and runs the rest.
const char* const fakeElevation = R"(#!/bin/sh
printf '%s\n' "$@" > "$FAKE_ELEVATION_ARGS"
[ "$1" = "--disable-internal-agent" ] && shift
exec "$@"
)";

// The file is closed before it is run, since Linux refuses to execute a file that is open for
// writing.
bool writeScript(const QString& path, const char* text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text);
    file.close();
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The marker makes an absent file differ from an empty one in a comparison.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestSdFormatter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void toolRunsThroughElevationWithSeparateArguments();
    void errorOutputIsClassified_data();
    void errorOutputIsClassified();
    void toolThatCannotStartReportsError();
    void deviceRefusedBeforeAnythingRuns_data();
    void deviceRefusedBeforeAnythingRuns();
    void keptConfigurationReturnsToNewMountPoint();
    void cardWithoutConfigurationKeepsOlderBackup();
    void failedBackupStopsFormat();
    void restoreNeverOverwrites();
    void cardNotMountedAfterFormatKeepsBackup();
    void delayedStartTakesDriveAtOnce();
    void destroyingFormatterCancelsDelayedStart();
    void repairWithoutDiskUtilityFails();

private:
    std::unique_ptr<SdFormatter> makeFormatter();
    QString toolArgsPath() const { return m_work->filePath(QStringLiteral("tool.args")); }
    QString elevationArgsPath() const { return m_work->filePath(QStringLiteral("elevation.args")); }

    std::unique_ptr<QTemporaryDir> m_work;
    QString m_toolFolder;
    QString m_card;
    // Read when the mount locator is called, so a test may set it before or after makeFormatter().
    // Empty means that the card is not mounted.
    QString m_mountAfterFormat;
    // Device and mount point of each call of the device check, one after the other; empty as long
    // as the check was not asked.
    QStringList m_checked;
};

void TestSdFormatter::initTestCase()
{
    QtMessageGuard::install();
    // Test mode gives QStandardPaths separate writable folders, so the user's own files there stay
    // untouched. It is set before init() first asks for the backup path.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("QuellarTest"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_sdformatter"));
}

void TestSdFormatter::init()
{
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
    m_toolFolder = m_work->filePath(QStringLiteral("tools"));
    m_card = m_work->filePath(QStringLiteral("card"));
    QVERIFY(QDir().mkpath(m_toolFolder));
    QVERIFY(QDir().mkpath(m_card));
    QVERIFY(writeScript(m_toolFolder + QStringLiteral("/format"), fakeTool));
    QVERIFY(writeScript(m_work->filePath(QStringLiteral("pkexec")), fakeElevation));
    m_mountAfterFormat = m_card;
    m_checked.clear();
    // A test such as restoreNeverOverwrites() leaves its backup behind. remove() deletes files
    // only, so failedBackupStopsFormat() has to take away its folder itself.
    QFile::remove(SdFormatter::backupConfigPath());

    qputenv("FAKE_TOOL_ARGS", toolArgsPath().toLocal8Bit());
    qputenv("FAKE_ELEVATION_ARGS", elevationArgsPath().toLocal8Bit());
    qputenv("FAKE_BACKUP", SdFormatter::backupConfigPath().toLocal8Bit());
    qputenv("FAKE_BACKUP_MODE", m_work->filePath(QStringLiteral("backup.mode")).toLocal8Bit());
    // The environment belongs to the whole process, so values from the last test would reach the
    // next tool run. Unset, they mean no action, no error output and exit code 0.
    qunsetenv("FAKE_ACTION");
    qunsetenv("FAKE_STDERR");
    qunsetenv("FAKE_EXIT");
}

void TestSdFormatter::cleanup()
{
    // Each test's formatter is a local and gone by now, so a "format" entry found here would be
    // one that was not taken back.
    QVERIFY(!BusyTasks::busyTasks()->running().contains(QStringLiteral("format")));
    QTMESSAGEGUARD_VERIFY_NONE();
}

std::unique_ptr<SdFormatter> TestSdFormatter::makeFormatter()
{
    auto formatter = std::make_unique<SdFormatter>();
    formatter->setToolDirectory(m_toolFolder);
    formatter->setElevation(m_work->filePath(QStringLiteral("pkexec")), {QStringLiteral("--disable-internal-agent")});
    // An empty answer accepts the device; other text refuses it and becomes part of the error
    // message.
    formatter->setDeviceCheck([this](const QString& device, const QString& mountPoint) {
        m_checked << device << mountPoint;
        return QString();
    });
    formatter->setMountLocator([this](const QString&) { return m_mountAfterFormat; });
    return formatter;
}

void TestSdFormatter::toolRunsThroughElevationWithSeparateArguments()
{
    auto formatter = makeFormatter();
    DriveInfo drive(m_card, QStringLiteral("/dev/sdz1"), QStringLiteral("CARD"), 1024);
    QSignalSpy started(formatter.get(), &SdFormatter::formatStarted);
    QSignalSpy finished(formatter.get(), &SdFormatter::formatFinished);
    QSignalSpy failed(formatter.get(), &SdFormatter::formatError);
    bool busyWhileRunning = false;
    // The busy state is sampled inside the signal, because the entry has to be gone again at the
    // end of the test.
    connect(formatter.get(), &SdFormatter::formatStarted, this,
            [&] { busyWhileRunning = BusyTasks::busyTasks()->running().contains(QStringLiteral("format")); });

    formatter->startFormat(&drive, false);
    QVERIFY(finished.wait(10000));
    QCOMPARE(started.count(), 1);
    QCOMPARE(failed.count(), 0);
    QVERIFY(busyWhileRunning);
    QCOMPARE(m_checked, QStringList({QStringLiteral("/dev/sdz1"), m_card}));

    // pkexec gets its own option, the absolute path of the tool, the device and the mount point,
    // and the tool only the last two. One line per argument shows that they were not joined into
    // one shell string.
    const QString tool = QDir(m_toolFolder).absoluteFilePath(QStringLiteral("format"));
    QCOMPARE(QString::fromLocal8Bit(readAll(elevationArgsPath())),
             QStringLiteral("--disable-internal-agent\n%1\n/dev/sdz1\n%2\n").arg(tool, m_card));
    QCOMPARE(QString::fromLocal8Bit(readAll(toolArgsPath())), QStringLiteral("/dev/sdz1\n%1\n").arg(m_card));
}

// The exit code chooses the signal and the error output the message. Exit 0 with output still
// reports finished but leaves the general text in lastError(), and a failure without output has an
// empty message.
void TestSdFormatter::errorOutputIsClassified_data()
{
    QTest::addColumn<QByteArray>("errorOutput");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("reportsFinished");
    QTest::addColumn<QString>("message");

    const QString inUse = QStringLiteral("Drive in use. Please close all files and try again.");
    const QString general = QStringLiteral("An error has occured formatting the drive");
    QTest::newRow("used by another process")
        << QByteArray("The volume is being used by another process") << 1 << false << inUse;
    QTest::newRow("unable to lock") << QByteArray("unable to lock /dev/sdz1: busy") << 3 << false << inUse;
    // The match is case-sensitive: with a capital U the text counts as a general failure.
    QTest::newRow("Unable to lock is another text") << QByteArray("Unable to lock /dev/sdz1") << 3 << false << general;
    QTest::newRow("other failure") << QByteArray("mkfs.fat: cannot write") << 4 << false << general;
    QTest::newRow("elevation refused")
        << QByteArray("Error executing command as another user: Not authorized") << 126 << false << general;
    QTest::newRow("elevation dismissed, silent") << QByteArray() << 127 << false << QString();
    QTest::newRow("exit 0 with error output") << QByteArray("lowercase labels might not work") << 0 << true << general;
}

void TestSdFormatter::errorOutputIsClassified()
{
    QFETCH(QByteArray, errorOutput);
    QFETCH(int, exitCode);
    QFETCH(bool, reportsFinished);
    QFETCH(QString, message);

    qputenv("FAKE_STDERR", errorOutput);
    qputenv("FAKE_EXIT", QByteArray::number(exitCode));
    auto formatter = makeFormatter();
    DriveInfo drive(m_card, QStringLiteral("/dev/sdz1"), QString(), 0);
    QSignalSpy finished(formatter.get(), &SdFormatter::formatFinished);
    QSignalSpy failed(formatter.get(), &SdFormatter::formatError);
    formatter->startFormat(&drive, false);
    // Adding both counts waits for either signal, so a row that ends with the wrong one fails at
    // once instead of timing out.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count() + failed.count(), 1, 10000);
    QCOMPARE(finished.count(), reportsFinished ? 1 : 0);
    if (!reportsFinished)
        QCOMPARE(failed.first().first().toString(), message);
    QCOMPARE(formatter->lastError(), message);
}

void TestSdFormatter::toolThatCannotStartReportsError()
{
    auto formatter = makeFormatter();
    formatter->setElevation(m_work->filePath(QStringLiteral("no-such-pkexec")), {});
    DriveInfo drive(m_card, QStringLiteral("/dev/sdz1"), QString(), 0);
    QSignalSpy started(formatter.get(), &SdFormatter::formatStarted);
    QSignalSpy failed(formatter.get(), &SdFormatter::formatError);
    formatter->startFormat(&drive, false);
    // The failure may be reported within startFormat() or later; the count is looked at first
    // because wait() would miss a signal already sent.
    QVERIFY(failed.count() == 1 || failed.wait(10000));
    QCOMPARE(failed.first().first().toString(), QString());
    QCOMPARE(started.count(), 0);
    QVERIFY(!BusyTasks::busyTasks()->isBusy());
}

void TestSdFormatter::deviceRefusedBeforeAnythingRuns_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("checkAnswer");
    QTest::addColumn<bool>("checkAsked");

    // The first five rows are refused by the device name alone, before the check is asked.
    // "/dev/../etc/passwd" shows that a /dev/ prefix is not enough. Only the last name is well
    // formed and reaches the check.
    QTest::newRow("shell text") << QStringLiteral("/dev/sdz1; rm -rf ~") << QString() << false;
    QTest::newRow("another folder") << QStringLiteral("/dev/../etc/passwd") << QString() << false;
    QTest::newRow("no /dev") << QStringLiteral("sdz1") << QString() << false;
    QTest::newRow("option") << QStringLiteral("-rf") << QString() << false;
    QTest::newRow("empty") << QString() << QString() << false;
    QTest::newRow("check refuses") << QStringLiteral("/dev/sda") << QStringLiteral("/dev/sda is mounted at /.") << true;
}

void TestSdFormatter::deviceRefusedBeforeAnythingRuns()
{
    QFETCH(QString, device);
    QFETCH(QString, checkAnswer);
    QFETCH(bool, checkAsked);

    // With a config.txt on the card and the keep flag set, a backup would appear if the refusal
    // came after saving.
    QVERIFY(writeFile(m_card + QStringLiteral("/config.txt"), "A=1"));
    auto formatter = makeFormatter();
    formatter->setDeviceCheck([&](const QString& checkedDevice, const QString&) {
        m_checked << checkedDevice;
        return checkAnswer;
    });
    DriveInfo drive(m_card, device, QString(), 0);
    QSignalSpy started(formatter.get(), &SdFormatter::formatStarted);
    QSignalSpy failed(formatter.get(), &SdFormatter::formatError);
    formatter->startFormat(&drive, true);
    // The refusal has to come within startFormat(), as the test has not run an event loop yet.
    QCOMPARE(failed.count(), 1);
    const QString message = failed.first().first().toString();
    QVERIFY2(message.startsWith(QStringLiteral("This drive cannot be formatted.")), qPrintable(message));
    if (!checkAnswer.isEmpty())
        QVERIFY(message.contains(checkAnswer));
    QCOMPARE(m_checked.isEmpty(), !checkAsked);
    QVERIFY(!QFileInfo::exists(elevationArgsPath()));
    QVERIFY(!QFileInfo::exists(SdFormatter::backupConfigPath()));
    QCOMPARE(started.count(), 0);
    QVERIFY(!started.wait(200));
}

void TestSdFormatter::keptConfigurationReturnsToNewMountPoint()
{
    // The tool erases the card; afterwards the card is mounted somewhere else.
    qputenv("FAKE_ACTION", "erase");
    QVERIFY(writeFile(m_card + QStringLiteral("/config.txt"), "Camera.Fps=30\n"));
    m_mountAfterFormat = m_work->filePath(QStringLiteral("remounted"));
    QVERIFY(QDir().mkpath(m_mountAfterFormat));

    auto formatter = makeFormatter();
    DriveInfo drive(m_card, QStringLiteral("/dev/mmcblk0p1"), QString(), 0);
    QSignalSpy finished(formatter.get(), &SdFormatter::formatFinished);
    formatter->startFormat(&drive, true);
    QVERIFY(finished.wait(10000));

    // Only the owner may read and write the backup, as the mode noted during the tool run shows.
    QCOMPARE(readAll(m_work->filePath(QStringLiteral("backup.mode"))).trimmed(), QByteArray("600"));
    QCOMPARE(readAll(m_mountAfterFormat + QStringLiteral("/config.txt")), QByteArray("Camera.Fps=30\n"));
    QVERIFY(!QFileInfo::exists(m_card + QStringLiteral("/config.txt")));
    QVERIFY(!QFileInfo::exists(SdFormatter::backupConfigPath()));
}

void TestSdFormatter::cardWithoutConfigurationKeepsOlderBackup()
{
    QVERIFY(QDir().mkpath(QFileInfo(SdFormatter::backupConfigPath()).path()));
    QVERIFY(writeFile(SdFormatter::backupConfigPath(), "OLD"));
    auto formatter = makeFormatter();
    DriveInfo drive(m_card, QStringLiteral("/dev/sdz1"), QString(), 0);
    QSignalSpy finished(formatter.get(), &SdFormatter::formatFinished);
    formatter->startFormat(&drive, true);
    // Keeping was asked for, but the card has no config.txt, so the flag must be off. Otherwise
    // the older backup, perhaps from another card, could be restored to this one.
    QVERIFY(!formatter->keepConfig());
    QVERIFY(finished.wait(10000));
    QCOMPARE(readAll(SdFormatter::backupConfigPath()), QByteArray("OLD"));
    QVERIFY(!QFileInfo::exists(m_card + QStringLiteral("/config.txt")));
}

void TestSdFormatter::failedBackupStopsFormat()
{
    // A folder in the backup's place cannot be replaced by a file.
    QVERIFY(QDir().mkpath(SdFormatter::backupConfigPath() + QStringLiteral("/occupied")));
    QVERIFY(writeFile(m_card + QStringLiteral("/config.txt"), "A=1"));
    auto formatter = makeFormatter();
    DriveInfo drive(m_card, QStringLiteral("/dev/sdz1"), QString(), 0);
    QSignalSpy started(formatter.get(), &SdFormatter::formatStarted);
    QSignalSpy failed(formatter.get(), &SdFormatter::formatError);
    formatter->startFormat(&drive, true);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toString(),
             QStringLiteral("The configuration on the SD card could not be saved, so the card was not formatted."));
    QVERIFY(!started.wait(200));
    QVERIFY(!QFileInfo::exists(elevationArgsPath()));
    QCOMPARE(readAll(m_card + QStringLiteral("/config.txt")), QByteArray("A=1"));
    QVERIFY(QDir(SdFormatter::backupConfigPath()).removeRecursively());
}

// The tool leaves a config.txt reading NEW. The restore must give way to it, and the backup stays,
// as it then holds the only copy of MINE.
void TestSdFormatter::restoreNeverOverwrites()
{
    qputenv("FAKE_ACTION", "rewrite");
    QVERIFY(writeFile(m_card + QStringLiteral("/config.txt"), "MINE"));
    auto formatter = makeFormatter();
    DriveInfo drive(m_card, QStringLiteral("/dev/sdz1"), QString(), 0);
    QSignalSpy finished(formatter.get(), &SdFormatter::formatFinished);
    formatter->startFormat(&drive, true);
    QVERIFY(finished.wait(10000));
    QCOMPARE(readAll(m_card + QStringLiteral("/config.txt")), QByteArray("NEW"));
    QCOMPARE(readAll(SdFormatter::backupConfigPath()), QByteArray("MINE"));
}

// An empty mount point leaves nowhere to restore to. The format still counts as finished, and the
// backup is kept as the only copy left.
void TestSdFormatter::cardNotMountedAfterFormatKeepsBackup()
{
    qputenv("FAKE_ACTION", "erase");
    QVERIFY(writeFile(m_card + QStringLiteral("/config.txt"), "MINE"));
    m_mountAfterFormat.clear();
    auto formatter = makeFormatter();
    DriveInfo drive(m_card, QStringLiteral("/dev/sdz1"), QString(), 0);
    QSignalSpy finished(formatter.get(), &SdFormatter::formatFinished);
    formatter->startFormat(&drive, true);
    QVERIFY(finished.wait(10000));
    QVERIFY(!QFileInfo::exists(m_card + QStringLiteral("/config.txt")));
    QCOMPARE(readAll(SdFormatter::backupConfigPath()), QByteArray("MINE"));
}

void TestSdFormatter::delayedStartTakesDriveAtOnce()
{
    auto formatter = makeFormatter();
    // A plain QObject with dynamic properties will do, since the formatter can read "path" and
    // "device" by name.
    QObject drive;
    drive.setProperty("path", m_card);
    drive.setProperty("device", QStringLiteral("/dev/sdz1"));
    QSignalSpy finished(formatter.get(), &SdFormatter::formatFinished);
    formatter->delayStartFormat(&drive, false, 50);
    // The device changes during the 50 ms delay, yet the tool must get /dev/sdz1: the values are
    // taken at the call, not when the delay ends. The device check, by contrast, has not run yet.
    drive.setProperty("device", QStringLiteral("/dev/sda"));
    QVERIFY(m_checked.isEmpty());
    QVERIFY(finished.wait(10000));
    QCOMPARE(QString::fromLocal8Bit(readAll(toolArgsPath())), QStringLiteral("/dev/sdz1\n%1\n").arg(m_card));
}

void TestSdFormatter::destroyingFormatterCancelsDelayedStart()
{
    auto formatter = makeFormatter();
    DriveInfo drive(m_card, QStringLiteral("/dev/sdz1"), QString(), 0);
    // The formatter is destroyed without waiting for the 20 ms, while drive outlives the wait, so
    // only a start that was not cancelled could leave a trace.
    formatter->delayStartFormat(&drive, false, 20);
    formatter.reset();
    QTest::qWait(200); // the behaviour under test is the delay itself
    QVERIFY(m_checked.isEmpty());
    QVERIFY(!QFileInfo::exists(elevationArgsPath()));
}

void TestSdFormatter::repairWithoutDiskUtilityFails()
{
    auto formatter = makeFormatter();
    // makeFormatter() sets no DiskUtility, and the call must then return false rather than use
    // one.
    QVERIFY(!formatter->fixDrivesForMac());
}

QTEST_GUILESS_MAIN(TestSdFormatter)
#include "tst_sdformatter.moc"
