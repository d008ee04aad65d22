/*
 * Checks what LogManager puts on disk: line format, file names, level filtering, media-engine
 * messages, re-entrance and concurrent writers. Most tests store the levels, build a local manager
 * in a block of its own, and read the file back through readLog() and linesOf() once the block has
 * ended. Settings and log folder are shared by all tests, so init() resets both each time. The
 * singleton is created in initTestCase() with every level at Debug; its logs must stay unopened
 * until the tests near the end that write through it.
 */
#include "LogManager.h"
#include "MemoryCredentialStore.h"
#include "OemManager.h"
#include "Settings.h"
#include "SettingsManager.h"
#include "TestSupport.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Both tables are indexed by LogManager::LogType, so their order has to follow the enum:
// application, VLC, FFmpeg.
const char* const levelKeys[] = {"Logging/systemLevel", "Logging/vlcLevel", "Logging/ffmpegLevel"};
const char* const prefixes[] = {"log_", "vlc_", "ffmpeg_"};

// Forwards like the program's message handler does.
void forwardingHandler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    std::fputs(message.toUtf8().constData(), stderr);
    // The handler adds its own CR LF, so the writer has to cope with text that already ends in
    // one. A warning ending in LF arrives as LF CR LF.
    LogManager::writeDebug(message + QStringLiteral("\r\n"), LogManager::Application);
}

// Guards forwardedMessages, which the handler fills on the writer thread. The test reads the list
// without the lock only after that thread has finished.
QMutex forwardedLock;
QStringList forwardedMessages;

// The same, counting what it receives; it stops forwarding after a few messages
// so that a writer that re-enters itself shows as a count instead of running
// until the stack is gone.
void countingForwardingHandler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    int count = 0;
    {
        // The lock is released before the message is forwarded. Forwarding may raise another
        // message on this thread, and taking a plain QMutex twice would hang here instead of in
        // the code under test.
        QMutexLocker locker(&forwardedLock);
        forwardedMessages.append(message);
        count = forwardedMessages.size();
    }
    std::fputs(message.toUtf8().constData(), stderr);
    // If every forwarded message raised a new one, the first ten would be passed on and the
    // eleventh would end the chain.
    if (count <= 10)
        LogManager::writeDebug(message + QStringLiteral("\r\n"), LogManager::Application);
}

// Relies on the Linux /proc file system; elsewhere the folder is missing and the count is 0. Only
// the difference between two counts has a meaning.
int openFileDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

} // namespace

class TestLogManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // QtTest runs init() and cleanup() around every data row, not just around every function, and
    // runs the functions in the order they are declared here.
    void init();
    void cleanup();

    void lineFormat_data();
    void lineFormat();
    void fileNames_data();
    void fileNames();
    void levels_data();
    void levels();
    void offAndUnknownValuesWriteNothing();
    void vlcMessages_data();
    void vlcMessages();
    void vlcDebugging_data();
    void vlcDebugging();
    void messageRaisedInsideWriteIsNotReentered();
    void singletonWriters();
    void threadsNeverInterleave();

private:
    Settings* settings() const;
    QString logFile(LogManager::LogType type) const;
    QByteArray readLog(LogManager::LogType type) const;
    static QList<QByteArray> linesOf(const QByteArray& log);
};

void TestLogManager::initTestCase()
{
    QUELLAR_PREPARE_APPLICATION();
    CredentialStore::setDefaultStore(std::make_shared<MemoryCredentialStore>());
    TestSupport::installMessageRecorder();

    // The singleton writes every level of every type.
    for (const char* key : levelKeys)
        settings()->setValue(QLatin1String(key), QStringLiteral("Debug"));
    // Creates the singleton, which has to happen after the levels are stored. The result is true
    // only if the VLC level was picked up.
    QVERIFY(LogManager::logManager()->getVlcDebugging());
}

// Several tests change or remove level keys, and many count files or lines. Each therefore starts
// with all levels at Debug and no log files.
void TestLogManager::init()
{
    for (const char* key : levelKeys)
        settings()->setValue(QLatin1String(key), QStringLiteral("Debug"));
    QDir logs(OemManager::getLogDirectory());
    for (const QString& name : logs.entryList(QDir::Files))
        QVERIFY(logs.remove(name));
}

