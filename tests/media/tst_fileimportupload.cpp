// The card import to the storage server, against the project's test server
// (tools/tevsim) run as a process: packets of 65,536 bytes, a server that holds the
// file already, a refused packet, no connection, and cancel in the middle of an upload.

#include "CredentialStore.h"
#include "FileImportFilter.h"
#include "FileImporter.h"
#include "ImportTestSupport.h"
#include "MemoryCredentialStore.h"
#include "QtMessageGuard.h"
#include "ServerTestSupport.h"
#include "Settings.h"
#include "SettingsManager.h"
#include "TevManager.h"
#include "TevsimProcess.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace ImportTestSupport;

class TestFileImportUpload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void uploadsInPackets();
    void serverHoldsTheFileAlready();
    void refusedPacketCancelsThatUpload();
    void notConnected();
    void cancelDuringAnUpload();

private:
    /// Starts tevsim serving served (an empty folder when empty) and connects the
    /// program's connection to it.
    void startServer(const QString& served = QString(), const QStringList& faults = QStringList());
    QString card(const QString& name, const QList<qint64>& sizes);
    Outcome upload(const QString& card);
    QStringList requests() const;
    /// The files the server stored, by name, hidden partial ones included.
    QStringList stored() const;

    QTemporaryDir m_dir;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<TevsimProcess> m_sim;
    TevLinkConfig m_config;
    QString m_served;
    int m_runs = 0;
};

void TestFileImportUpload::initTestCase()
{
    CredentialStore::setDefaultStore(std::make_shared<MemoryCredentialStore>());
    QStandardPaths::setTestModeEnabled(true);
    QtMessageGuard::install();
    QVERIFY(m_dir.isValid());
    m_config = ServerTestSupport::linkConfig(0);
    m_settings.reset(new Settings(m_dir.filePath(QStringLiteral("setings.ini")), QSettings::IniFormat));
    m_settings->setValue(QStringLiteral("tevCipherKey"), QString::fromLatin1(m_config.cipherKey.toHex()));
    m_settings->setValue(QStringLiteral("tevCipherIv"), QString::fromLatin1(m_config.cipherIv.toHex()));
    m_settings->setValue(QStringLiteral("tevServerId"), m_config.serverId);
    TevManager::tevManager()->setSettings(m_settings.get());
    SettingsManager::settingsManager()->persistantSettings()->setValue(QStringLiteral("importLocation"),
                                                                        m_dir.filePath(QStringLiteral("unused")));
}

void TestFileImportUpload::cleanup()
{
    TevManager::tevManager()->disconnect();
    if (m_sim)
        m_sim->stop();
    m_sim.reset();
    QVERIFY(waitUntilIdle());
    QTMESSAGEGUARD_VERIFY_NONE();
}

void TestFileImportUpload::startServer(const QString& served, const QStringList& faults)
{
    ++m_runs;
    const QString work = m_dir.filePath(QStringLiteral("server-%1").arg(m_runs));
    m_served = served.isEmpty() ? QDir(work).filePath(QStringLiteral("served")) : served;
    QVERIFY(QDir().mkpath(work));
    QVERIFY(QDir().mkpath(m_served));
    m_sim.reset(new TevsimProcess);
    QString error;
    QVERIFY2(m_sim->start(QStringLiteral(TEVSIM_BINARY), m_served, m_config, work, faults, &error), qPrintable(error));
    TevManager* tev = TevManager::tevManager();
    QVERIFY(tev->connectTev(QStringLiteral("127.0.0.1"), m_sim->port(), m_config.shareKey));
    QTRY_COMPARE_WITH_TIMEOUT(tev->getLinkState(), TevManager::Connected, 30000);
}

QString TestFileImportUpload::card(const QString& name, const QList<qint64>& sizes)
{
    const QString folder = m_dir.filePath(name);
    for (int i = 0; i < sizes.size(); ++i) {
        Recording recording;
        recording.start = recording.start.addSecs(600 * i);
        recording.vehicle = QStringLiteral("BUS-%1").arg(i + 1);
        recording.padToSize = sizes.at(i);
        if (recording.writeInto(folder).isEmpty())
            return QString();
    }
    return folder;
}

Outcome TestFileImportUpload::upload(const QString& card)
{
    FileImporter importer;
    OutcomeRecorder recorder(&importer);
    FileImportFilter filter;
    filter.importPath = card;
    importer.importFilesAsync(&filter, FileImporter::TEV);
    if (!recorder.wait())
        return Outcome();
    return recorder.outcome();
}

QStringList TestFileImportUpload::requests() const
{
    QStringList names;
    for (const QString& line : m_sim->log()) {
        const QStringList fields = line.split(QLatin1Char(' '));
        if (fields.size() >= 3 && fields.at(2) != QLatin1String("!"))
            names << fields.at(2);
    }
    return names;
}

QStringList TestFileImportUpload::stored() const
{
    QStringList names;
    for (const QString& path : filesBelow(QDir(m_served).filePath(QStringLiteral("uploads"))))
        names << QFileInfo(path).fileName();
    return names;
}

