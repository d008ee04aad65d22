/*
 * Drives a TevManager through its link and its requests against RawPeer, a server object whose
 * hello and scripted answers the tests choose. A Fixture gives a test its own settings file and
 * manager; connectTo starts an attempt, and the outcome arrives through signals while the QTRY
 * macros run the event loop. The manager lives on the main thread, so upload calls, which wait for
 * an answer, are made on a worker. The peer records what it receives, with the hello as request 0.
 */
#include "CredentialStore.h"
#include "FileSearchFilter.h"
#include "ComboBoxObject.h"
#include "MemoryCredentialStore.h"
#include "NvrPlaybackFile.h"
#include "OemManager.h"
#include "QtMessageGuard.h"
#include "RawPeer.h"
#include "Settings.h"
#include "TevManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

using namespace PeerCodec;

namespace {

const QString shareKey = QStringLiteral("the-share-key");
const char* const recordingName = "0000000000001234-190305-081500-082000-1HU70CC1F001.nvr";

// A manager over its own settings file with (or without) the cipher settings.
struct Fixture {
    // The order of these members matters: they are destroyed from last to first, so the manager
    // goes before the settings it points to, and the settings before the folder that holds their
    // file.
    QTemporaryDir dir;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<TevManager> manager;

    explicit Fixture(bool configured = true)
    {
        settings.reset(new Settings(dir.filePath(QStringLiteral("setings.ini")), QSettings::IniFormat));
        if (configured) {
            settings->setValue(QStringLiteral("tevCipherKey"), QString::fromLatin1(testKey().toHex()));
            // The vector is stored in capitals while the key stays in lower case, so a connection
            // made through this fixture also shows that both spellings of the digits are accepted.
            settings->setValue(QStringLiteral("tevCipherIv"), QString::fromLatin1(testIv().toHex().toUpper()));
            settings->setValue(QStringLiteral("tevServerId"), testServerId());
        }
        manager.reset(new TevManager);
        manager->setSettings(settings.get());
    }
    // True only tells that the attempt was started; the result comes later through signals, once
    // the event loop runs. Wrong or missing settings give false at once.
    bool connectTo(const RawPeer& peer) { return manager->connectTev(QStringLiteral("127.0.0.1"), peer.port(), shareKey); }
};

// Joins the files directly in the log folder and leaves out those that cannot be opened. It covers
// the whole folder, not only what the calling test logged.
QString logText()
{
    QString text;
    const QDir folder(OemManager::getLogDirectory());
    for (const QString& name : folder.entryList(QDir::Files)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

// Gives a local date and time as milliseconds since 1970 in decimal, the form in which RawPeer
// lists date fields. Where local time is UTC, 15 June 2023 00:00 gives 1686787200000.
QString localMs(const QDate& day, const QTime& time)
{
    return QString::number(QDateTime(day, time, Qt::LocalTime).toMSecsSinceEpoch());
}

} // namespace

// QtTest runs the private slots in the order of their declaration, and a function with a _data
// partner once per row.
class TestTevManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        CredentialStore::setDefaultStore(std::make_shared<MemoryCredentialStore>());
        QtMessageGuard::install();
    }
    // Runs after each test row. Deletions requested with deleteLater are carried out first, so
    // that a message printed by a destructor still counts in the check that follows.
    void cleanup()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTMESSAGEGUARD_VERIFY_NONE();
    }

    void connectionStates_data();
    void connectionStates();
    void silentPeerIsDroppedAfterTheHelloLimit();
    void refusedPort();
    void configuration_data();
    void configuration();
    void configurationProblemFollowsSettings();
    void twoConnectsInARow();
    void oldLinkNeverDropsTheNewOne();
    void serverClosingTheLinkReleasesItsList();
    void requestsWithoutALinkDoNothing();
    void filterRequests();
    void namesBecomeChoices();
    void uploadCalls();
    void uploadCallWhileTheLinkDrops();
};

void TestTevManager::connectionStates_data()
{
    QTest::addColumn<int>("hello");
    QTest::addColumn<bool>("connected");
    QTest::newRow("valid hello") << int(RawPeer::Valid) << true;
    QTest::newRow("wrong identity") << int(RawPeer::WrongId) << false;
    QTest::newRow("auth false") << int(RawPeer::AuthFalse) << false;
}

