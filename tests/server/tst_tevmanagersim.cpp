// The connection against the real test server (tools/tevsim) run as a process on a
// free loopback port, with its fault switches.

#include "ComboBoxObject.h"
#include "CredentialStore.h"
#include "MemoryCredentialStore.h"
#include "NvrPlaybackFile.h"
#include "QtMessageGuard.h"
#include "SDSearchFilter.h"
#include "Settings.h"
#include "TevManager.h"
#include "TevReportFilter.h"
#include "TevReportResult.h"
#include "TevStatus.h"

#include <QDir>
#include <QProcess>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

// The server gets these on its command line and the manager through its settings; both sides must
// hold the same cipher key, vector and identity to understand each other. The share key reaches
// the server in a file.
const QString cipherKey = QStringLiteral("8899aabbccddeeff0011223344556677");
const QString cipherIv = QStringLiteral("00ff11ee22dd33cc44bb55aa66997788");
const QString serverId = QStringLiteral("simx");
const QString shareKey = QStringLiteral("sim-share-key");

// One running test server with its port and upload folder. Tests declare it before their manager,
// so the manager and its link are destroyed first and the process is ended last.
struct Sim {
    std::unique_ptr<QProcess> process;
    quint16 port = 0;
    QString uploadFolder;
    ~Sim()
    {
        // The process is null until startSim sets it. Waiting after kill() makes sure that no
        // server outlives its test and that QProcess is not destroyed while running.
        if (process && process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(20000);
        }
    }
};

// Turns recordings into their file names and choices into their names, in list order. Objects of
// other types and null entries are skipped.
QStringList names(const QList<QObject*>& list)
{
    QStringList result;
    for (QObject* object : list) {
        if (auto* file = qobject_cast<NvrPlaybackFile*>(object))
            result << file->FileName();
        else if (auto* choice = qobject_cast<ComboBoxObject*>(object))
            result << choice->name();
    }
    return result;
}

// Runs an upload call off the main thread. The wait runs the event loop, because the manager lives
// on the main thread and could not receive the answer if that were blocked. Results come back
// through variables the call captured by reference.
template<typename Call>
void runOnWorker(Call call)
{
    QThread* worker = QThread::create(call);
    worker->start();
    QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 60000);
    worker->wait();
    delete worker;
}

} // namespace

class TestTevManagerSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void connectionStates_data();
    void connectionStates();
    void daysAndRecordings_data();
    void daysAndRecordings();
    void malformedServerFramesCloseTheLink_data();
    void malformedServerFramesCloseTheLink();
    void otherRequests();
    void uploads();
    void uploadCallsFailOnSlowOrMissingAnswers_data();
    void uploadCallsFailOnSlowOrMissingAnswers();
    void serverClosingMidCall();

private:
    void startSim(Sim* sim, const QStringList& faults = QStringList());
    std::unique_ptr<TevManager> connectedManager(const Sim& sim);

    // Holds the recordings, the key file, the settings file and the upload folders. It is declared
    // ahead of m_settings, so the folder is removed after the settings object is gone.
    QTemporaryDir m_dir;
    QString m_recordings;
    // Recordings in the served folder, in the order they were generated: 0 and 1 start on 6 May, 2
    // on 7 May.
    QStringList m_names;
    QString m_uploadSource;
    std::unique_ptr<Settings> m_settings;
};

