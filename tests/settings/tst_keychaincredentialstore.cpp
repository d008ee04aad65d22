/*
 * Exercises the keychain store directly, from several threads and through SettingsManager, then
 * without a reachable service and without a session bus. The variable QUELLAR_SECRET_SERVICE
 * steers the program: when it is empty, main() replaces the process with the wrapper script;
 * "absent" and "nobus" mark the children that the last two tests start from this same program; a
 * value beginning with "unavailable" skips everything. The tests share one entry name, the default
 * store and the list of reported errors, so those that write to the live keyring remove their
 * entry again, and the error checks empty the list.
 */
#include "KeychainCredentialStore.h"
#include "Settings.h"
#include "SettingsManager.h"
#include "TestSupport.h"

#include <QDBusConnection>
#include <QProcess>
#include <QTemporaryDir>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

#include <memory>
#include <thread>
#include <signal.h>
#include <unistd.h>
#include <vector>

// Runs against a real Secret Service. The program starts itself again through
// run-with-secret-service.sh, which gives it a D-Bus session and a keyring of
// its own, so that it never touches the user's keyring.
class TestKeychainCredentialStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void writeReadRemove();
    void entryIsInSecretService();
    void worksFromWorkerThreads();
    void settingsUseKeychain();
    void noSecretServiceMeansFailureWithoutClearText();
    void noSessionBusStartsNone();

private:
    // Sets found in every case; the returned text only means something when found is true.
    QString lookUpWithSecretTool(const QString& service, const QString& key, bool* found);
    QStringList takeErrors();

    // Guards m_errors, so that an error may be reported from a thread other than the one that
    // takes it.
    QMutex m_errorLock;
    QStringList m_errors;
};

namespace {

// Keeps the entries of the store tests apart from those of the service "Quellar", which
// initTestCase() clears separately.
const QString testService = QStringLiteral("QuellarTest");

bool childWithoutSecretService()
{
    return qgetenv("QUELLAR_SECRET_SERVICE") == "absent";
}

// True in the child of noSessionBusStartsNone(), which is started with that one test function as
// its argument.
bool childWithoutSessionBus()
{
    return qgetenv("QUELLAR_SECRET_SERVICE") == "nobus";
}

/// Processes other than this one whose environment holds the marker.
QList<qint64> processesMarked(const QByteArray& marker)
{
    // A process inherits its parent's environment unless it is given another, so the marker also
    // finds grandchildren that have outlived the process that started them.
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        // Only the folders in /proc with a number as name are processes.
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid == QCoreApplication::applicationPid())
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        // Processes of other users cannot be opened, and some end during the scan; both are passed
        // over.
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().contains(marker))
            found.append(pid);
    }
    return found;
}

} // namespace

void TestKeychainCredentialStore::initTestCase()
{
    const QByteArray state = qgetenv("QUELLAR_SECRET_SERVICE");
    // The value doubles as the skip message. QSKIP in initTestCase() skips all test functions, not
    // just this one.
    if (state.startsWith("unavailable"))
        QSKIP(state.constData());
    QUELLAR_PREPARE_APPLICATION();
    TestSupport::installMessageRecorder();
    // The reporter captures this object, which lives in main() until qExec() has returned.
    SettingsManager::setErrorReporter([this](const QString& message) {
        QMutexLocker locker(&m_errorLock);
        m_errors.append(message);
    });
    // The children have no keyring to clear.
    if (childWithoutSecretService() || childWithoutSessionBus())
        return;

    // The keyring of the private home may hold entries of an earlier run.
    KeychainCredentialStore store(testService);
    // The result is ignored because the entry is normally absent.
    store.remove(QStringLiteral("entry"));
    KeychainCredentialStore(QStringLiteral("Quellar")).remove(QStringLiteral("tevShareKey"));
}

void TestKeychainCredentialStore::cleanup()
{
    // QtTest calls cleanup() after each test function, so an unexpected message fails the run next
    // to the test that raised it.
    QUELLAR_VERIFY_NO_UNEXPECTED_MESSAGES();
}

QString TestKeychainCredentialStore::lookUpWithSecretTool(const QString& service, const QString& key, bool* found)
{
    QProcess tool;
    // The attributes "server" and "user" must be the ones the store files its entries under,
    // otherwise the lookup finds nothing. waitForFinished() also returns false when the tool
    // cannot be started, and the exit code is read only after it has finished.
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"), service,
                                                QStringLiteral("user"), key});
    *found = tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    return QString::fromUtf8(tool.readAllStandardOutput());
}

QStringList TestKeychainCredentialStore::takeErrors()
{
    QMutexLocker locker(&m_errorLock);
    QStringList taken;
    // Swapping under the lock hands the list over and leaves it empty, so the next call sees only
    // later errors.
    taken.swap(m_errors);
    return taken;
}