// The spies are attached before connecting because the first state change happens inside
// connectTev itself.
void TestTevManager::connectionStates()
{
    QFETCH(int, hello);
    QFETCH(bool, connected);
    // Braces are needed: with round brackets this line would declare a function taking a
    // RawPeer::Hello instead of creating a peer.
    RawPeer peer{RawPeer::Hello(hello)};
    Fixture fixture;
    TevManager& manager = *fixture.manager;
    QSignalSpy tevConnected(&manager, &TevManager::tevConnected);
    QSignalSpy changed(&manager, &TevManager::isConnectedChanged);
    QSignalSpy errors(&manager, &TevManager::tevError);
    QList<TevManager::LinkState> states;
    connect(&manager, &TevManager::linkStateChanged, this, [&]() { states << manager.getLinkState(); });

    QVERIFY(fixture.connectTo(peer));
    QCOMPARE(manager.getLinkState(), TevManager::Connecting);
    // isConnectedChanged is also emitted when an attempt fails, although the value was false
    // before, so it marks the end of the attempt in each row.
    QTRY_VERIFY_WITH_TIMEOUT(changed.count() >= 1, 20000);
    QCOMPARE(manager.getIsConnected(), connected);
    QCOMPARE(tevConnected.count(), connected ? 1 : 0);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(peer.requests.size(), 1);
    QCOMPARE(peer.requests.at(0).name, QStringLiteral("Hello"));
    // Fields are listed as name=type:value in order of name. Token 1 belongs to the hello; later
    // requests on the link count on from there.
    QCOMPARE(peer.requests.at(0).fields,
             (QStringList{"auth=string:" + shareKey, "sync=bool:false", "token=int32:1"}));
    if (connected) {
        QCOMPARE(states, (QList<TevManager::LinkState>{TevManager::Connecting, TevManager::Greeting,
                                                       TevManager::Connected}));
    } else {
        QCOMPARE(states, (QList<TevManager::LinkState>{TevManager::Connecting, TevManager::Greeting,
                                                       TevManager::Idle}));
        QTRY_COMPARE_WITH_TIMEOUT(peer.closedConnections, 1, 20000);
        // A request after the refusal goes nowhere.
        manager.getDvrNames();
        QCOMPARE(peer.requests.size(), 1);
    }
    // The refusal is logged; the share key never is.
    QVERIFY(!logText().contains(shareKey));
}

void TestTevManager::silentPeerIsDroppedAfterTheHelloLimit()
{
    RawPeer peer(RawPeer::Silent);
    Fixture fixture;
    TevManager& manager = *fixture.manager;
    QElapsedTimer sinceConnect;
    connect(&manager, &TevManager::linkStateChanged, this, [&]() {
        // Despite its name the clock starts at Greeting, not at connectTev, because the time spent
        // on connecting is no part of the limit.
        if (manager.getLinkState() == TevManager::Greeting)
            sinceConnect.start();
    });
    QSignalSpy changed(&manager, &TevManager::isConnectedChanged);
    QVERIFY(fixture.connectTo(peer));
    QTRY_COMPARE_WITH_TIMEOUT(manager.getLinkState(), TevManager::Greeting, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(peer.closedConnections, 1, 30000);
    // The 50 ms are slack: this clock and the manager's timer do not start at the same instant,
    // and a Qt timer may fire slightly early.
    QVERIFY2(sinceConnect.elapsed() >= TevManager::HelloLimitMs - 50, qPrintable(QString::number(sinceConnect.elapsed())));
    QCOMPARE(manager.getLinkState(), TevManager::Idle);
    QVERIFY(!manager.getIsConnected());
    QCOMPARE(changed.count(), 1);
}

void TestTevManager::refusedPort()
{
    // Port 0 lets the system pick a free port. Once the probe has gone out of scope nothing
    // listens there, so connecting to that number is refused.
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    Fixture fixture;
    TevManager& manager = *fixture.manager;
    QSignalSpy errors(&manager, &TevManager::tevError);
    QVERIFY(manager.connectTev(QStringLiteral("127.0.0.1"), port, shareKey));
    QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, 20000);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("ConnectionRefusedError"));
    QCOMPARE(manager.getLinkState(), TevManager::Idle);
    QVERIFY(!manager.getIsConnected());
}