// Generates short recordings with an external program, then writes the key file and the settings
// that the tests share. A failed step ends the set-up, and QtTest then runs none of the tests.
void TestTevManagerSim::initTestCase()
{
    CredentialStore::setDefaultStore(std::make_shared<MemoryCredentialStore>());
    QtMessageGuard::install();
    QVERIFY(m_dir.isValid());
    m_recordings = m_dir.filePath(QStringLiteral("recordings"));
    QVERIFY(QDir().mkpath(m_recordings));
    const QList<QStringList> recordings{
        {"--vehicle", "BUS-1", "--start", "2024-05-06T10:00:00"},
        {"--vehicle", "BUS-2", "--start", "2024-05-06T11:00:00"},
        {"--vehicle", "BUS-1", "--start", "2024-05-07T09:00:00"},
        {"--vehicle", "BUS-9", "--start", "2024-05-08T08:00:00", "UPLOAD"},
    };
    // The options are copied for each round, since the UPLOAD mark is only meant for this loop and
    // is taken off before the generator sees it.
    for (QStringList options : recordings) {
        const bool upload = options.last() == QLatin1String("UPLOAD");
        if (upload)
            options.removeLast();
        const QString folder = upload ? m_dir.filePath(QStringLiteral("elsewhere")) : m_recordings;
        QVERIFY(QDir().mkpath(folder));
        QProcess nvrgen;
        nvrgen.start(QStringLiteral(NVRGEN_BINARY),
                     QStringList{"--duration", "1", "--size", "160x96"} + options + QStringList{folder});
        QVERIFY(nvrgen.waitForFinished(120000));
        QCOMPARE(nvrgen.exitCode(), 0);
        const QString path = QString::fromUtf8(nvrgen.readAllStandardOutput()).trimmed();
        QVERIFY(QFileInfo::exists(path));
        if (upload)
            m_uploadSource = path;
        else
            m_names << QFileInfo(path).fileName();
    }
    // The key is written with a line break at its end, which the server must not count: the valid
    // row connects with the key alone.
    QFile key(m_dir.filePath(QStringLiteral("share.key")));
    QVERIFY(key.open(QIODevice::WriteOnly));
    key.write(shareKey.toUtf8() + '\n');
    key.close();

    m_settings.reset(new Settings(m_dir.filePath(QStringLiteral("setings.ini")), QSettings::IniFormat));
    m_settings->setValue(QStringLiteral("tevCipherKey"), cipherKey);
    m_settings->setValue(QStringLiteral("tevCipherIv"), cipherIv);
    m_settings->setValue(QStringLiteral("tevServerId"), serverId);
}

void TestTevManagerSim::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTMESSAGEGUARD_VERIFY_NONE();
}

// Starts the server and waits until it reports its port. It fills the Sim it is given and returns
// nothing, because the QVERIFY macros leave a function with a plain return.
void TestTevManagerSim::startSim(Sim* sim, const QStringList& faults)
{
    // The counter gives each start its own upload folder, so files from an earlier test cannot be
    // taken for new ones.
    static int run = 0;
    ++run;
    sim->uploadFolder = m_dir.filePath(QStringLiteral("uploads-%1").arg(run));
    QStringList arguments{"--folder", m_recordings, "--key", cipherKey, "--iv", cipherIv, "--id", serverId,
                          "--share-key-file", m_dir.filePath(QStringLiteral("share.key")), "--upload-folder",
                          sim->uploadFolder};
    for (const QString& fault : faults)
        arguments << QStringLiteral("--fault") << fault;
    sim->process.reset(new QProcess);
    // Error output goes on to the console of the test, while standard output stays readable for
    // the port line.
    sim->process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim->process->start(QStringLiteral(TEVSIM_BINARY), arguments);
    QVERIFY(sim->process->waitForStarted(20000));
    QByteArray out;
    const QByteArray prefix = "tevsim listening on 127.0.0.1:";
    // The line can arrive in pieces, so each try adds what has come in until a line break shows
    // up.
    QTRY_VERIFY_WITH_TIMEOUT((out += sim->process->readAllStandardOutput()).contains('\n'), 60000);
    QVERIFY2(out.startsWith(prefix), out.constData());
    // What follows the prefix is the port: 45123 and a line break become the number 45123. Text
    // that is no number gives 0, which the next check refuses.
    sim->port = quint16(out.mid(prefix.size()).trimmed().toUInt());
    QVERIFY(sim->port != 0);
}

// Gives null when the attempt cannot start or is not settled after 30 seconds. A refused link also
// counts as settled and returns a manager, so callers check getIsConnected as well as the pointer.
std::unique_ptr<TevManager> TestTevManagerSim::connectedManager(const Sim& sim)
{
    std::unique_ptr<TevManager> manager(new TevManager);
    manager->setSettings(m_settings.get());
    if (!manager->connectTev(QStringLiteral("127.0.0.1"), sim.port, shareKey))
        return nullptr;
    const bool settled = QTest::qWaitFor([&]() { return manager->getLinkState() == TevManager::Connected
                                                      || manager->getLinkState() == TevManager::Idle; }, 30000);
    // The manager must be moved explicitly here, as a local inside a conditional expression would
    // be copied, which unique_ptr forbids.
    return settled ? std::move(manager) : nullptr;
}