void TestKeychainCredentialStore::writeReadRemove()
{
    if (childWithoutSecretService())
        QSKIP("run by the parent test");
    KeychainCredentialStore store(testService);
    const QString key = QStringLiteral("entry");
    // The letters and the sign outside ASCII show that the text encoding survives both directions.
    const QString secret = QStringLiteral("s3cret ünïcode ✓");

    // An absent entry is NotFound, which callers can tell from Failed.
    QCOMPARE(store.read(key).status, CredentialStore::Status::NotFound);
    CredentialStore::Result result = store.write(key, secret);
    QVERIFY2(result.status == CredentialStore::Status::Ok, qPrintable(result.error));

    // Read through a second store object, so the value cannot come from a member of the one that
    // wrote it.
    result = KeychainCredentialStore(testService).read(key);
    QVERIFY2(result.status == CredentialStore::Status::Ok, qPrintable(result.error));
    QCOMPARE(result.secret, secret);
    // The same key under another service name must not match: the service is part of an entry's
    // identity.
    QCOMPARE(KeychainCredentialStore(QStringLiteral("OtherService")).read(key).status,
             CredentialStore::Status::NotFound);

    // Writing an existing key replaces its value.
    QVERIFY(store.write(key, QStringLiteral("replaced")).status == CredentialStore::Status::Ok);
    QCOMPARE(store.read(key).secret, QStringLiteral("replaced"));

    result = store.remove(key);
    QVERIFY2(result.status == CredentialStore::Status::Ok, qPrintable(result.error));
    QCOMPARE(store.read(key).status, CredentialStore::Status::NotFound);
    // The entry is already gone, so Ok and NotFound are both acceptable; only Failed is not.
    QVERIFY(store.remove(key).status != CredentialStore::Status::Failed);
}

void TestKeychainCredentialStore::entryIsInSecretService()
{
    if (childWithoutSecretService())
        QSKIP("run by the parent test");
    if (QStandardPaths::findExecutable(QStringLiteral("secret-tool")).isEmpty())
        QSKIP("secret-tool is not installed (package libsecret-tools)");

    KeychainCredentialStore store(testService);
    QVERIFY(store.write(QStringLiteral("entry"), QStringLiteral("seen-by-secret-tool")).status
            == CredentialStore::Status::Ok);
    bool found = false;
    QCOMPARE(lookUpWithSecretTool(testService, QStringLiteral("entry"), &found),
             QStringLiteral("seen-by-secret-tool"));
    QVERIFY(found);
    QVERIFY(store.remove(QStringLiteral("entry")).status == CredentialStore::Status::Ok);
    // Only found matters here; the text is dropped.
    lookUpWithSecretTool(testService, QStringLiteral("entry"), &found);
    QVERIFY(!found);
}

void TestKeychainCredentialStore::worksFromWorkerThreads()
{
    if (childWithoutSecretService())
        QSKIP("run by the parent test");
    KeychainCredentialStore store(testService);
    QVERIFY(store.write(QStringLiteral("entry"), QStringLiteral("from-main")).status == CredentialStore::Status::Ok);

    // One worker after the other: the first ends before the second starts, so a
    // job machinery tied to the first worker's thread would stall the second.
    for (int round = 0; round < 2; ++round) {
        CredentialStore::Result result;
        // The lambda writes to a local variable by reference. wait() must return before result is
        // read, as it orders the worker's write before the checks.
        std::unique_ptr<QThread> worker(QThread::create([&] { result = store.read(QStringLiteral("entry")); }));
        worker->start();
        QVERIFY(worker->wait(60000));
        QVERIFY2(result.status == CredentialStore::Status::Ok, qPrintable(result.error));
        QCOMPARE(result.secret, QStringLiteral("from-main"));
    }

    // Several threads at once, one of them not started by Qt, and the main thread.
    std::vector<CredentialStore::Result> results(4);
    std::vector<std::unique_ptr<QThread>> workers;
    for (int i = 0; i < 3; ++i) {
        // i is captured by value because the loop changes it while the workers run.
        workers.emplace_back(QThread::create([&results, &store, i] {
            results[size_t(i)] = store.write(QStringLiteral("entry"), QStringLiteral("from-worker"));
        }));
        workers.back()->start();
    }
    // This read and the one on the main thread race with the writers and may see "from-main" or
    // "from-worker", so only their status is checked.
    std::thread plain([&] { results[3] = store.read(QStringLiteral("entry")); });
    const CredentialStore::Result mainResult = store.read(QStringLiteral("entry"));
    for (const auto& worker : workers)
        QVERIFY(worker->wait(60000));
    plain.join();
    for (const CredentialStore::Result& result : results)
        QVERIFY2(result.status == CredentialStore::Status::Ok, qPrintable(result.error));
    QVERIFY(mainResult.status == CredentialStore::Status::Ok);
    // The three writers store the same text, so the final value is known whichever comes last.
    QCOMPARE(store.read(QStringLiteral("entry")).secret, QStringLiteral("from-worker"));
    QVERIFY(store.remove(QStringLiteral("entry")).status == CredentialStore::Status::Ok);
}