void TestLogManager::cleanup()
{
    // Looks at what the recorder from initTestCase() has caught. Tests that raise warnings on
    // purpose install another handler meanwhile, so the recorder does not see them.
    QUELLAR_VERIFY_NO_UNEXPECTED_MESSAGES();
}

Settings* TestLogManager::settings() const
{
    return SettingsManager::settingsManager()->persistantSettings();
}

// The file of a type; there is at most one, whatever the date.
QString TestLogManager::logFile(LogManager::LogType type) const
{
    const QDir logs(OemManager::getLogDirectory());
    const QStringList names = logs.entryList({QLatin1String(prefixes[type]) + QStringLiteral("*.log")}, QDir::Files);
    // An empty path stands for no file and for more than one.
    return names.size() == 1 ? logs.filePath(names.first()) : QString();
}

// Without a single matching file the result is empty, so a test that expects lines fails on their
// number.
QByteArray TestLogManager::readLog(LogManager::LogType type) const
{
    const QString path = logFile(type);
    return path.isEmpty() ? QByteArray() : TestSupport::readFile(path);
}

// Lines without their CR LF; the text after the last CR LF must be empty.
QList<QByteArray> TestLogManager::linesOf(const QByteArray& log)
{
    // Only CR LF ends a line; a lone LF stays in the text. "a\r\nb" gives "a" and
    // "<unterminated>b", and an empty log gives an empty list.
    QList<QByteArray> lines;
    int start = 0;
    for (int end = log.indexOf("\r\n"); end >= 0; end = log.indexOf("\r\n", start)) {
        lines.append(log.mid(start, end - start));
        start = end + 2;
    }
    if (start != log.size())
        lines.append("<unterminated>" + log.mid(start));
    return lines;
}

void TestLogManager::lineFormat_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("written");

    // The rows fix one rule: text ending in CR LF is kept, a single final LF is turned into CR LF,
    // and anything else gets CR LF appended. So "two\n\n" loses one LF and becomes "two\n\r\n",
    // while LF characters further inside stay untouched.
    QTest::newRow("no line end") << "plain" << QByteArray("plain\r\n");
    QTest::newRow("LF") << "ends in LF\n" << QByteArray("ends in LF\r\n");
    QTest::newRow("CR LF") << "ends in CR LF\r\n" << QByteArray("ends in CR LF\r\n");
    QTest::newRow("LF before CR LF") << "warning\n\r\n" << QByteArray("warning\n\r\n");
    QTest::newRow("CR only") << "ends in CR\r" << QByteArray("ends in CR\r\r\n");
    QTest::newRow("two LF") << "two\n\n" << QByteArray("two\n\r\n");
    QTest::newRow("inner LF") << "first\nsecond" << QByteArray("first\nsecond\r\n");
    QTest::newRow("empty") << "" << QByteArray("\r\n");
    // The text must not be treated as a format string or as a template for QString::arg().
    QTest::newRow("percent signs") << "100% done %1 %s %n" << QByteArray("100% done %1 %s %n\r\n");
    QTest::newRow("UTF-8") << QString::fromUtf8("Grüße ✓ Ωμέγα") << QString::fromUtf8("Grüße ✓ Ωμέγα\r\n").toUtf8();
}