// Each row starts from three valid values and spoils one, naming the setting that must be blamed.
// A null string means that the setting is not stored at all.
void TestTevManager::configuration_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("iv");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("wrongSetting");
    const QString key = QString::fromLatin1(testKey().toHex());
    const QString iv = QString::fromLatin1(testIv().toHex());
    const QString id = testServerId();
    QTest::newRow("key missing") << QString() << iv << id << "tevCipherKey";
    QTest::newRow("key too short") << key.left(31) << iv << id << "tevCipherKey";
    // 31 digits and a g make 32 characters, so the length is right and only the last character can
    // be the reason for the refusal.
    QTest::newRow("key not hexadecimal") << key.left(31) + "g" << iv << id << "tevCipherKey";
    QTest::newRow("vector missing") << key << QString() << id << "tevCipherIv";
    QTest::newRow("vector too long") << key << iv + "0" << id << "tevCipherIv";
    QTest::newRow("identity missing") << key << iv << QString() << "tevServerId";
    QTest::newRow("identity in capitals") << key << iv << "QTEV" << "tevServerId";
    QTest::newRow("identity too short") << key << iv << "qte" << "tevServerId";
    QTest::newRow("identity with a digit") << key << iv << "qt3v" << "tevServerId";
    QTest::newRow("identity not ASCII") << key << iv << QString::fromUtf8("qt\xc3\xa9v") << "tevServerId";
}

// A wrong setting must stop connectTev early: it returns false, emits no state change and creates
// no socket. An empty key is left out of the last log search, because an empty text is found in
// any string.
void TestTevManager::configuration()
{
    QFETCH(QString, key);
    QFETCH(QString, iv);
    QFETCH(QString, id);
    QFETCH(QString, wrongSetting);
    RawPeer peer;
    Fixture fixture(false);
    if (!key.isNull())
        fixture.settings->setValue(QStringLiteral("tevCipherKey"), key);
    if (!iv.isNull())
        fixture.settings->setValue(QStringLiteral("tevCipherIv"), iv);
    if (!id.isNull())
        fixture.settings->setValue(QStringLiteral("tevServerId"), id);
    TevManager& manager = *fixture.manager;
    QVERIFY(manager.getConfigurationProblem().contains(wrongSetting));
    QSignalSpy states(&manager, &TevManager::linkStateChanged);
    QVERIFY(!fixture.connectTo(peer));
    QCOMPARE(states.count(), 0);
    QCOMPARE(manager.getLinkState(), TevManager::Idle);
    QVERIFY(manager.findChildren<QTcpSocket*>().isEmpty());
    QVERIFY(logText().contains(wrongSetting));
    // The secret values themselves never reach the log.
    if (!key.isEmpty())
        QVERIFY(!logText().contains(key));
    QCOMPARE(peer.connections, 0);
}

void TestTevManager::configurationProblemFollowsSettings()
{
    Fixture fixture(false);
    TevManager& manager = *fixture.manager;
    QVERIFY(!manager.getConfigurationProblem().isEmpty());
    QSignalSpy changed(&manager, &TevManager::configurationProblemChanged);
    fixture.settings->setValue(QStringLiteral("tevCipherKey"), QString::fromLatin1(testKey().toHex()));
    fixture.settings->setValue(QStringLiteral("tevCipherIv"), QString::fromLatin1(testIv().toHex()));
    fixture.settings->setValue(QStringLiteral("unrelated"), 1);
    // One signal for the key and one for the vector, none for the unrelated name. The problem
    // remains, but it now points to the third setting.
    QCOMPARE(changed.count(), 2);
    QVERIFY(manager.getConfigurationProblem().contains(QStringLiteral("tevServerId")));
    fixture.settings->setValue(QStringLiteral("tevServerId"), testServerId());
    QCOMPARE(changed.count(), 3);
    QCOMPARE(manager.getConfigurationProblem(), QString());

    RawPeer peer;
    QVERIFY(fixture.connectTo(peer));
    QTRY_VERIFY_WITH_TIMEOUT(manager.getIsConnected(), 20000);

    TevManager unconfigured;
    QVERIFY(!unconfigured.getConfigurationProblem().isEmpty());
    QVERIFY(!unconfigured.connectTev(QStringLiteral("127.0.0.1"), peer.port(), shareKey));
}