void TestTevManagerSim::connectionStates_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("connected");
    QTest::newRow("valid hello") << QString() << shareKey << true;
    QTest::newRow("wrong share key") << QString() << QStringLiteral("not-it") << false;
    QTest::newRow("wrong identity") << QStringLiteral("wrong-id") << shareKey << false;
    QTest::newRow("auth false") << QStringLiteral("auth-false") << shareKey << false;
    QTest::newRow("silent peer") << QStringLiteral("silent") << shareKey << false;
}

void TestTevManagerSim::connectionStates()
{
    QFETCH(QString, fault);
    QFETCH(QString, key);
    QFETCH(bool, connected);
    Sim sim;
    startSim(&sim, fault.isEmpty() ? QStringList() : QStringList{fault});
    TevManager manager;
    manager.setSettings(m_settings.get());
    QSignalSpy changed(&manager, &TevManager::isConnectedChanged);
    QSignalSpy tevConnected(&manager, &TevManager::tevConnected);
    QVERIFY(manager.connectTev(QStringLiteral("127.0.0.1"), sim.port, key));
    QTRY_VERIFY_WITH_TIMEOUT(changed.count() >= 1, 30000);
    QCOMPARE(manager.getIsConnected(), connected);
    QCOMPARE(tevConnected.count(), connected ? 1 : 0);
    QCOMPARE(manager.getLinkState(), connected ? TevManager::Connected : TevManager::Idle);
}

// The faults change how the server's bytes are cut up, joined or mixed with unknown messages. The
// expected results are the same in each row, since TCP gives no promise about where a read ends.
void TestTevManagerSim::daysAndRecordings_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("plain") << QString();
    QTest::newRow("byte by byte") << QStringLiteral("byte-by-byte");
    QTest::newRow("coalesced replies") << QStringLiteral("coalesce");
    QTest::newRow("unknown names between replies") << QStringLiteral("unknown-name");
}

void TestTevManagerSim::daysAndRecordings()
{
    QFETCH(QString, fault);
    Sim sim;
    startSim(&sim, fault.isEmpty() ? QStringList() : QStringList{fault});
    std::unique_ptr<TevManager> manager = connectedManager(sim);
    QVERIFY(manager && manager->getIsConnected());

    QSignalSpy days(manager.get(), &TevManager::recordDaysReceived);
    manager->getRecordDays();
    QTRY_COMPARE_WITH_TIMEOUT(days.count(), 1, 30000);
    QStringList dayTexts;
    for (const QVariant& day : days.at(0).at(0).toList())
        dayTexts << day.toDateTime().date().toString(Qt::ISODate);
    // The two recordings of 6 May make one day. The upload source of 8 May is missing because it
    // lies outside the served folder.
    QCOMPARE(dayTexts, (QStringList{"2024-05-06", "2024-05-07"}));

    QSignalSpy lists(manager.get(), &TevManager::fileListReceived);
    QSignalSpy progress(manager.get(), &TevManager::fileListProgressReceived);
    // Noon stands for the whole day: the recordings of 10:00 and 11:00 are both expected, the one
    // of 7 May is not.
    manager->getFileList(QDateTime(QDate(2024, 5, 6), QTime(12, 0), Qt::LocalTime));
    // First comes an empty list, then the filled one; progress is reported once for each of the
    // two recordings.
    QTRY_COMPARE_WITH_TIMEOUT(lists.count(), 2, 30000);
    const QList<QObject*> list = lists.at(1).at(0).value<QList<QObject*>>();
    QStringList got = names(list);
    got.sort();
    QCOMPARE(got, (QStringList{m_names.at(0), m_names.at(1)}));
    QCOMPARE(progress.count(), 2);
    auto* first = qobject_cast<NvrPlaybackFile*>(list.at(0));
    QCOMPARE(first->getFileSource(), NvrPlaybackFile::TEV);
    QVERIFY(first->FilePath().contains(first->FileName()));
    QVERIFY(first->getFileSize() > 0);
    QVERIFY(manager->getIsConnected());
}