void TestKeychainCredentialStore::settingsUseKeychain()
{
    if (childWithoutSecretService())
        QSKIP("run by the parent test");
    // Set before the SettingsManager is created, whose construction already uses the store.
    CredentialStore::setDefaultStore(std::make_shared<KeychainCredentialStore>());
    {
        // The inner scope destroys this QSettings, with its value written out, before the manager
        // opens the same file.
        QSettings file(TestSupport::settingsFilePath(), QSettings::IniFormat);
        file.setValue(QStringLiteral("tevShareKey"), QStringLiteral("legacy-in-file"));
        file.sync();
    }

    SettingsManager manager;
    // Creating the manager moves the key out of the file. The search is for the key's name, so an
    // entry left behind with an empty value would fail too.
    QVERIFY(!TestSupport::readFile(TestSupport::settingsFilePath()).contains("tevShareKey"));
    QCOMPARE(KeychainCredentialStore().read(QStringLiteral("tevShareKey")).secret,
             QStringLiteral("legacy-in-file"));

    // A worker's read is served from memory after the first read.
    QString fromWorker;
    std::unique_ptr<QThread> worker(QThread::create([&] { fromWorker = manager.getTevShareKey(); }));
    worker->start();
    QVERIFY(worker->wait(60000));
    QCOMPARE(fromWorker, QStringLiteral("legacy-in-file"));

    // Saving through the settings object reaches the keychain and, as checked below, not the file.
    manager.persistantSettings()->setValue(QStringLiteral("tevShareKey"), QStringLiteral("saved-by-user"));
    QCOMPARE(KeychainCredentialStore().read(QStringLiteral("tevShareKey")).secret, QStringLiteral("saved-by-user"));
    // A fresh store object takes the place of the old one; the manager must still return the saved
    // key.
    CredentialStore::setDefaultStore(std::make_shared<KeychainCredentialStore>());
    QCOMPARE(manager.getTevShareKey(), QStringLiteral("saved-by-user"));
    QVERIFY(!TestSupport::readFile(TestSupport::settingsFilePath()).contains("saved-by-user"));
    QVERIFY(takeErrors().isEmpty());

    // An empty key removes the entry instead of storing an empty secret.
    manager.persistantSettings()->setValue(QStringLiteral("tevShareKey"), QString());
    QCOMPARE(KeychainCredentialStore().read(QStringLiteral("tevShareKey")).status,
             CredentialStore::Status::NotFound);
}