void TestLogManager::lineFormat()
{
    QFETCH(QString, message);
    QFETCH(QByteArray, written);

    // The stamp in the log has whole seconds and can lie up to 999 ms before the moment of
    // writing. The check below also rounds this bound down to a full second: for a line written at
    // 10:00:05.700 the stamp is 10:00:05 and the bound 10:00:04.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-999);
    {
        LogManager manager;
        manager.writeToLog(message, LogManager::Info, LogManager::Application);
    }
    const QDateTime after = QDateTime::currentDateTime();

    const QByteArray log = readLog(LogManager::Application);
    // The date takes 10 characters, the space 1 and the time 8, so the stamp fills the first 19
    // and the level follows after a space.
    QVERIFY(log.size() > 19);
    const QDateTime stamp = QDateTime::fromString(QString::fromLatin1(log.left(19)),
                                                  QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    QVERIFY2(stamp.isValid(), log.left(19).constData());
    QVERIFY(stamp >= before.addMSecs(-before.time().msec()) && stamp <= after);
    QCOMPARE(log.mid(19), " Info - " + written);
}

void TestLogManager::fileNames_data()
{
    QTest::addColumn<LogManager::LogType>("type");
    QTest::newRow("Application") << LogManager::Application;
    QTest::newRow("VLC") << LogManager::VLC;
    QTest::newRow("FFmpeg") << LogManager::FFmpeg;
}

void TestLogManager::fileNames()
{
    QFETCH(LogManager::LogType, type);

    QStringList expected;
    // Counted before the manager exists and again after it is gone; equal counts show that its
    // destructor closes the log file.
    const int descriptors = openFileDescriptors();
    // The expected name is built before and after the writes, since the date may change between
    // them. On most runs both entries are the same.
    expected << QLatin1String(prefixes[type]) + QLocale::c().toString(QDate::currentDate(), QStringLiteral("yyyy-MM-dd"))
            + QStringLiteral(".log");
    {
        LogManager manager;
        manager.writeToLog(QStringLiteral("first"), LogManager::Error, type);
        manager.writeToLog(QStringLiteral("second"), LogManager::Error, type);
    }
    expected << QLatin1String(prefixes[type]) + QLocale::c().toString(QDate::currentDate(), QStringLiteral("yyyy-MM-dd"))
            + QStringLiteral(".log");
    QCOMPARE(openFileDescriptors(), descriptors);

    const QStringList files = QDir(OemManager::getLogDirectory()).entryList(QDir::Files);
    // Two writes on one manager must share one file.
    QCOMPARE(files.size(), 1);
    QVERIFY2(expected.contains(files.first()), qPrintable(files.first()));
    const QList<QByteArray> lines = linesOf(readLog(type));
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(0).endsWith(" Error - first"));
    QVERIFY(lines.at(1).endsWith(" Error - second"));

    // A later manager appends to the file of the day.
    {
        LogManager manager;
        manager.writeToLog(QStringLiteral("third"), LogManager::Error, type);
    }
    QCOMPARE(linesOf(readLog(type)).size(), 3);
}

void TestLogManager::levels_data()
{
    QTest::addColumn<LogManager::LogType>("type");
    QTest::addColumn<QVariant>("stored");   // invalid: the key is absent
    QTest::addColumn<QString>("storedAfter");
    QTest::addColumn<QStringList>("written");

    // In the order in which levels() writes its three lines, because the lists are compared
    // element by element.
    const QStringList all {"Error", "Info", "Debug"};
    const QStringList upToInfo {"Error", "Info"};
    const QStringList none;
    const auto app = LogManager::Application;
    const auto vlc = LogManager::VLC;
    const auto ffmpeg = LogManager::FFmpeg;

    QTest::newRow("application Debug") << app << QVariant("Debug") << "Debug" << all;
    QTest::newRow("application Info") << app << QVariant("Info") << "Info" << upToInfo;
    QTest::newRow("application Error") << app << QVariant("Error") << "Error" << QStringList {"Error"};
    QTest::newRow("application Off") << app << QVariant("Off") << "Off" << none;
    // Level names match only in their exact spelling, so "debug", "LogManager::Debug" and "3" are
    // all unknown. An unknown value acts as Info for the application log and as Off for the other
    // two, and stays in the settings as it was. Only an absent key gets the default stored.
    QTest::newRow("application lower-case debug") << app << QVariant("debug") << "debug" << upToInfo;
    QTest::newRow("application qualified name") << app << QVariant("LogManager::Debug") << "LogManager::Debug"
                                                << upToInfo;
    QTest::newRow("application number") << app << QVariant("3") << "3" << upToInfo;
    QTest::newRow("application empty") << app << QVariant("") << "" << upToInfo;
    QTest::newRow("application absent") << app << QVariant() << "Info" << upToInfo;
    QTest::newRow("vlc Info") << vlc << QVariant("Info") << "Info" << upToInfo;
    QTest::newRow("vlc lower-case debug") << vlc << QVariant("debug") << "debug" << none;
    QTest::newRow("vlc absent") << vlc << QVariant() << "Off" << none;
    QTest::newRow("ffmpeg Debug") << ffmpeg << QVariant("Debug") << "Debug" << all;
    QTest::newRow("ffmpeg unknown") << ffmpeg << QVariant("Verbose") << "Verbose" << none;
    QTest::newRow("ffmpeg absent") << ffmpeg << QVariant() << "Off" << none;
}

