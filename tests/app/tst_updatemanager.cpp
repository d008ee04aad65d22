// The update checker against a local HTTP server: the listing, the signed download,
// the refusals that leave nothing behind, cancelling, and the start of the installer
// only when the program is idle.
#include "BusyTasks.h"
#include "InstallerLauncher.h"
#include "MemoryCredentialStore.h"
#include "OemManager.h"
#include "QtMessageGuard.h"
#include "Settings.h"
#include "SettingsManager.h"
#include "TestSigningKey.h"
#include "UpdateListing.h"
#include "UpdateManager.h"
#include "UpdateTestServer.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// QFETCH and addColumn need the answer type as a metatype, and the macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(UpdateTestServer::Answer)

namespace {

const QByteArray newVersion = "5.0.0.400";
const QByteArray installerName = "Quellar-Setup-5.0.0.400.run";
// Has to agree with the base URL of the server plus "latest/", the folder used when no channel is
// set. The installer and signature paths are built from it, so they follow a change here.
const QByteArray listingPath = "/quellar5/latest/";
const QByteArray installerPath = listingPath + installerName;
const QByteArray signaturePath = installerPath + ".sig";
const QByteArray mirrorPath = "/quellar5/mirror/installer.run";
const QByteArray userAgent = "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
                             "Chrome/42.0.2311.152 Safari/537.36";

// A shell script long enough to arrive in many chunks.
QByteArray makeInstaller()
{
    // The script exits before the filler, which is one long shell comment. The fixed seed gives
    // the same bytes in each run: 307200 filler bytes become 409600 base64 characters, 409645
    // bytes for the whole script.
    QByteArray script = "#!/bin/sh\n# Quellar test installer\nexit 0\n";
    quint32 state = 12345;
    QByteArray filler;
    for (int i = 0; i < 300 * 1024; ++i) {
        // The unsigned arithmetic wraps at 32 bits by design, and the top byte is taken because
        // the low bits of such a generator repeat quickly.
        state = state * 1103515245u + 12345u;
        filler.append(char(state >> 24));
    }
    return script + "# " + filler.toBase64() + "\n";
}

// Sets status and body and leaves the other fields at their defaults; tests change the returned
// copy to get redirects, missing lengths or slow answers.
UpdateTestServer::Answer answer(const QByteArray& body, int status = 200)
{
    UpdateTestServer::Answer a;
    a.status = status;
    a.body = body;
    return a;
}

QStringList filesIn(const QString& folder)
{
    // Hidden and system entries are included so that a leftover partial file with a dot name is
    // seen too. A folder that does not exist gives an empty list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Server, keys and installer are made once and shared by all tests, while init() resets the
// answers, the recorded events and the download folder. Each test makes its own manager through
// makeManager(), offers a version with offerNewVersion() and then calls installUpdate(). No
// installer is run by the manager tests: the launcher and the quit action are replaced by
// functions that write to m_events.
class TestUpdateManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listing_data();
    void listing();
    void channelFromSettings();

    void download_data();
    void download();
    void cancel_data();
    void cancel();
    void checkDuringDownloadKeepsItsInstaller();
    void busyTasksDelayTheStart();
    void failedStartKeepsTheProgram();

    void launcherStartsTheScriptItself();

private:
    std::unique_ptr<UpdateManager> makeManager();
    // Serves a listing that offers the new version and checks it.
    void offerNewVersion(UpdateManager* manager);
    void serveSignedInstaller();
    void verifyNothingLeft();

    UpdateTestServer m_server;
    std::unique_ptr<TestSigningKey> m_key;
    // Makes well-formed signatures that must still be refused, because the manager is given the
    // public half of m_key.
    std::unique_ptr<TestSigningKey> m_otherKey;
    QByteArray m_installer;
    // Holds "start <path>" and "quit" in the order in which the manager calls the two replaced
    // actions.
    QStringList m_events;
    // Read when the launcher is called, not when the manager is made.
    bool m_launchSucceeds = true;
};

void TestUpdateManager::initTestCase()
{
    OemManager* oem = OemManager::oemManager();
    // Qt derives settings and data locations from these names, so they are set before anything
    // else is looked up.
    QCoreApplication::setOrganizationName(oem->productCompany());
    QCoreApplication::setOrganizationDomain(oem->productDomain());
    QCoreApplication::setApplicationName(oem->productName());
    // The data folder is emptied, so it must be the private one the test runner gives.
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // A failure here returns before the removal below, which would otherwise delete the data
    // folder of a real user. The home folder must bear the name of the test program, and the data
    // folder must lie under it.
    QVERIFY2(QFileInfo(QDir::homePath()).fileName() == program
                 && oem->appDataPath().startsWith(QDir::homePath() + QLatin1Char('/')),
             "run the test through ctest, which gives it a private HOME");
    QDir(oem->appDataPath()).removeRecursively();
    CredentialStore::setDefaultStore(std::make_shared<MemoryCredentialStore>());
    QtMessageGuard::install();
    // The signal spy on the network manager's finished() can record its argument only when this
    // pointer type is registered.
    qRegisterMetaType<QNetworkReply*>();

    QVERIFY(m_server.start());
    m_key = std::make_unique<TestSigningKey>();
    m_otherKey = std::make_unique<TestSigningKey>();
    QVERIFY(m_key->isValid() && m_otherKey->isValid());
    m_installer = makeInstaller();
}

void TestUpdateManager::init()
{
    m_server.clear();
    m_events.clear();
    m_launchSucceeds = true;
    // A channel test that fails halfway never reaches its own removal of this key, and the next
    // test would then look in the beta folder.
    SettingsManager::settingsManager()->persistantSettings()->remove(QStringLiteral("updateChannel"));
    QDir(UpdateManager::downloadFolder()).removeRecursively();
}

void TestUpdateManager::cleanup()
{
    QTMESSAGEGUARD_VERIFY_NONE();
    // The task list is shared by the whole process. A task left by a test that stopped early would
    // hold back the installer start in the next test.
    while (BusyTasks::busyTasks()->isBusy()) {
        for (const QString& kind : BusyTasks::busyTasks()->running())
            BusyTasks::busyTasks()->end(kind);
    }
}

std::unique_ptr<UpdateManager> TestUpdateManager::makeManager()
{
    auto manager = std::make_unique<UpdateManager>();
    manager->setBaseLocation(m_server.baseUrl());
    manager->setPublicKey(m_key->publicKeyPem());
    // Both lambdas capture this test object, so the manager must not outlive it. The path is
    // recorded before the result is returned, which makes a refused start visible as well.
    manager->setLauncher([this](const QString& path) {
        m_events.append(QStringLiteral("start ") + path);
        return m_launchSucceeds;
    });
    manager->setQuitAction([this] { m_events.append(QStringLiteral("quit")); });
    return manager;
}

// Has to come before installUpdate(), because the check is what tells the manager which file to
// fetch. As a helper with QVERIFY it returns to the test even after a failure.
void TestUpdateManager::offerNewVersion(UpdateManager* manager)
{
    m_server.setAnswer(listingPath, answer("<a href=\"" + installerName + "\">" + installerName + "</a>"));
    // The spy is connected before the check starts, so the signal cannot be missed.
    QSignalSpy offered(manager, &UpdateManager::newVersionAvailable);
    manager->checkForUpdate();
    QVERIFY(offered.wait(10000));
    QCOMPARE(manager->setupFileName(), QString::fromLatin1(installerName));
}

// Also replaces slow or stalling answers set earlier for the same two paths; cancel() relies on
// this for its second download.
void TestUpdateManager::serveSignedInstaller()
{
    m_server.setAnswer(installerPath, answer(m_installer));
    m_server.setAnswer(signaturePath, answer(m_key->sign(m_installer)));
}

// Besides an empty folder this requires that neither the installer start nor the quit was asked
// for.
void TestUpdateManager::verifyNothingLeft()
{
    QVERIFY2(filesIn(UpdateManager::downloadFolder()).isEmpty(),
             qPrintable(filesIn(UpdateManager::downloadFolder()).join(QLatin1Char(' '))));
    QVERIFY2(m_events.isEmpty(), qPrintable(m_events.join(QLatin1Char(' '))));
}

void TestUpdateManager::listing_data()
{
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("offered");    // version of newVersionAvailable, empty: none
    // Separate from the offer, since a well-formed name is remembered even when it is not newer.
    QTest::addColumn<QString>("setupFile");  // what a download would fetch, empty: nothing

    const QString none;
    QTest::newRow("newer revision") << QByteArray("Quellar-Setup-5.0.0.400.run") << 200
                                    << "5.0.0.400" << "Quellar-Setup-5.0.0.400.run";
    QTest::newRow("html listing") << QByteArray("<html><a href=\"Quellar-Setup-5.0.0.401.run\">"
                                                "Quellar-Setup-5.0.0.401.run</a></html>")
                                  << 200 << "5.0.0.401" << "Quellar-Setup-5.0.0.401.run";
    QTest::newRow("same revision") << QByteArray("Quellar-Setup-5.0.0.348.run") << 200
                                   << none << "Quellar-Setup-5.0.0.348.run";
    QTest::newRow("older revision, newer minor") << QByteArray("Quellar-Setup-5.1.0.300.run") << 200
                                                 << none << "Quellar-Setup-5.1.0.300.run";
    // The search stops at 100 and does not go on to the newer 900 behind it.
    QTest::newRow("only the first name counts")
        << QByteArray("Quellar-Setup-5.0.0.100.run Quellar-Setup-5.0.0.900.run") << 200 << none
        << "Quellar-Setup-5.0.0.100.run";
    QTest::newRow("status 500") << QByteArray("Quellar-Setup-5.0.0.400.run") << 500 << none << none;
    QTest::newRow("status 404") << QByteArray("Quellar-Setup-5.0.0.400.run") << 404 << none << none;
    QTest::newRow("no installer") << QByteArray("<html>nothing here</html>") << 200 << none << none;
    QTest::newRow("other case") << QByteArray("quellar-setup-5.0.0.400.run") << 200 << none << none;
    QTest::newRow("windows installer only") << QByteArray("Quellar-Setup-5.0.0.400.exe") << 200 << none << none;
    // The length is given because the constructor would otherwise stop at the NUL byte and keep
    // just "index": 5 + 1 + 27 = 33 bytes.
    QTest::newRow("after a NUL byte") << QByteArray("index\0Quellar-Setup-5.0.0.400.run", 33) << 200 << none << none;
    // The version needs exactly four numbers, none of them empty; this row and the next three
    // break that rule in different ways.
    QTest::newRow("no dot") << QByteArray("Quellar-Setup-400.run") << 200 << none << none;
    QTest::newRow("three numbers") << QByteArray("Quellar-Setup-5.0.400.run") << 200 << none << none;
    QTest::newRow("five numbers") << QByteArray("Quellar-Setup-5.0.0.0.400.run") << 200 << none << none;
    QTest::newRow("empty number") << QByteArray("Quellar-Setup-5..0.400.run") << 200 << none << none;
    // The name later becomes part of a URL and of a local path. Anything but digits and dots in
    // the version is refused, so it cannot leave the folder or carry a command.
    QTest::newRow("path climbing") << QByteArray("Quellar-Setup-../../x.run") << 200 << none << none;
    QTest::newRow("path inside") << QByteArray("Quellar-Setup-5.0.0.400/../../evil.run") << 200 << none << none;
    QTest::newRow("command") << QByteArray("Quellar-Setup-5.0.0.999;rm.run") << 200 << none << none;
    QTest::newRow("blank") << QByteArray("Quellar-Setup-5.0.0.999 .run") << 200 << none << none;
    QTest::newRow("sign") << QByteArray("Quellar-Setup-5.0.0.+999.run") << 200 << none << none;
    QTest::newRow("query") << QByteArray("Quellar-Setup-5.0.0.999?x=1.run") << 200 << none << none;
    QTest::newRow("very long number") << QByteArray("Quellar-Setup-5.0.0.99999999999999999999999.run") << 200
                                      << none << none;
    // The bound is on the digits, not on the value: 1000000000 would still fit into a signed
    // 32-bit integer, yet ten digits are refused and nine are accepted.
    QTest::newRow("ten digits") << QByteArray("Quellar-Setup-5.0.0.1000000000.run") << 200 << none << none;
    QTest::newRow("nine digits") << QByteArray("Quellar-Setup-5.0.0.999999999.run") << 200 << "5.0.0.999999999"
                                 << "Quellar-Setup-5.0.0.999999999.run";
    // These characters count as decimal digits in Unicode and read as 400. Just the ASCII digits
    // may pass, here and in the full-width row.
    QTest::newRow("arabic-indic digits") << QString::fromUtf8("Quellar-Setup-5.0.0.\u0664\u0660\u0660.run").toUtf8()
                                         << 200 << none << none;
    QTest::newRow("full-width digits") << QString::fromUtf8("Quellar-Setup-5.0.0.\uFF14\uFF10\uFF10.run").toUtf8()
                                       << 200 << none << none;
    QTest::newRow("invalid utf-8") << QByteArray("Quellar-Setup-5.0.0.\xff\xfe.run") << 200 << none << none;
    // A refused first name ends the search; the good name after it must not be picked up.
    QTest::newRow("hostile first, good later")
        << QByteArray("Quellar-Setup-../x.run Quellar-Setup-5.0.0.400.run") << 200 << none << none;
}

void TestUpdateManager::listing()
{
    QFETCH(QByteArray, listing);
    QFETCH(int, status);
    QFETCH(QString, offered);
    QFETCH(QString, setupFile);

    auto manager = makeManager();
    m_server.setAnswer(listingPath, answer(listing, status));
    QSignalSpy offers(manager.get(), &UpdateManager::newVersionAvailable);
    // A refused listing gives no signal of the manager itself, so the test waits for the network
    // reply, which arrives in both cases.
    QSignalSpy replies(manager->networkAccessManager(), &QNetworkAccessManager::finished);
    manager->checkForUpdate();
    // The manager's own handler runs before the spy's wait returns.
    QVERIFY(replies.wait(10000));

    if (offered.isEmpty()) {
        QCOMPARE(offers.count(), 0);
    } else {
        QCOMPARE(offers.count(), 1);
        QCOMPARE(offers.at(0).at(0).toString(), offered);
    }
    QCOMPARE(manager->setupFileName(), setupFile);
    QCOMPARE(manager->downloadUrl(), setupFile.isEmpty() ? QString() : m_server.baseUrl() + "latest/" + setupFile);

    // One check makes one request, also after an error status.
    QCOMPARE(m_server.requests().size(), 1);
    QCOMPARE(m_server.requests().at(0).path, listingPath);
    QCOMPARE(m_server.requests().at(0).headers.value("user-agent"), userAgent);
}

void TestUpdateManager::channelFromSettings()
{
    // Set before the manager is made. The value becomes the folder below the base URL, and without
    // the key the folder is "latest".
    SettingsManager::settingsManager()->persistantSettings()->setValue(QStringLiteral("updateChannel"),
                                                                       QStringLiteral("beta"));
    auto manager = makeManager();
    QCOMPARE(manager->channelUrl(), m_server.baseUrl() + "beta/");
    m_server.setAnswer("/quellar5/beta/", answer(installerName));
    QSignalSpy offers(manager.get(), &UpdateManager::newVersionAvailable);
    manager->checkForUpdate();
    QVERIFY(offers.wait(10000));
    QCOMPARE(manager->downloadUrl(), m_server.baseUrl() + "beta/" + installerName);

    SettingsManager::settingsManager()->persistantSettings()->remove(QStringLiteral("updateChannel"));
    QCOMPARE(makeManager()->channelUrl(), m_server.baseUrl() + "latest/");
}

void TestUpdateManager::download_data()
{
    QTest::addColumn<UpdateTestServer::Answer>("installer");
    QTest::addColumn<UpdateTestServer::Answer>("signature");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("accepted");

    // The installer and the keys exist already, because initTestCase() runs before the data
    // functions.
    const QByteArray good = m_installer;
    const QByteArray signature = m_key->sign(good);
    const qint64 roomy = UpdateManager::defaultDownloadLimit;
    QByteArray flipped = good;
    // One changed bit in the middle keeps the size the same, so the length cannot give the change
    // away and the signature has to.
    flipped[flipped.size() / 2] = char(flipped.at(flipped.size() / 2) ^ 0x01);
    UpdateTestServer::Answer unannounced = answer(good);
    unannounced.sendLength = false;
    UpdateTestServer::Answer redirect = answer("moved", 302);
    redirect.location = mirrorPath;
    UpdateTestServer::Answer loop = answer("again", 302);
    // Redirects to its own path, so the download ends only if the number of redirects is bounded.
    loop.location = installerPath;
    UpdateTestServer::Answer cutShort = answer(good);
    // Still announces the full length but closes after half of it, 204822 of 409645 bytes. The
    // truncated row below differs: its shorter body has a matching length, and the signature check
    // must catch it.
    cutShort.closeAfter = good.size() / 2;
    UpdateTestServer::Answer signatureRedirect = answer("moved", 302);
    signatureRedirect.location = "/quellar5/mirror/installer.run.sig";

    QTest::newRow("signed") << answer(good) << answer(signature) << roomy << true;
    QTest::newRow("signed, no length") << unannounced << answer(signature) << roomy << true;
    QTest::newRow("signed, one redirect") << redirect << answer(signature) << roomy << true;
    QTest::newRow("signature redirected") << answer(good) << signatureRedirect << roomy << true;
    QTest::newRow("flipped byte") << answer(flipped) << answer(signature) << roomy << false;
    QTest::newRow("truncated installer") << answer(good.left(good.size() - 1)) << answer(signature) << roomy
                                         << false;
    QTest::newRow("no signature") << answer(good) << answer("not here", 404) << roomy << false;
    QTest::newRow("empty signature") << answer(good) << answer(QByteArray()) << roomy << false;
    QTest::newRow("garbage signature") << answer(good) << answer("not a signature at all") << roomy << false;
    QTest::newRow("signature of another key") << answer(good) << answer(m_otherKey->sign(good)) << roomy << false;
    // The body is a valid signature, so the status alone must lead to the refusal.
    QTest::newRow("signature server error") << answer(good) << answer(signature, 500) << roomy << false;
    QTest::newRow("oversize signature") << answer(good)
                                        << answer(QByteArray(UpdateManager::signatureLimit + 1, 'x')) << roomy
                                        << false;
    QTest::newRow("installer 404") << answer("not here", 404) << answer(signature) << roomy << false;
    QTest::newRow("installer 500") << answer(good, 500) << answer(signature) << roomy << false;
    QTest::newRow("redirect loop") << loop << answer(signature) << roomy << false;
    QTest::newRow("closed short of its length") << cutShort << answer(signature) << roomy << false;
    // The limit is one byte below the size. With a length in the header the excess is known at the
    // start; in the next row it shows only as the bytes are counted.
    QTest::newRow("oversize, announced") << answer(good) << answer(signature) << qint64(good.size() - 1) << false;
    QTest::newRow("oversize, unannounced") << unannounced << answer(signature) << qint64(good.size() - 1)
                                           << false;
    // The limit is inclusive: a file of exactly that size is accepted.
    QTest::newRow("exactly the limit") << answer(good) << answer(signature) << qint64(good.size()) << true;
}

void TestUpdateManager::download()
{
    QFETCH(UpdateTestServer::Answer, installer);
    QFETCH(UpdateTestServer::Answer, signature);
    QFETCH(qint64, limit);
    QFETCH(bool, accepted);

    auto manager = makeManager();
    manager->setDownloadLimit(limit);
    offerNewVersion(manager.get());
    m_server.setAnswer(installerPath, installer);
    m_server.setAnswer(signaturePath, signature);
    // Only the redirect rows reach the mirror; the other rows leave these answers unused.
    m_server.setAnswer(mirrorPath, answer(m_installer));
    m_server.setAnswer(mirrorPath + ".sig", answer(m_key->sign(m_installer)));

    QSignalSpy finished(manager.get(), &UpdateManager::downloadFinished);
    QSignalSpy canceled(manager.get(), &UpdateManager::downloadCanceled);
    QSignalSpy progress(manager.get(), &UpdateManager::downloadProgressUpdate);
    manager->installUpdate();
    // The signal comes for success and refusal alike, and its argument tells which. A refusal must
    // not be reported as a cancel.
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), accepted);
    QCOMPARE(canceled.count(), 0);

    // Covers the listing, both downloads and any redirected requests.
    for (const UpdateTestServer::Request& request : m_server.requests())
        QCOMPARE(request.headers.value("user-agent"), userAgent);
    // The request and at most five redirects; the toolkit may send a request once
    // more when the server has closed the connection under it.
    QVERIFY2(m_server.requestCount(installerPath) <= 2 * 6,
             qPrintable(QString::number(m_server.requestCount(installerPath))));

    const QString folder = UpdateManager::downloadFolder();
    if (!accepted) {
        verifyNothingLeft();
        return;
    }
    // The folder string is joined without a separator, so it has to end in one. The absolute form
    // is what the launcher is expected to receive.
    const QString stored = QFileInfo(folder + installerName).absoluteFilePath();
    // The installer must be the sole entry, so the signature may not stay beside it.
    QCOMPARE(filesIn(folder), QStringList {QString::fromLatin1(installerName)});
    QCOMPARE(readFile(stored), m_installer);
    QVERIFY(QFileInfo(stored).permissions() & QFileDevice::ExeOwner);
    // The order counts: the program may quit only after the installer has been started.
    QCOMPARE(m_events, (QStringList {QStringLiteral("start ") + stored, QStringLiteral("quit")}));

    QVERIFY(!progress.isEmpty());
    // Without an announced length the total is reported as -1, as Qt does for downloads of unknown
    // size.
    const qlonglong total = installer.sendLength ? qlonglong(m_installer.size()) : qlonglong(-1);
    for (const QList<QVariant>& step : progress)
        QCOMPARE(step.at(1).toLongLong(), total);
    QCOMPARE(progress.last().at(0).toLongLong(), qlonglong(m_installer.size()));
}

