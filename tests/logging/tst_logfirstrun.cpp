/*
 * Plays the first start of LogManager in an application data folder that does not exist yet, then
 * checks the default levels and the one log file that results. It is a single test function
 * because the singletons it creates can have a first run only once per process. The order matters:
 * the folder is checked before anything touches it, an error is reported before the log exists,
 * and only then is the log manager created and written to.
 */
#include "LogManager.h"
#include "MemoryCredentialStore.h"
#include "OemManager.h"
#include "Settings.h"
#include "SettingsManager.h"
#include "TestSupport.h"

#include <QDate>
#include <QLocale>
#include <QtTest>

#include <cstdio>
#include <memory>

namespace {

// Forwards like the program's message handler does.
void forwardingHandler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    std::fputs(message.toUtf8().constData(), stderr);
    // Forwarded messages are Debug lines, whatever their Qt type.
    LogManager::writeDebug(message + QStringLiteral("\r\n"), LogManager::Application);
}

} // namespace

class TestLogFirstRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstRunWithDefaultLevels();
};

void TestLogFirstRun::initTestCase()
{
    QUELLAR_PREPARE_APPLICATION();
    CredentialStore::setDefaultStore(std::make_shared<MemoryCredentialStore>());
}

void TestLogFirstRun::firstRunWithDefaultLevels()
{
    const QString appData = OemManager::oemManager()->appDataPath();
    // If the folder were left from an earlier run, stored levels and old logs would make this no
    // first run.
    QVERIFY(!QFileInfo::exists(appData));

    // An error of the settings raised before the log exists is written once it does.
    SettingsManager::reportError(QStringLiteral("Settings problem before the log existed"));

    // Taken before the log is created and again after the last write, so a run across midnight
    // accepts either date in the file name.
    const QDate firstDay = QDate::currentDate();
    LogManager* logManager = LogManager::logManager();
    QCOMPARE(LogManager::logManager(), logManager);
    QVERIFY(QFileInfo(OemManager::getLogDirectory()).isDir());

    Settings* settings = SettingsManager::settingsManager()->persistantSettings();
    QCOMPARE(settings->value(QStringLiteral("Logging/systemLevel")).toString(), QStringLiteral("Info"));
    QCOMPARE(settings->value(QStringLiteral("Logging/vlcLevel")).toString(), QStringLiteral("Off"));
    QCOMPARE(settings->value(QStringLiteral("Logging/ffmpegLevel")).toString(), QStringLiteral("Off"));
    QCOMPARE(logManager->getVlcDebugging(), false);

    LogManager::writeInfo(QStringLiteral("Application started. Version: " QUELLAR_VERSION));
    LogManager::writeDebug(QStringLiteral("a debug line"));
    LogManager::writeError(QStringLiteral("an error line"), LogManager::Application);
    // Both types default to Off, which drops even errors.
    for (LogManager::LogType type : {LogManager::VLC, LogManager::FFmpeg}) {
        LogManager::writeError(QStringLiteral("error of another type"), type);
        LogManager::writeInfo(QStringLiteral("info of another type"), type);
    }
    logManager->writeVlcMessage(4, QStringLiteral("media engine error"));

    // The handler passes the warning on as Debug, which the default Info level drops, so it must
    // not show up among the lines below.
    const QtMessageHandler previous = qInstallMessageHandler(forwardingHandler);
    qWarning("a toolkit warning");
    qInstallMessageHandler(previous);

    // The media-engine and ffmpeg logs are never created.
    const QDate lastDay = QDate::currentDate();
    QStringList expectedFiles;
    for (const QDate& day : {firstDay, lastDay})
        expectedFiles << QStringLiteral("log_") + QLocale::c().toString(day, QStringLiteral("yyyy-MM-dd"))
                + QStringLiteral(".log");
    // Hidden files are listed as well, so a stray dot file would also break the count of one.
    const QStringList files = QDir(OemManager::getLogDirectory()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(files.size(), 1);
    QVERIFY2(expectedFiles.contains(files.first()), qPrintable(files.first()));

    const QByteArray log = TestSupport::readFile(OemManager::getLogDirectory() + files.first());
    // Lines end in CR LF, so splitting at LF leaves a CR on each.
    const QList<QByteArray> lines = log.split('\n');
    QCOMPARE(lines.size(), 4);   // three lines and the empty rest after the last LF
    QVERIFY(lines.at(0).endsWith(" Error - Settings problem before the log existed\r"));
    QVERIFY(lines.at(1).endsWith(" Info - Application started. Version: " QUELLAR_VERSION "\r"));
    QVERIFY(lines.at(2).endsWith(" Error - an error line\r"));
    QVERIFY(lines.at(3).isEmpty());
}

QTEST_GUILESS_MAIN(TestLogFirstRun)
#include "tst_logfirstrun.moc"