void TestTevManager::twoConnectsInARow()
{
    RawPeer peer;
    Fixture fixture;
    TevManager& manager = *fixture.manager;
    QSignalSpy tevConnected(&manager, &TevManager::tevConnected);
    QVERIFY(fixture.connectTo(peer));
    QVERIFY(fixture.connectTo(peer));
    QTRY_COMPARE_WITH_TIMEOUT(manager.getLinkState(), TevManager::Connected, 20000);
    QCOMPARE(tevConnected.count(), 1);
    // Past the first attempt's hello limit: its check must not touch this link.
    QTest::qWait(TevManager::HelloLimitMs + 1000);
    QCOMPARE(manager.getLinkState(), TevManager::Connected);
    QVERIFY(manager.getIsConnected());
    // The first attempt may be given up before the peer sees it, so one or two connections are
    // right. Accepted minus closed then has to leave exactly one open.
    QVERIFY(peer.connections <= 2);
    QTRY_COMPARE_WITH_TIMEOUT(peer.connections - peer.closedConnections, 1, 20000);
}

// Moves a connected manager from one peer to another. The peers answer the same request with
// different names, A and B, so the answer shows which link carried it.
void TestTevManager::oldLinkNeverDropsTheNewOne()
{
    RawPeer first;
    RawPeer second;
    second.setScript([](const Message& request, QTcpSocket* socket) {
        if (request.name == QLatin1String("GetDvrNames"))
            RawPeer::send(socket, BCON_NEW("DvrNames", "{", "list", "[", BCON_UTF8("B"), "]", "}"));
    });
    first.setScript([](const Message& request, QTcpSocket* socket) {
        if (request.name == QLatin1String("GetDvrNames"))
            RawPeer::send(socket, BCON_NEW("DvrNames", "{", "list", "[", BCON_UTF8("A"), "]", "}"));
    });
    Fixture fixture;
    TevManager& manager = *fixture.manager;
    QVERIFY(fixture.connectTo(first));
    QTRY_VERIFY_WITH_TIMEOUT(manager.getIsConnected(), 20000);
    QVERIFY(manager.connectTev(QStringLiteral("127.0.0.1"), second.port(), shareKey));
    QTRY_VERIFY_WITH_TIMEOUT(manager.getIsConnected(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(first.closedConnections, 1, 20000);
    first.closeAll();

    QSignalSpy names(&manager, &TevManager::dvrNamesReceived);
    manager.getDvrNames();
    QTRY_COMPARE_WITH_TIMEOUT(names.count(), 1, 20000);
    // The choices belong to the receiver of the signal, so the test deletes them, unlike the
    // recordings of a file list, which the manager deletes.
    const QList<QObject*> list = names.at(0).at(0).value<QList<QObject*>>();
    QCOMPARE(qobject_cast<ComboBoxObject*>(list.at(0))->name(), QStringLiteral("B"));
    qDeleteAll(list);
    QCOMPARE(manager.getLinkState(), TevManager::Connected);
}

// When the server closes the link, the manager drops the recordings it delivered and says so with
// an empty list, so that no receiver keeps pointers to deleted objects.
void TestTevManager::serverClosingTheLinkReleasesItsList()
{
    RawPeer peer;
    peer.setScript([](const Message& request, QTcpSocket* socket) {
        if (request.name != QLatin1String("GetFileList"))
            return;
        RawPeer::send(socket, BCON_NEW("FileListStart", "{", "count", BCON_INT32(1), "}"));
        RawPeer::send(socket, BCON_NEW("FileListFile", "{", "file", "{", "filename", BCON_UTF8(recordingName),
                                       "location", BCON_UTF8("D:\\Recordings\\BUS-7"), "}", "}"));
        RawPeer::send(socket, BCON_NEW("FileListEnd", "{", "}"));
    });
    Fixture fixture;
    TevManager& manager = *fixture.manager;
    QVERIFY(fixture.connectTo(peer));
    QTRY_VERIFY_WITH_TIMEOUT(manager.getIsConnected(), 20000);
    QSignalSpy lists(&manager, &TevManager::fileListReceived);
    QSignalSpy starts(&manager, &TevManager::fileListStartReceived);
    manager.getFileList();
    QTRY_COMPARE_WITH_TIMEOUT(lists.count(), 2, 20000);  // the empty announcement, then the list
    QCOMPARE(starts.count(), 1);
    const QList<QObject*> list = lists.at(1).at(0).value<QList<QObject*>>();
    QCOMPARE(list.size(), 1);
    // QPointer turns null when its object is destroyed, so it tells later whether the recording is
    // gone without touching freed memory.
    QPointer<QObject> recording(list.at(0));

    peer.closeAll();
    QTRY_COMPARE_WITH_TIMEOUT(manager.getLinkState(), TevManager::Idle, 20000);
    QVERIFY(!manager.getIsConnected());
    QCOMPARE(lists.count(), 3);
    QVERIFY(lists.at(2).at(0).value<QList<QObject*>>().isEmpty());
    QVERIFY(!recording);

    // Nothing of the old link is left to be touched by the next one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    manager.disconnect();
    QVERIFY(fixture.connectTo(peer));
    QTRY_VERIFY_WITH_TIMEOUT(manager.getIsConnected(), 20000);
}

// Before a link exists, requests are dropped: no filter is kept and no filter signal is emitted.
// The null report filter must be tolerated as well.
void TestTevManager::requestsWithoutALinkDoNothing()
{
    Fixture fixture;
    TevManager& manager = *fixture.manager;
    QSignalSpy filter(&manager, &TevManager::filterChanged);
    QSignalSpy daysFilter(&manager, &TevManager::recordDaysFilterChanged);
    FileSearchFilter search;
    search.setDvrName(QStringLiteral("X"));
    manager.getDvrNames();
    manager.getFileList(&search);
    manager.getFileList(QDateTime::currentDateTime());
    manager.getRecordDays(&search);
    manager.refreshFileList();
    manager.generateReport(nullptr);
    manager.importCancel(QStringLiteral("x"));
    QCOMPARE(filter.count(), 0);
    QCOMPARE(daysFilter.count(), 0);
    QVERIFY(!manager.getFilter());
    QVERIFY(!manager.getRecordDaysFilter());
    QCOMPARE(manager.getLinkState(), TevManager::Idle);
}

// Checks which filter and times a request carries, and what the manager keeps for the refresh
// calls. The calls below appear from index 1 on, in the order they are made.
void TestTevManager::filterRequests()
{
    RawPeer peer;
    Fixture fixture;
    TevManager& manager = *fixture.manager;
    QVERIFY(fixture.connectTo(peer));
    QTRY_VERIFY_WITH_TIMEOUT(manager.getIsConnected(), 20000);
    QSignalSpy daysFilter(&manager, &TevManager::recordDaysFilterChanged);
    QSignalSpy filter(&manager, &TevManager::filterChanged);
    auto sentSoFar = [&](int count) { return peer.requests.size() >= count; };

    manager.getRecordDays();
    QCOMPARE(daysFilter.count(), 1);
    QVERIFY(!manager.getRecordDaysFilter());
    const QDate day(2023, 6, 15);
    // The time of day is ignored: 14:30 is widened to the whole day, 00:00 to 23:59 local time.
    manager.getFileList(QDateTime(day, QTime(14, 30), Qt::LocalTime));
    QCOMPARE(filter.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(sentSoFar(3), 20000);
    QCOMPARE(peer.requests.at(1).name, QStringLiteral("GetRecordDays"));
    QCOMPARE(peer.requests.at(1).fields, (QStringList{"token=int32:2", "version=int32:2"}));
    QCOMPARE(peer.requests.at(2).name, QStringLiteral("GetFileList"));
    QCOMPARE(peer.requests.at(2).fields,
             (QStringList{"endTime=date:" + localMs(day, QTime(23, 59)), "startTime=date:" + localMs(day, QTime(0, 0)),
                          "token=int32:3", "version=int32:2"}));

    // A kept recording-day filter is a copy and takes the day window of a day request.
    auto* caller = new FileSearchFilter;
    caller->setDvrName(QStringLiteral("BUS-7"));
    manager.getRecordDays(caller);
    // The caller's filter is deleted before the kept one is read, so this works only with a copy.
    delete caller;
    QCOMPARE(manager.getRecordDaysFilter()->getDvrName(), QStringLiteral("BUS-7"));
    const QDate other(2023, 7, 2);
    // The file request in turn sends the name from the recording-day filter. Both refreshes that
    // follow repeat BUS-7 and the window of 2 July.
    manager.getFileList(QDateTime(other, QTime(0, 0), Qt::LocalTime));
    manager.refreshRecordDays();
    manager.refreshFileList();
    QTRY_VERIFY_WITH_TIMEOUT(sentSoFar(7), 20000);
    // A nested document is listed as its own entry plus one per inner field. The dot sorts before
    // the equals sign, so filter.dvrName comes ahead of filter.
    const QStringList dayWindow{"endTime=date:" + localMs(other, QTime(23, 59)), "filter.dvrName=string:BUS-7",
                                "filter=document", "startTime=date:" + localMs(other, QTime(0, 0))};
    // The token differs from request to request, so it is removed to compare three requests with
    // one list. A version other than 2 would stay in and fail the comparison.
    auto withoutToken = [](QStringList fields) {
        QStringList kept;
        for (const QString& field : fields) {
            if (!field.startsWith(QLatin1String("token=")) && field != QLatin1String("version=int32:2"))
                kept << field;
        }
        return kept;
    };
    QCOMPARE(peer.requests.at(4).name, QStringLiteral("GetFileList"));
    QCOMPARE(withoutToken(peer.requests.at(4).fields), dayWindow);
    QCOMPARE(peer.requests.at(5).name, QStringLiteral("GetRecordDays"));
    QCOMPARE(withoutToken(peer.requests.at(5).fields), dayWindow);
    QCOMPARE(peer.requests.at(6).name, QStringLiteral("GetFileList"));
    QCOMPARE(withoutToken(peer.requests.at(6).fields), dayWindow);
    QCOMPARE(manager.getFilter()->getDvrName(), QStringLiteral("BUS-7"));
}

// The server sends beta before Alpha. The choices come back sorted by name and numbered from 0,
// and addUnclassified puts an entry with the value -1 in front.
void TestTevManager::namesBecomeChoices()
{
    RawPeer peer;
    peer.setScript([](const Message& request, QTcpSocket* socket) {
        if (request.name == QLatin1String("GetDvrNames"))
            RawPeer::send(socket, BCON_NEW("DvrNames", "{", "list", "[", BCON_UTF8("beta"), BCON_UTF8("Alpha"), "]", "}"));
    });
    Fixture fixture;
    TevManager& manager = *fixture.manager;
    QVERIFY(fixture.connectTo(peer));
    QTRY_VERIFY_WITH_TIMEOUT(manager.getIsConnected(), 20000);
    QSignalSpy names(&manager, &TevManager::dvrNamesReceived);
    manager.getDvrNames();
    QTRY_COMPARE_WITH_TIMEOUT(names.count(), 1, 20000);
    const QList<QObject*> list = names.at(0).at(0).value<QList<QObject*>>();
    const QList<QObject*> withUnclassified = manager.addUnclassified(list);
    QStringList shown;
    for (QObject* object : withUnclassified) {
        auto* choice = qobject_cast<ComboBoxObject*>(object);
        shown << QStringLiteral("%1 %2").arg(choice->value()).arg(choice->name());
    }
    QCOMPARE(shown, (QStringList{"-1 Unclassified", "0 Alpha", "1 beta"}));
    qDeleteAll(withUnclassified);
}

// The calls wait about two seconds for an answer. ImportStart is answered after 300 ms and
// succeeds. ImportPacket would be answered after 2600 ms, so it fails at about 2000 ms and
// ImportFinished is sent. The answer to that, success false, is due at about 2000 + 1200 = 3200
// ms, so the late packet answer arrives while it waits. Changing one delay can destroy this
// overlap.
void TestTevManager::uploadCalls()
{
    RawPeer peer;
    peer.setScript([&peer](const Message& request, QTcpSocket* socket) {
        const int token = request.values.value(QStringLiteral("token")).toInt();
        if (request.name == QLatin1String("ImportStart")) {
            peer.sendLater(socket, 300, BCON_NEW("ImportStartComplete", "{", "token", BCON_INT32(token), "exists",
                                                 BCON_BOOL(false), "filepath", BCON_UTF8("S:\\up\\a.nvr"), "success",
                                                 BCON_BOOL(true), "}"));
        } else if (request.name == QLatin1String("ImportPacket")) {
            // After the caller gave up, and while the next call waits.
            peer.sendLater(socket, 2600, BCON_NEW("ImportPacketComplete", "{", "token", BCON_INT32(token), "success",
                                                  BCON_BOOL(true), "}"));
        } else if (request.name == QLatin1String("ImportFinished")) {
            peer.sendLater(socket, 1200, BCON_NEW("ImportFinishedComplete", "{", "token", BCON_INT32(token),
                                                  "success", BCON_BOOL(false), "}"));
        }
    });
    Fixture fixture;
    TevManager& manager = *fixture.manager;
    QVERIFY(fixture.connectTo(peer));
    QTRY_VERIFY_WITH_TIMEOUT(manager.getIsConnected(), 20000);

    // Made on the connection's own thread a call could never be answered.
    QVERIFY(!manager.importPacket(QStringLiteral("S:\\up\\a.nvr"), QByteArray("x")));

    ImportStartResponse started;
    // This and finished start with the opposite of the expected result, so the checks below pass
    // only if the worker really wrote false.
    bool packet = true;
    qint64 packetMs = 0;
    bool finished = true;
    QThread* worker = QThread::create([&]() {
        started = manager.importStart(QStringLiteral("a.nvr"), QStringLiteral("BUS-7"));
        QElapsedTimer timer;
        timer.start();
        packet = manager.importPacket(QStringLiteral("S:\\up\\a.nvr"), QByteArray(1000, 'p'));
        packetMs = timer.elapsed();
        finished = manager.importFinished(QStringLiteral("S:\\up\\a.nvr"), 1000);
        manager.importCancel(QStringLiteral("S:\\up\\a.nvr"));
    });
    worker->start();
    // The event loop has to keep running here, since the link lives on this thread. A plain wait()
    // would hold up the answers the worker is waiting for.
    QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 30000);
    worker->wait();
    delete worker;

    QVERIFY(started.success);
    QVERIFY(!started.exists);
    QCOMPARE(started.filePath, QStringLiteral("S:\\up\\a.nvr"));
    QVERIFY(!packet);
    QVERIFY(packetMs >= 1900);
    // The late packet answer (success true) arrived while this call waited; only
    // its own answer counts.
    QVERIFY(!finished);
    // importCancel does not wait for an answer, so its request may still be on the way when the
    // worker ends. The packet call refused earlier sent nothing.
    QTRY_COMPARE_WITH_TIMEOUT(peer.requests.size(), 5, 20000);
    QCOMPARE(peer.requests.at(2).name, QStringLiteral("ImportPacket"));
    QCOMPARE(peer.requests.at(2).payload, QByteArray(1000, 'p'));
    QCOMPARE(peer.requests.at(4).name, QStringLiteral("ImportCancel"));
    // Counted on, this fifth request would carry 5. The cancel instead carries 2, the number of
    // the first request after the hello, which is the ImportStart.
    QCOMPARE(peer.requests.at(4).values.value(QStringLiteral("token")), QStringLiteral("2"));
    QVERIFY(manager.getIsConnected());
}

// The link is taken away under a waiting upload call. The call must end with false instead of
// using a protocol object that has been deleted.
void TestTevManager::uploadCallWhileTheLinkDrops()
{
    RawPeer peer;  // never answers an upload
    Fixture fixture;
    TevManager& manager = *fixture.manager;
    QVERIFY(fixture.connectTo(peer));
    QTRY_VERIFY_WITH_TIMEOUT(manager.getIsConnected(), 20000);
    bool packet = true;
    QThread* worker = QThread::create([&]() {
        packet = manager.importPacket(QStringLiteral("S:\\up\\a.nvr"), QByteArray(100, 'p'));
    });
    worker->start();
    // The second request is the packet. Waiting for it makes sure the worker is inside the call
    // before the link is dropped.
    QTRY_COMPARE_WITH_TIMEOUT(peer.requests.size(), 2, 20000);
    manager.disconnect();
    // Forces pending deletions while the worker may still be in its call, the moment at which
    // deleting too early would show.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 30000);
    worker->wait();
    delete worker;
    QVERIFY(!packet);
    QCOMPARE(manager.getLinkState(), TevManager::Idle);
    // The call held the protocol; it goes now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ImportStartResponse none;
    QThread* after = QThread::create([&]() { none = manager.importStart(QStringLiteral("a"), QStringLiteral("b")); });
    after->start();
    QTRY_VERIFY_WITH_TIMEOUT(after->isFinished(), 30000);
    after->wait();
    delete after;
    QVERIFY(!none.success);
}

QTEST_GUILESS_MAIN(TestTevManager)
#include "tst_tevmanager.moc"