void TestUpdateManager::cancel_data()
{
    QTest::addColumn<QString>("phase");
    QTest::newRow("while the signature comes") << QStringLiteral("signature");
    QTest::newRow("during the installer download") << QStringLiteral("installer");
    QTest::newRow("while waiting for the tasks to end") << QStringLiteral("waiting");
}

void TestUpdateManager::cancel()
{
    QFETCH(QString, phase);

    auto manager = makeManager();
    offerNewVersion(manager.get());
    serveSignedInstaller();
    QSignalSpy stalled(&m_server, &UpdateTestServer::stalled);
    if (phase == QLatin1String("signature")) {
        UpdateTestServer::Answer slow = answer(m_key->sign(m_installer));
        // Holds the signature after its first 10 bytes, so the cancel comes while it is
        // incomplete.
        slow.stallAfter = 10;
        m_server.setAnswer(signaturePath, slow);
    } else if (phase == QLatin1String("installer")) {
        UpdateTestServer::Answer slow = answer(m_installer);
        slow.stallAfter = m_installer.size() / 2;
        slow.trickle = 1024;
        m_server.setAnswer(installerPath, slow);
    } else {
        // With a task running, the finished download has to wait, which gives the third phase its
        // moment to cancel.
        BusyTasks::busyTasks()->begin(QStringLiteral("import"));
    }

    QSignalSpy finished(manager.get(), &UpdateManager::downloadFinished);
    QSignalSpy canceled(manager.get(), &UpdateManager::downloadCanceled);
    QSignalSpy progress(manager.get(), &UpdateManager::downloadProgressUpdate);
    manager->installUpdate();
    if (phase == QLatin1String("waiting")) {
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        QVERIFY(QFileInfo::exists(UpdateManager::downloadFolder() + installerName));
        // Forgets the expected signal, so that the zero count after the cancel shows that no
        // second one came.
        finished.clear();
    } else if (phase == QLatin1String("signature")) {
        QVERIFY(stalled.wait(10000));
    } else {
        // A first progress signal may report 0 bytes, so this waits until some data has really
        // arrived.
        QTRY_VERIFY2_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(0).toLongLong() > 0,
                                  "no progress", 10000);
    }

    manager->cancelUpdate();
    // Passes whether the signal comes inside cancelUpdate() or later from the event loop.
    QTRY_COMPARE_WITH_TIMEOUT(canceled.count(), 1, 10000);
    QCOMPARE(finished.count(), 0);
    // The task ends after the cancel and before the check, because the end of the last task is
    // what would start a waiting installer.
    BusyTasks::busyTasks()->end(QStringLiteral("import"));
    verifyNothingLeft();

    // Idle again: a second cancel does nothing, and a new download runs through.
    manager->cancelUpdate();
    QCOMPARE(canceled.count(), 1);
    // Puts the plain answers back; the slow ones would hold up the second download too.
    serveSignedInstaller();
    manager->installUpdate();
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QCOMPARE(m_events.size(), 2);
}