void TestLogManager::levels()
{
    QFETCH(LogManager::LogType, type);
    QFETCH(QVariant, stored);
    QFETCH(QString, storedAfter);
    QFETCH(QStringList, written);

    const QString key = QLatin1String(levelKeys[type]);
    // An entry under another key that has to be gone once a manager has been built. Its value of
    // Debug must not be carried over either: the rows with an absent key expect Info or Off.
    settings()->setValue(QStringLiteral("logLevel"), QStringLiteral("Debug"));
    if (stored.isValid())
        settings()->setValue(key, stored);
    else
        settings()->remove(key);

    {
        LogManager manager;
        // The same text at every level, so the lines differ only in the level name that is cut out
        // below.
        manager.writeToLog(QStringLiteral("line"), LogManager::Error, type);
        manager.writeToLog(QStringLiteral("line"), LogManager::Info, type);
        manager.writeToLog(QStringLiteral("line"), LogManager::Debug, type);
    }

    QVERIFY(!settings()->contains(QStringLiteral("logLevel")));
    QCOMPARE(settings()->value(key).toString(), storedAfter);
    // With nothing to write, the file must not even be created.
    if (written.isEmpty()) {
        QCOMPARE(logFile(type), QString());
        return;
    }
    QStringList levelsWritten;
    for (const QByteArray& line : linesOf(readLog(type))) {
        QVERIFY2(line.endsWith(" - line"), line.constData());
        // The level name starts at 20, behind the stamp and a space, and ends before the 7
        // characters of " - line". A line with "Error" has 20 + 5 + 7 = 32 characters, which
        // leaves 5 for the name.
        levelsWritten << QString::fromLatin1(line.mid(20, line.size() - 20 - 7));
    }
    QCOMPARE(levelsWritten, written);
}

void TestLogManager::offAndUnknownValuesWriteNothing()
{
    // init() has set the application level to Debug, so the lines are dropped because of their
    // arguments and not because of the stored level. The folder is checked while the manager still
    // exists, so building one must not create a file either.
    LogManager manager;
    manager.writeToLog(QStringLiteral("off"), LogManager::Off, LogManager::Application);
    // Valid levels run from Off at 0 to Debug at 3, so 4 and -1 lie just outside on either side,
    // as 3 and -1 do for the types.
    manager.writeToLog(QStringLiteral("above debug"), LogManager::LogLevel(4), LogManager::Application);
    manager.writeToLog(QStringLiteral("below off"), LogManager::LogLevel(-1), LogManager::Application);
    manager.writeToLog(QStringLiteral("no such type"), LogManager::Error, LogManager::LogType(3));
    manager.writeToLog(QStringLiteral("negative type"), LogManager::Error, LogManager::LogType(-1));
    QVERIFY(QDir(OemManager::getLogDirectory()).entryList(QDir::Files).isEmpty());
}

void TestLogManager::vlcMessages_data()
{
    QTest::addColumn<QString>("vlcLevel");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("written");   // empty: no line

    // Engine level 0 becomes Debug, 1 becomes Info and every other number Error, negative ones
    // included. The stored VLC level is applied after that, so 4 is still dropped at Off.
    QTest::newRow("0 is Debug") << "Debug" << 0 << "Debug";
    QTest::newRow("1 is Info") << "Debug" << 1 << "Info";
    QTest::newRow("2 is Error") << "Debug" << 2 << "Error";
    QTest::newRow("3 is Error") << "Debug" << 3 << "Error";
    QTest::newRow("4 is Error") << "Debug" << 4 << "Error";
    QTest::newRow("-1 is Error") << "Debug" << -1 << "Error";
    QTest::newRow("0 below Info") << "Info" << 0 << "";
    QTest::newRow("1 at Info") << "Info" << 1 << "Info";
    QTest::newRow("4 at Off") << "Off" << 4 << "";
}

void TestLogManager::vlcMessages()
{
    QFETCH(QString, vlcLevel);
    QFETCH(int, level);
    QFETCH(QString, written);

    settings()->setValue(QStringLiteral("Logging/vlcLevel"), vlcLevel);
    {
        LogManager manager;
        // Reached by queued calls from the media engine's log callback.
        QVERIFY(QMetaObject::invokeMethod(&manager, "writeVlcMessage", Qt::QueuedConnection, Q_ARG(int, level),
                                          Q_ARG(QString, QStringLiteral("engine says"))));
        // The queued call is only posted, and no event loop runs here. It has to be delivered by
        // hand while the manager still exists, as destroying the receiver discards its pending
        // events.
        QCoreApplication::sendPostedEvents(&manager, QEvent::MetaCall);
    }

    // Engine messages must not end up in the application log.
    QCOMPARE(readLog(LogManager::Application), QByteArray());
    if (written.isEmpty()) {
        QCOMPARE(logFile(LogManager::VLC), QString());
        return;
    }
    const QList<QByteArray> lines = linesOf(readLog(LogManager::VLC));
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().mid(19), " " + written.toLatin1() + " - engine says");
}

