// Starts the real program with a private HOME and checks what a run leaves behind.
#include "PrivateHome.h"

#include <QtTest>

namespace {

const QString windowTitle = QStringLiteral("Quellar 5 - 5.0.0.348");

using Home = PrivateHome;

// A file that cannot be opened reads as empty, so a missing log shows up as a failed count rather
// than as an error of its own.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int countLines(const QByteArray& text)
{
    // Counts CR LF pairs; a line ended by a bare LF adds nothing.
    return text.count("\r\n");
}

} // namespace

class TestStartUp : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void firstRunAndCleanExit();
    void secondRunKeepsSettings();
    void unknownOptionEndsBeforeAnything();

private:
    // Starts the program, waits for its window, closes it as a user would and
    // checks the clean exit.
    void runAndClose(const Home& home);
};

void TestStartUp::init()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display (scripts/test runs the tests under xvfb-run)");
}

// A failed check returns from this helper alone. The calling test goes on with its next line,
// although the failure is already recorded.
void TestStartUp::runAndClose(const Home& home)
{
    QProcess program;
    program.setProcessEnvironment(home.environment());
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(QUELLAR_BINARY), QStringList());
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));

    QProcess closer;
    closer.start(QStringLiteral(XCLOSE_BINARY), {windowTitle, QStringLiteral("60000")});
    QVERIFY(closer.waitForFinished(70000));
    QCOMPARE(closer.exitCode(), 0);

    QVERIFY(program.waitForFinished(30000));
    // The exit status comes first because the exit code has no meaning after a crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

void TestStartUp::firstRunAndCleanExit()
{
    Home home;
    runAndClose(home);

    // Default levels: the application log holds the start line and, since a first run
    // has no storage-server cipher settings, the one error naming the missing setting.
    const QByteArray log = readFile(home.logPath());
    // Splitting at LF leaves the CR on each piece: two log lines give two pieces ending in CR and
    // an empty third one. That is why the first check ends in \r.
    QCOMPARE(countLines(log), 2);
    const QList<QByteArray> lines = log.split('\n');
    QVERIFY2(lines.at(0).endsWith(" Info - Application started. Version: 5.0.0.348\r"), log.constData());
    QVERIFY2(lines.at(1).contains("Not connecting to the storage server") && lines.at(1).contains("tevCipherKey"),
             log.constData());
    const QStringList logs = QDir(home.appDataPath() + QStringLiteral("/logs")).entryList(QDir::Files);
    QCOMPARE(logs.size(), 1);

    QSettings settings(home.settingsPath(), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("tevAddress")).toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(settings.value(QStringLiteral("tevPort")).toInt(), 4525);
    // Compared as text, because toBool() would also give false for a key that was never written.
    QCOMPARE(settings.value(QStringLiteral("speedInKph")).toString(), QStringLiteral("false"));
    QCOMPARE(settings.value(QStringLiteral("enableGpuExport")).toString(), QStringLiteral("true"));
    QVERIFY(settings.value(QStringLiteral("importLocation")).toString().endsWith(QStringLiteral("/Quellar 5")));
    QCOMPARE(settings.value(QStringLiteral("Logging/systemLevel")).toString(), QStringLiteral("Info"));
    QCOMPARE(settings.value(QStringLiteral("Logging/vlcLevel")).toString(), QStringLiteral("Off"));
    QCOMPARE(settings.value(QStringLiteral("Logging/ffmpegLevel")).toString(), QStringLiteral("Off"));
    // These keys must be absent, not merely empty: a first run does not write them.
    QVERIFY(!settings.contains(QStringLiteral("tevShareKey")));
    QVERIFY(!settings.contains(QStringLiteral("updateChannel")));
    QVERIFY(!settings.contains(QStringLiteral("lastFolderPath")));
}

void TestStartUp::secondRunKeepsSettings()
{
    Home home;
    runAndClose(home);
    {
        // The inner scope matters: the destructor of QSettings writes the changes to the file
        // before the second run reads it.
        QSettings settings(home.settingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("tevAddress"), QStringLiteral("fleet.example.org"));
        settings.setValue(QStringLiteral("Logging/systemLevel"), QStringLiteral("Debug"));
        // A removed key has to come back with its default, while the changed address below must
        // survive.
        settings.remove(QStringLiteral("enableGpuExport"));
    }
    runAndClose(home);

    QSettings settings(home.settingsPath(), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("tevAddress")).toString(), QStringLiteral("fleet.example.org"));
    QCOMPARE(settings.value(QStringLiteral("enableGpuExport")).toString(), QStringLiteral("true"));
    const QByteArray log = readFile(home.logPath());
    // Counts the start lines instead of all lines, since the Debug level may add others. Two
    // matches also show that the second run appended to the log.
    QCOMPARE(log.count("Info - Application started. Version: 5.0.0.348\r\n"), 2);
}

void TestStartUp::unknownOptionEndsBeforeAnything()
{
    Home home;
    QProcess program;
    program.setProcessEnvironment(home.environment());
    // Standard error stays in its own channel here, unlike in runAndClose(), so that the message
    // can be read back below.
    program.start(QStringLiteral(QUELLAR_BINARY), {QStringLiteral("--bogus")});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY(program.exitCode() != 0);
    QVERIFY2(program.readAllStandardError().contains("bogus"), "the toolkit names the unknown option");
    // Neither file may exist, so the option has to be refused before settings or log are created.
    QVERIFY(!QFile::exists(home.settingsPath()));
    QVERIFY(!QFile::exists(home.logPath()));
}

QTEST_GUILESS_MAIN(TestStartUp)
#include "tst_startup.moc"