void TestUpdateManager::checkDuringDownloadKeepsItsInstaller()
{
    auto manager = makeManager();
    offerNewVersion(manager.get());
    serveSignedInstaller();
    UpdateTestServer::Answer slow = answer(m_installer);
    // The slowed transfer has to outlast the second check. The wait for the finished signal
    // further down needs a new emission and would time out if the download had ended before.
    slow.stallAfter = m_installer.size();
    slow.trickle = 4096;
    m_server.setAnswer(installerPath, slow);

    QSignalSpy finished(manager.get(), &UpdateManager::downloadFinished);
    QSignalSpy progress(manager.get(), &UpdateManager::downloadProgressUpdate);
    QSignalSpy offers(manager.get(), &UpdateManager::newVersionAvailable);
    manager->installUpdate();
    QVERIFY(progress.wait(10000));
    m_server.setAnswer(listingPath, answer("Quellar-Setup-5.0.0.500.run"));
    manager->checkForUpdate();
    QVERIFY(offers.wait(10000));
    // The remembered name moves on to 500 while the running download must keep the name 400 it
    // began with, as the stored file and the start event show.
    QCOMPARE(manager->setupFileName(), QStringLiteral("Quellar-Setup-5.0.0.500.run"));

    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    const QString stored = QFileInfo(UpdateManager::downloadFolder() + installerName).absoluteFilePath();
    QCOMPARE(filesIn(UpdateManager::downloadFolder()), QStringList {QString::fromLatin1(installerName)});
    QCOMPARE(m_events, (QStringList {QStringLiteral("start ") + stored, QStringLiteral("quit")}));
}