void TestFileImportUpload::uploadsInPackets()
{
    // 3 packets and a part of one; exactly 2 packets.
    const QString folder = card(QStringLiteral("card-packets"), {3 * 65536 + 1234, 2 * 65536});
    QVERIFY(!folder.isEmpty());
    startServer();
    if (QTest::currentTestFailed())
        return;
    const Outcome outcome = upload(folder);
    QCOMPARE(outcome.finished, 1);
    QVERIFY(outcome.isTev);
    QVERIFY(outcome.failed.isEmpty());
    QCOMPARE(outcome.total(), 2);

    QStringList names;
    for (const QString& path : filesBelow(folder))
        names << QFileInfo(path).fileName();
    QStringList landed = stored();
    landed.sort();
    QCOMPARE(landed, names);
    for (const QString& name : names)
        QCOMPARE(sha256(QDir(m_served).filePath(QStringLiteral("uploads/") + name)),
                 sha256(QDir(folder).filePath(name)));
    const QStringList sent = requests();
    QCOMPARE(sent.count(QStringLiteral("ImportStart")), 2);
    QCOMPARE(sent.count(QStringLiteral("ImportPacket")), 4 + 2);
    QCOMPARE(sent.count(QStringLiteral("ImportFinished")), 2);
    QCOMPARE(sent.count(QStringLiteral("ImportCancel")), 0);
}

void TestFileImportUpload::serverHoldsTheFileAlready()
{
    const QString folder = card(QStringLiteral("card-held"), {0, 0});
    QVERIFY(!folder.isEmpty());
    // The server lists the card's own recordings.
    startServer(folder);
    if (QTest::currentTestFailed())
        return;
    const Outcome outcome = upload(folder);
    QCOMPARE(outcome.finished, 1);
    QVERIFY(outcome.failed.isEmpty());
    QCOMPARE(outcome.total(), 2);
    const QStringList sent = requests();
    QCOMPARE(sent.count(QStringLiteral("ImportStart")), 2);
    QCOMPARE(sent.count(QStringLiteral("ImportPacket")), 0);
    QCOMPARE(sent.count(QStringLiteral("ImportFinished")), 0);
}

void TestFileImportUpload::refusedPacketCancelsThatUpload()
{
    const QString folder = card(QStringLiteral("card-refused"), {3 * 65536 + 10, 3 * 65536 + 20});
    QVERIFY(!folder.isEmpty());
    startServer(QString(), {QStringLiteral("refuse-packet:2")});
    if (QTest::currentTestFailed())
        return;
    const Outcome outcome = upload(folder);
    QCOMPARE(outcome.finished, 1);
    QCOMPARE(outcome.total(), 2);
    QCOMPARE(outcome.failed.size(), 1);
    // The job goes on with the next recording, which arrives whole.
    QStringList names;
    for (const QString& path : filesBelow(folder))
        names << QFileInfo(path).fileName();
    names.removeAll(outcome.failed.first());
    QTRY_COMPARE_WITH_TIMEOUT(stored(), names, 20000);
    // Packet 2 refused: ImportCancel at once, neither packet 3 nor 4 nor ImportFinished for it.
    const QStringList sent = requests();
    QVERIFY(sent.size() >= 5);
    QCOMPARE(sent.mid(sent.indexOf(QStringLiteral("ImportStart")), 4),
             (QStringList{"ImportStart", "ImportPacket", "ImportPacket", "ImportCancel"}));
    QCOMPARE(sent.count(QStringLiteral("ImportFinished")), 1);
    QCOMPARE(sent.count(QStringLiteral("ImportPacket")), 2 + 4);
}

void TestFileImportUpload::notConnected()
{
    const QString folder = card(QStringLiteral("card-offline"), {0, 0});
    QVERIFY(!folder.isEmpty());
    TevManager::tevManager()->disconnect();
    const Outcome outcome = upload(folder);
    QCOMPARE(outcome.finished, 1);
    QVERIFY(outcome.isTev);
    QCOMPARE(outcome.total(), 2);
    QStringList names;
    for (const QString& path : filesBelow(folder))
        names << QFileInfo(path).fileName();
    QStringList failed = outcome.failed;
    failed.sort();
    QCOMPARE(failed, names);
}

void TestFileImportUpload::cancelDuringAnUpload()
{
    // 32 packets each, every answer late by a little: the upload takes a while.
    const QString folder = card(QStringLiteral("card-cancel"), {32 * 65536, 32 * 65536});
    QVERIFY(!folder.isEmpty());
    startServer(QString(), {QStringLiteral("delay:ImportPacket:300")});
    if (QTest::currentTestFailed())
        return;
    FileImporter importer;
    OutcomeRecorder recorder(&importer);
    FileImportFilter filter;
    filter.importPath = folder;
    importer.importFilesAsync(&filter, FileImporter::TEV);
    QTRY_VERIFY_WITH_TIMEOUT(requests().contains(QStringLiteral("ImportPacket")), 60000);
    importer.cancel();
    QVERIFY(recorder.wait());
    const Outcome& outcome = recorder.outcome();
    QCOMPARE(outcome.failed.size(), 1);
    // The file in hand has its progress signal; the next one is skipped without.
    QCOMPARE(outcome.progress, (QList<QPair<int, int>>{{1, 2}}));
    QTRY_VERIFY_WITH_TIMEOUT(requests().contains(QStringLiteral("ImportCancel")), 20000);
    const QStringList sent = requests();
    QCOMPARE(sent.count(QStringLiteral("ImportStart")), 1);
    QCOMPARE(sent.count(QStringLiteral("ImportFinished")), 0);
    QVERIFY(sent.count(QStringLiteral("ImportPacket")) < 32);
    // The server dropped the partial upload.
    QTRY_VERIFY_WITH_TIMEOUT(stored().isEmpty(), 20000);
}

QTEST_GUILESS_MAIN(TestFileImportUpload)
#include "tst_fileimportupload.moc"