void TestKeychainCredentialStore::noSecretServiceMeansFailureWithoutClearText()
{
    if (!childWithoutSecretService()) {
        // A session bus that cannot be reached is set before QtDBus starts, so
        // the check runs in a program of its own.
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A non-empty value also keeps main() in the child from going through the wrapper again.
        environment.insert(QStringLiteral("QUELLAR_SECRET_SERVICE"), QStringLiteral("absent"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + QDir::homePath() + QStringLiteral("/no-such-bus"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        // Naming the test function limits the child to it, besides initTestCase() and cleanup().
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("noSecretServiceMeansFailureWithoutClearText")});
        QVERIFY(child.waitForFinished(90000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        // qExec() returns the number of failed tests, so 0 means that the checks below passed in
        // the child.
        QCOMPARE(child.exitCode(), 0);
        // The parent ends here; what follows runs only in the child.
        return;
    }

    KeychainCredentialStore store(testService);
    const CredentialStore::Result written = store.write(QStringLiteral("entry"), QStringLiteral("must-not-leak"));
    QCOMPARE(written.status, CredentialStore::Status::Failed);
    QVERIFY(!written.error.isEmpty());
    // A bus address that leads nowhere makes a read fail, whereas having no bus at all gives
    // NotFound, as noSessionBusStartsNone() checks.
    QCOMPARE(store.read(QStringLiteral("entry")).status, CredentialStore::Status::Failed);

    CredentialStore::setDefaultStore(std::make_shared<KeychainCredentialStore>());
    SettingsManager manager;
    manager.persistantSettings()->setValue(QStringLiteral("tevShareKey"), QStringLiteral("must-not-leak"));
    // Covers all that was reported since the child started, creation of the manager included: only
    // the failed save counts.
    QCOMPARE(takeErrors().size(), 1);
    // The key stays usable from memory although it could not be stored.
    QCOMPARE(manager.getTevShareKey(), QStringLiteral("must-not-leak"));

    // No clear-text copy anywhere below the private home.
    QDirIterator files(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QVERIFY2(!TestSupport::readFile(path).contains("must-not-leak"), qPrintable(path));
    }
}

void TestKeychainCredentialStore::noSessionBusStartsNone()
{
    if (!childWithoutSessionBus()) {
        // No session bus at all: neither an address nor a bus in the runtime folder.
        // Whatever the child leaves running carries the marker in its environment.
        const QByteArray marker = "QUELLAR_BUS_MARK=" + QByteArray::number(QCoreApplication::applicationPid());
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("QUELLAR_SECRET_SERVICE"), QStringLiteral("nobus"));
        const QList<QByteArray> parts = marker.split('=');
        environment.insert(QString::fromLatin1(parts[0]), QString::fromLatin1(parts[1]));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("noSessionBusStartsNone")});
        QVERIFY(child.waitForFinished(90000));
        // Searched only after the child has ended, so a match is a process that outlived it.
        const QList<qint64> left = processesMarked(marker);
        QStringList names;
        for (qint64 pid : left) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            // The arguments in cmdline are separated by null characters, which become blanks for
            // the message. The name is read before the signal, as it is gone once the process
            // ends.
            names << (cmdline.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(cmdline.readAll()).replace(QChar(0), QChar(' ')) : QString());
            // Started by this test's child: not left to the machine.
            ::kill(pid_t(pid), SIGTERM);
        }
        // Checked after the loop, so that all processes found have been signalled even when the
        // test fails here.
        QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("left running: ") + names.join(QStringLiteral("; "))));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        return;
    }

    // What start-up does; then the session bus fails at once, as Qt's accessibility
    // bridge asks for it at the first window.
    KeychainCredentialStore::preventBusAutolaunch();
    QVERIFY(!KeychainCredentialStore::sessionBusReachable());
    QCOMPARE(qgetenv("DBUS_SESSION_BUS_ADDRESS"), QByteArray("disabled:"));
    QVERIFY(!QDBusConnection::sessionBus().isConnected());

    // Nothing is stored, nothing can be: entries read as absent, a write fails at once.
    KeychainCredentialStore store(testService);
    QCOMPARE(store.read(QStringLiteral("entry")).status, CredentialStore::Status::NotFound);
    QCOMPARE(store.remove(QStringLiteral("entry")).status, CredentialStore::Status::NotFound);
    const CredentialStore::Result written = store.write(QStringLiteral("entry"), QStringLiteral("x"));
    QCOMPARE(written.status, CredentialStore::Status::Failed);
    QCOMPARE(written.error, QStringLiteral("no keychain service available (no D-Bus session bus)"));
    // The share key reads as empty without an error at start-up; saving one is reported.
    CredentialStore::setDefaultStore(std::make_shared<KeychainCredentialStore>());
    SettingsManager manager;
    QCOMPARE(manager.getTevShareKey(), QString());
    QVERIFY(takeErrors().isEmpty());
    manager.persistantSettings()->setValue(QStringLiteral("tevShareKey"), QStringLiteral("kept for this run"));
    // Exactly one error, from the save; the read at start-up added none.
    QCOMPARE(takeErrors().size(), 1);
    QCOMPARE(manager.getTevShareKey(), QStringLiteral("kept for this run"));
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QUELLAR_SECRET_SERVICE")) {
        char program[4096];
        // Gives the full path of the running program, whatever argv[0] holds. readlink() adds no
        // terminator, so one byte is kept free for the one set below.
        const ssize_t length = readlink("/proc/self/exe", program, sizeof(program) - 1);
        if (length <= 0) {
            std::perror("readlink /proc/self/exe");
            return 1;
        }
        program[length] = '\0';
        // A call such as "prog -v2" becomes sh, the wrapper, the full program path, -v2 and the
        // closing null pointer that execv() needs.
        std::vector<char*> arguments;
        arguments.push_back(const_cast<char*>("sh"));
        arguments.push_back(const_cast<char*>(QUELLAR_SECRET_SERVICE_WRAPPER));
        arguments.push_back(program);
        for (int i = 1; i < argc; ++i)
            arguments.push_back(argv[i]);
        arguments.push_back(nullptr);
        // On success execv() does not return, so the lines after it run only when the shell could
        // not be started.
        execv("/bin/sh", arguments.data());
        std::perror("execv /bin/sh");
        return 1;
    }

    // Reached only with the variable set, thus after the wrapper or in a child. No
    // QCoreApplication exists before the process is replaced.
    QCoreApplication application(argc, argv);
    TestKeychainCredentialStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keychaincredentialstore.moc"