void TestTevManagerSim::malformedServerFramesCloseTheLink_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("oversize frame") << QStringLiteral("oversize");
    QTest::newRow("bad padding") << QStringLiteral("malformed");
}

void TestTevManagerSim::malformedServerFramesCloseTheLink()
{
    QFETCH(QString, fault);
    Sim sim;
    startSim(&sim, {fault});
    TevManager manager;
    manager.setSettings(m_settings.get());
    QSignalSpy tevConnected(&manager, &TevManager::tevConnected);
    QList<TevManager::LinkState> states;
    connect(&manager, &TevManager::linkStateChanged, this, [&]() { states << manager.getLinkState(); });
    QVERIFY(manager.connectTev(QStringLiteral("127.0.0.1"), sim.port, shareKey));
    // The manager is Idle before the attempt too, so two recorded changes are required before Idle
    // counts as the end.
    QTRY_VERIFY_WITH_TIMEOUT(states.size() >= 2 && manager.getLinkState() == TevManager::Idle, 30000);
    QVERIFY(!manager.getIsConnected());
    // Greeting shows that the connection was made and then closed, not refused at the port.
    QVERIFY(states.contains(TevManager::Greeting));
}

void TestTevManagerSim::otherRequests()
{
    Sim sim;
    startSim(&sim);
    std::unique_ptr<TevManager> manager = connectedManager(sim);
    QVERIFY(manager && manager->getIsConnected());

    QSignalSpy vehicles(manager.get(), &TevManager::dvrNamesReceived);
    QSignalSpy drivers(manager.get(), &TevManager::driverNamesReceived);
    QSignalSpy classes(manager.get(), &TevManager::classificationsReceived);
    QSignalSpy statuses(manager.get(), &TevManager::statusListReceived);
    QSignalSpy reports(manager.get(), &TevManager::reportReceived);
    QSignalSpy scheduled(manager.get(), &TevManager::downloadScheduledReceived);
    QSignalSpy downloads(manager.get(), &TevManager::sdListReceived);
    QSignalSpy removed(manager.get(), &TevManager::downloadsRemovedReceived);
    // Six requests go out back to back without waiting, so their answers have to be matched to the
    // right signals.
    manager->getDvrNames();
    manager->getDriverNames();
    manager->getClassifications();
    manager->getStatusList();
    TevReportFilter report;
    manager->generateReport(&report);
    manager->addScheduledDownload(QStringLiteral("BUS-1"), QDateTime(QDate(2024, 5, 6), QTime(9, 0)),
                                  QDateTime(QDate(2024, 5, 6), QTime(10, 0)));
    QTRY_VERIFY_WITH_TIMEOUT(vehicles.count() == 1 && drivers.count() == 1 && classes.count() == 1
                                 && statuses.count() == 1 && reports.count() == 1 && scheduled.count() == 1,
                             30000);
    const QList<QObject*> vehicleList = vehicles.at(0).at(0).value<QList<QObject*>>();
    // BUS-1 has two recordings but is listed once, and a choice's value is its position in the
    // list.
    QCOMPARE(names(vehicleList), (QStringList{"BUS-1", "BUS-2"}));
    QCOMPARE(qobject_cast<ComboBoxObject*>(vehicleList.at(1))->value(), 1);
    qDeleteAll(vehicleList);
    qDeleteAll(drivers.at(0).at(0).value<QList<QObject*>>());
    qDeleteAll(classes.at(0).at(0).value<QList<QObject*>>());
    // Rows handed to QML go when the script drops them; a C++ receiver may still delete them.
    const QList<QObject*> statusRows = statuses.at(0).at(0).value<QList<QObject*>>();
    QVERIFY(!statusRows.isEmpty());
    for (QObject* status : statusRows)
        QCOMPARE(QQmlEngine::objectOwnership(status), QQmlEngine::JavaScriptOwnership);
    qDeleteAll(statusRows);
    qDeleteAll(reports.at(0).at(0).value<QList<QObject*>>());

    SDSearchFilter filter;
    filter.setResultsPerPage(10);
    manager->getScheduledDownloads(&filter);
    QTRY_COMPARE_WITH_TIMEOUT(downloads.count(), 1, 30000);
    const QList<QObject*> rows = downloads.at(0).at(0).value<QList<QObject*>>();
    QVERIFY(!rows.isEmpty());
    for (QObject* row : rows)
        QCOMPARE(QQmlEngine::objectOwnership(row), QQmlEngine::JavaScriptOwnership);
    manager->removeScheduledDownloads(rows);
    QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, 30000);
    qDeleteAll(rows);
    QVERIFY(manager->getIsConnected());
}