void TestUpdateManager::busyTasksDelayTheStart()
{
    auto manager = makeManager();
    offerNewVersion(manager.get());
    serveSignedInstaller();
    BusyTasks* tasks = BusyTasks::busyTasks();
    // Two tasks, so that ending the first shows that the start waits for all of them and not for
    // just one.
    tasks->begin(QStringLiteral("export"));
    tasks->begin(QStringLiteral("format"));

    QSignalSpy finished(manager.get(), &UpdateManager::downloadFinished);
    manager->installUpdate();
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    const QString stored = QFileInfo(UpdateManager::downloadFolder() + installerName).absoluteFilePath();
    QVERIFY(QFileInfo::exists(stored));
    QVERIFY(m_events.isEmpty());

    tasks->end(QStringLiteral("export"));
    QVERIFY(m_events.isEmpty());
    // Ended on another thread, as an export worker does.
    QThread* worker = QThread::create([tasks] { tasks->end(QStringLiteral("format")); });
    worker->start();
    // Blocks this thread until the worker is done, which must be so before it is deleted. A notice
    // queued for this thread can be handled only afterwards, hence the polling check below.
    QVERIFY(worker->wait(10000));
    delete worker;
    QTRY_COMPARE_WITH_TIMEOUT(m_events.size(), 2, 10000);
    QCOMPARE(m_events, (QStringList {QStringLiteral("start ") + stored, QStringLiteral("quit")}));

    // Once started, later busy changes start nothing again.
    tasks->begin(QStringLiteral("export"));
    tasks->end(QStringLiteral("export"));
    QCOMPARE(m_events.size(), 2);
}