void TestLogManager::vlcDebugging_data()
{
    QTest::addColumn<QVariant>("vlcLevel");
    QTest::addColumn<bool>("debugging");
    // Debugging is on for every recognised level except Off. The lower-case name is unknown and
    // therefore counts as Off.
    QTest::newRow("absent") << QVariant() << false;
    QTest::newRow("Off") << QVariant("Off") << false;
    QTest::newRow("Error") << QVariant("Error") << true;
    QTest::newRow("Debug") << QVariant("Debug") << true;
    QTest::newRow("lower-case debug") << QVariant("debug") << false;
}

void TestLogManager::vlcDebugging()
{
    QFETCH(QVariant, vlcLevel);
    QFETCH(bool, debugging);
    if (vlcLevel.isValid())
        settings()->setValue(QStringLiteral("Logging/vlcLevel"), vlcLevel);
    else
        settings()->remove(QStringLiteral("Logging/vlcLevel"));
    LogManager manager;
    QCOMPARE(manager.getVlcDebugging(), debugging);
}

void TestLogManager::messageRaisedInsideWriteIsNotReentered()
{
    // The singleton has not opened its VLC log yet; a file in place of the log
    // folder makes the open fail, and the warning about it is raised while the
    // writer holds its lock. The handler hands it back to the writer.
    const QString folder = QDir::cleanPath(OemManager::getLogDirectory());
    QVERIFY(QDir(folder).removeRecursively());
    {
        // The cleaned path has no trailing slash, so it can name a plain file. The block closes
        // that file before the writer runs.
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("not a folder");
    }

    forwardedMessages.clear();
    // Replaces the recorder as well, so the expected warning does not count as unexpected in
    // cleanup().
    const QtMessageHandler previous = qInstallMessageHandler(countingForwardingHandler);
    // The writes run on a thread of their own so that a deadlock shows as a wait that times out
    // after 30 seconds instead of hanging the test program.
    std::unique_ptr<QThread> writer(QThread::create([] {
        LogManager::writeDebug(QStringLiteral("first media-engine line"), LogManager::VLC);
        LogManager::writeError(QStringLiteral("second media-engine line"), LogManager::VLC);
    }));
    writer->start();
    const bool finished = writer->wait(30000);
    qInstallMessageHandler(previous);

    // The log folder is put back before the results are checked, as a failed check leaves the
    // function and later tests need the folder.
    QVERIFY(QFile::remove(folder));
    QVERIFY(QDir().mkpath(folder));
    // A thread stuck on a mutex can be neither cancelled nor waited for.
    if (!finished)
        qFatal("the writer deadlocked on a message raised inside its own write");

    // One warning for the file that could not be opened: it was not written
    // back into a log, and the failed file is not tried again.
    QCOMPARE(forwardedMessages.size(), 1);
    QVERIFY2(forwardedMessages.first().contains(QLatin1String("could not be opened")),
             qPrintable(forwardedMessages.first()));
    QVERIFY2(forwardedMessages.first().contains(QLatin1String("vlc_")), qPrintable(forwardedMessages.first()));
}