void TestTevManagerSim::uploads()
{
    Sim sim;
    startSim(&sim);
    std::unique_ptr<TevManager> manager = connectedManager(sim);
    QVERIFY(manager && manager->getIsConnected());
    QFile source(m_uploadSource);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    const QString name = QFileInfo(m_uploadSource).fileName();

    ImportStartResponse started;
    bool packets = true;
    bool finished = false;
    runOnWorker([&]() {
        started = manager->importStart(name, QStringLiteral("BUS-9"));
        // Sends pieces of 65536 bytes to the path the server returned, and stops at the first
        // failure. mid() shortens the last piece: 150000 bytes would go as 65536, 65536 and 18928.
        for (int at = 0; at < bytes.size() && packets; at += 65536)
            packets = manager->importPacket(started.filePath, bytes.mid(at, 65536));
        finished = manager->importFinished(started.filePath, bytes.size());
    });
    QVERIFY(started.success);
    QVERIFY(!started.exists);
    QVERIFY(packets);
    QVERIFY(finished);
    // The server chooses where the file goes, so subfolders are searched and files are recognised
    // by content. Exactly one match with the original name is expected.
    QStringList landed;
    QDirIterator it(sim.uploadFolder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        QFile file(it.filePath());
        if (file.open(QIODevice::ReadOnly) && file.readAll() == bytes)
            landed << it.fileName();
    }
    QCOMPARE(landed, QStringList{name});
}

void TestTevManagerSim::uploadCallsFailOnSlowOrMissingAnswers_data()
{
    QTest::addColumn<QString>("fault");
    // The answer comes after 3000 ms, when the call has already given up after about two seconds.
    QTest::newRow("answer after the time-out") << QStringLiteral("delay:ImportStart:3000");
    QTest::newRow("no answer") << QStringLiteral("drop:ImportStart");
}

void TestTevManagerSim::uploadCallsFailOnSlowOrMissingAnswers()
{
    QFETCH(QString, fault);
    Sim sim;
    startSim(&sim, {fault});
    std::unique_ptr<TevManager> manager = connectedManager(sim);
    QVERIFY(manager && manager->getIsConnected());
    ImportStartResponse late;
    ImportStartResponse second;
    runOnWorker([&]() {
        late = manager->importStart(QStringLiteral("a.nvr"), QStringLiteral("BUS-9"));
        // A second call waits while the first one's late answer arrives.
        second = manager->importStart(QStringLiteral("b.nvr"), QStringLiteral("BUS-9"));
    });
    QVERIFY(!late.success);
    QVERIFY(late.filePath.isEmpty());
    // The late answer for a.nvr must not end the second call. Whether that call succeeds is left
    // open, as its own answer may be late or missing too.
    QVERIFY(!second.filePath.endsWith(QLatin1String("a.nvr")));
    QVERIFY(manager->getIsConnected());
}

void TestTevManagerSim::serverClosingMidCall()
{
    Sim sim;
    startSim(&sim, {QStringLiteral("close:ImportPacket")});
    std::unique_ptr<TevManager> manager = connectedManager(sim);
    QVERIFY(manager && manager->getIsConnected());
    bool packet = true;
    runOnWorker([&]() { packet = manager->importPacket(QStringLiteral("x.nvr"), QByteArray(10, 'x')); });
    QVERIFY(!packet);
    // The worker can return before the main thread has finished closing the link, so the state is
    // waited for.
    QTRY_COMPARE_WITH_TIMEOUT(manager->getLinkState(), TevManager::Idle, 30000);
    QVERIFY(!manager->getIsConnected());
}

QTEST_GUILESS_MAIN(TestTevManagerSim)
#include "tst_tevmanagersim.moc"