void TestUpdateManager::failedStartKeepsTheProgram()
{
    m_launchSucceeds = false;
    auto manager = makeManager();
    offerNewVersion(manager.get());
    serveSignedInstaller();
    QSignalSpy finished(manager.get(), &UpdateManager::downloadFinished);
    manager->installUpdate();
    QVERIFY(finished.wait(10000));
    // The result covers download and signature only, so it stays true although the start fails.
    QCOMPARE(finished.at(0).at(0).toBool(), true);

    const QString stored = QFileInfo(UpdateManager::downloadFolder() + installerName).absoluteFilePath();
    // There is no "quit" after the failed start: the program keeps running, the installer is
    // removed and the error goes to the log.
    QCOMPARE(m_events, QStringList {QStringLiteral("start ") + stored});
    QVERIFY(filesIn(UpdateManager::downloadFolder()).isEmpty());
    const QString log = OemManager::getLogDirectory() + QStringLiteral("log_")
                        + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
    QVERIFY(readFile(log).contains("Error - The installer could not be started: " + stored.toUtf8()));
}

void TestUpdateManager::launcherStartsTheScriptItself()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The script uses relative names, so the marker appears here only if the launcher makes the
    // script's folder the working directory. Writing to another name and renaming it means the
    // marker is complete once it exists.
    const QString marker = folder.filePath(QStringLiteral("started"));
    const QString script = folder.filePath(QStringLiteral("Quellar-Setup-5.0.0.400.run"));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Records its argument count and working directory, then leaves the marker.
    file.write("#!/bin/sh\necho \"$# $(pwd)\" > started.tmp && mv started.tmp started\n");
    // Flushes the script to disk and closes it; Linux refuses to execute a file that is still open
    // for writing.
    file.close();

    QVERIFY(!launchInstaller(script));   // not executable yet
    QVERIFY(QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QVERIFY(!launchInstaller(QStringLiteral("Quellar-Setup-5.0.0.400.run")));   // relative
    QVERIFY(!launchInstaller(folder.filePath(QStringLiteral("missing.run"))));
    QVERIFY(launchInstaller(script));
    // The launcher returns without waiting for the script, so the marker is polled for.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 10000);
    // Expects no arguments and the script's own folder, in the form "0 /path/of/folder". The
    // canonical path keeps a symbolic link in the temporary path from causing a mismatch.
    QCOMPARE(readFile(marker).trimmed(), "0 " + QFileInfo(folder.path()).canonicalFilePath().toUtf8());
}

QTEST_GUILESS_MAIN(TestUpdateManager)
#include "tst_updatemanager.moc"
