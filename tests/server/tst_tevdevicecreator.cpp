/*
 * Checks the path from stored server settings to an opened recording without any server. A creator
 * built from the settings and a stream maker is registered for TEV files, and reading a file's
 * header makes it call the maker with a path and a link config. The maker here notes both and
 * returns a buffer with a prepared header. The settings manager is made once for all tests, while
 * the registered creator is taken away after each one.
 */
#include "CredentialStore.h"
#include "MemoryCredentialStore.h"
#include "NvrPlaybackFile.h"
#include "NvrWriter.h"
#include "OemManager.h"
#include "RecordingDeviceFactory.h"
#include "Settings.h"
#include "SettingsManager.h"
#include "TevDeviceCreator.h"
#include "QtMessageGuard.h"

#include <QBuffer>
#include <QtTest>

#include <memory>

namespace {
// Mixes separators: the folder part uses backslashes and ends in one, directly followed by a slash
// before the file name.
const QString ServerPath = QStringLiteral("\\\\share\\Truck 7\\/0000000000001234-190305-081500-082000-1HU70CC1F001.nvr");

// Copy of what one call of the stream maker received, kept so that it can be checked after the
// read.
struct StreamRequest {
    QString path;
    TevLinkConfig config;
};
}

class TestTevDeviceCreator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void serverRecordingReadThroughTheServerLayer();
    void noStreamMakerNoDevice();

private:
    std::unique_ptr<SettingsManager> m_settings;
};

// The application's names and the in-memory credential store must be in place before
// SettingsManager is created, so that it starts with them.
void TestTevDeviceCreator::initTestCase()
{
    OemManager* oem = OemManager::oemManager();
    QCoreApplication::setOrganizationName(oem->productCompany());
    QCoreApplication::setOrganizationDomain(oem->productDomain());
    QCoreApplication::setApplicationName(oem->productName());
    CredentialStore::setDefaultStore(std::make_shared<MemoryCredentialStore>());
    QtMessageGuard::install();
    m_settings = std::make_unique<SettingsManager>();
}

void TestTevDeviceCreator::cleanup()
{
    // The creator holds a stream maker that refers to locals of the test function, so it must not
    // stay registered once that function has returned.
    RecordingDeviceFactory::setCreator(NvrPlaybackFile::TEV, {});
    QTMESSAGEGUARD_VERIFY_NONE();
}

void TestTevDeviceCreator::serverRecordingReadThroughTheServerLayer()
{
    Settings* store = m_settings->persistantSettings();
    store->setValue(QStringLiteral("tevAddress"), QStringLiteral("127.0.0.1"));
    store->setValue(QStringLiteral("tevPort"), 4600);
    store->setValue(QStringLiteral("tevShareKey"), QStringLiteral("key-1"));
    // Keys are stored as hex text: these 32 digits must arrive in the config as 16 bytes, which
    // the toHex() comparisons below confirm.
    store->setValue(QStringLiteral("tevCipherKey"), QStringLiteral("000102030405060708090a0b0c0d0e0f"));
    store->setValue(QStringLiteral("tevCipherIv"), QStringLiteral("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"));
    store->setValue(QStringLiteral("tevServerId"), QStringLiteral("abcd"));

    // Built for the same file name that ends ServerPath.
    const QByteArray header = NvrWriter::headerArea(NvrRecordingPlan::Header(),
                                                    QStringLiteral("0000000000001234-190305-081500-082000-1HU70CC1F001.nvr"));
    QList<StreamRequest> requests;
    RecordingDeviceFactory::setCreator(
        NvrPlaybackFile::TEV,
        TevDeviceCreator::creator(m_settings.get(),
                                  [&](const QString& path, const TevLinkConfig& config) {
                                      requests.append({path, config});
                                      // A new, still unopened buffer for each call, so a second
                                      // read starts at the first byte again.
                                      auto* buffer = new QBuffer;
                                      buffer->setData(header);
                                      return buffer;
                                  }));

    NvrPlaybackFile file(ServerPath, NvrPlaybackFile::TEV);
    QCOMPARE(file.ReadHeader(), header);
    // One header read opens exactly one stream, and constructing the file object opens none beyond
    // it.
    QCOMPARE(requests.size(), 1);
    // Compared with the path as the file object reports it, not with the spelling in ServerPath.
    QCOMPARE(requests.at(0).path, file.FilePath());
    QCOMPARE(requests.at(0).config.host, QStringLiteral("127.0.0.1"));
    QCOMPARE(requests.at(0).config.port, 4600);
    QCOMPARE(requests.at(0).config.shareKey, QStringLiteral("key-1"));
    QCOMPARE(requests.at(0).config.cipherKey.toHex(), QByteArray("000102030405060708090a0b0c0d0e0f"));
    QCOMPARE(requests.at(0).config.cipherIv.toHex(), QByteArray("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"));
    QCOMPARE(requests.at(0).config.serverId, QStringLiteral("abcd"));
    QVERIFY(requests.at(0).config.problem().isEmpty());

    // A changed setting counts from the next recording opened.
    store->setValue(QStringLiteral("tevPort"), 4601);
    store->setValue(QStringLiteral("tevShareKey"), QStringLiteral("key-2"));
    // The same file object and the same creator are used again. The new port and key can only
    // arrive if the settings are read at each opening, not once when the creator is made.
    QCOMPARE(file.ReadHeader(), header);
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(1).config.port, 4601);
    QCOMPARE(requests.at(1).config.shareKey, QStringLiteral("key-2"));
}

void TestTevDeviceCreator::noStreamMakerNoDevice()
{
    // Without a stream maker, or without settings as in the next check, the result is an empty
    // function instead of a creator that fails later.
    QVERIFY(!TevDeviceCreator::creator(m_settings.get(), {}));
    QVERIFY(!TevDeviceCreator::creator(nullptr, [](const QString&, const TevLinkConfig&) {
        return static_cast<QIODevice*>(new QBuffer);
    }));

    // Registering the empty creator has to be harmless: opening gives no device, and reading the
    // header gives an empty array.
    RecordingDeviceFactory::setCreator(NvrPlaybackFile::TEV, TevDeviceCreator::creator(m_settings.get(), {}));
    QVERIFY(!RecordingDeviceFactory::open(NvrPlaybackFile::TEV, ServerPath));
    NvrPlaybackFile file(ServerPath, NvrPlaybackFile::TEV);
    QVERIFY(file.ReadHeader().isEmpty());
}

QTEST_GUILESS_MAIN(TestTevDeviceCreator)
#include "tst_tevdevicecreator.moc"