void TestLogManager::singletonWriters()
{
    // The singleton must not have written to these logs in an earlier test, because init() would
    // have deleted the files since.
    LogManager* manager = LogManager::logManager();
    // Called by name through the meta-object, as QML does. invokeMethod() returns false if no
    // invokable method has this name and these argument types.
    QVERIFY(QMetaObject::invokeMethod(manager, "writeInfoQml", Q_ARG(QString, QStringLiteral("info from QML"))));
    QVERIFY(QMetaObject::invokeMethod(manager, "writeDebugQml", Q_ARG(QString, QStringLiteral("debug from QML"))));
    QVERIFY(QMetaObject::invokeMethod(manager, "writeErrorQml", Q_ARG(QString, QStringLiteral("error from QML")),
                                      Q_ARG(LogManager::LogType, LogManager::FFmpeg)));
    QVERIFY(QMetaObject::invokeMethod(manager, "writeToLog", Q_ARG(QString, QStringLiteral("by level")),
                                      Q_ARG(LogManager::LogLevel, LogManager::Error),
                                      Q_ARG(LogManager::LogType, LogManager::Application)));

    const QtMessageHandler previous = qInstallMessageHandler(forwardingHandler);
    // qWarning() formats its text, so "%%" reaches the handler as a single percent sign. The log
    // must then keep "100% and %s" unchanged.
    qWarning("toolkit warning, 100%% and %%s");
    qWarning("warning ending in LF\n");
    qInstallMessageHandler(previous);

    QList<QByteArray> lines = linesOf(readLog(LogManager::Application));
    // Three direct calls and two forwarded warnings; the FFmpeg error goes to its own file.
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.at(0).mid(19), QByteArray(" Info - info from QML"));
    QCOMPARE(lines.at(1).mid(19), QByteArray(" Debug - debug from QML"));
    QCOMPARE(lines.at(2).mid(19), QByteArray(" Error - by level"));
    QCOMPARE(lines.at(3).mid(19), QByteArray(" Debug - toolkit warning, 100% and %s"));
    // The handler turned the final LF into LF CR LF. linesOf() removes only the CR LF, so the LF
    // remains.
    QCOMPARE(lines.at(4).mid(19), QByteArray(" Debug - warning ending in LF\n"));
    lines = linesOf(readLog(LogManager::FFmpeg));
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.at(0).mid(19), QByteArray(" Error - error from QML"));

    const QMetaEnum levels = QMetaEnum::fromType<LogManager::LogLevel>();
    // The key names are also the values stored in the settings, so renaming one would make
    // existing settings unknown. The loop fixes their numeric order from 0 to 3 too.
    QCOMPARE(levels.keyCount(), 4);
    for (int level = 0; level < 4; ++level)
        QCOMPARE(levels.valueToKey(level), QList<const char*>({"Off", "Error", "Info", "Debug"}).at(level));
    const QMetaEnum types = QMetaEnum::fromType<LogManager::LogType>();
    QCOMPARE(types.keyCount(), 3);
    QCOMPARE(QByteArray(types.valueToKey(LogManager::Application)), QByteArray("Application"));
    QCOMPARE(QByteArray(types.valueToKey(LogManager::VLC)), QByteArray("VLC"));
    QCOMPARE(QByteArray(types.valueToKey(LogManager::FFmpeg)), QByteArray("FFmpeg"));
}

void TestLogManager::threadsNeverInterleave()
{
    constexpr int threadCount = 8;
    constexpr int linesPerThread = 250;
    // Long lines make it more likely that two unsynchronised writes would mix within one line.
    const QString padding(300, QLatin1Char('x'));
    {
        LogManager manager;
        std::vector<std::unique_ptr<QThread>> writers;
        for (int t = 0; t < threadCount; ++t) {
            // The thread number is captured by value because t changes while the threads run. The
            // manager and the padding are captured by reference, so the threads have to end before
            // this block does.
            writers.emplace_back(QThread::create([&manager, &padding, t] {
                for (int n = 0; n < linesPerThread; ++n)
                    manager.writeToLog(QStringLiteral("thread %1 line %2 %3").arg(t).arg(n).arg(padding),
                                       LogManager::Debug, LogManager::Application);
            }));
            writers.back()->start();
        }
        for (const auto& writer : writers)
            QVERIFY(writer->wait(60000));
    }

    const QList<QByteArray> lines = linesOf(readLog(LogManager::Application));
    // 8 threads with 250 lines each make 2000; a lost or split line changes the count or fails the
    // pattern.
    QCOMPARE(lines.size(), threadCount * linesPerThread);
    const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d Debug - thread (\\d+) line (\\d+) x{300}$"));
    std::vector<int> next(threadCount, 0);
    for (const QByteArray& line : lines) {
        const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(line));
        QVERIFY2(match.hasMatch(), line.left(80).constData());
        const int thread = match.captured(1).toInt();
        QCOMPARE(match.captured(2).toInt(), next[size_t(thread)]);
        ++next[size_t(thread)];
    }
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestLogManager)
#include "tst_logmanager.moc"
