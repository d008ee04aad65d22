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
const QString ServerPath = QStringLiteral("\\\\share\\Truck 7\\/0000000000001234-190305-081500-082000-1HU70CC1F001.nvr");

struct StreamRequest {
    QString path;
    QString host;
    int port = 0;
    QString shareKey;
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
    RecordingDeviceFactory::setCreator(NvrPlaybackFile::TEV, {});
    const QStringList warnings = QtMessageGuard::take();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

void TestTevDeviceCreator::serverRecordingReadThroughTheServerLayer()
{
    Settings* store = m_settings->persistantSettings();
    store->setValue(QStringLiteral("tevAddress"), QStringLiteral("127.0.0.1"));
    store->setValue(QStringLiteral("tevPort"), 4600);
    store->setValue(QStringLiteral("tevShareKey"), QStringLiteral("key-1"));

    const QByteArray header = NvrWriter::headerArea(NvrRecordingPlan::Header(),
                                                    QStringLiteral("0000000000001234-190305-081500-082000-1HU70CC1F001.nvr"));
    QList<StreamRequest> requests;
    RecordingDeviceFactory::setCreator(
        NvrPlaybackFile::TEV,
        TevDeviceCreator::creator(m_settings.get(),
                                  [&](const QString& path, const QString& host, int port, const QString& key) {
                                      requests.append({path, host, port, key});
                                      auto* buffer = new QBuffer;
                                      buffer->setData(header);
                                      return buffer;
                                  }));

    NvrPlaybackFile file(ServerPath, NvrPlaybackFile::TEV);
    QCOMPARE(file.ReadHeader(), header);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.at(0).path, file.FilePath());
    QCOMPARE(requests.at(0).host, QStringLiteral("127.0.0.1"));
    QCOMPARE(requests.at(0).port, 4600);
    QCOMPARE(requests.at(0).shareKey, QStringLiteral("key-1"));

    // A changed setting counts from the next recording opened.
    store->setValue(QStringLiteral("tevPort"), 4601);
    store->setValue(QStringLiteral("tevShareKey"), QStringLiteral("key-2"));
    QCOMPARE(file.ReadHeader(), header);
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(1).port, 4601);
    QCOMPARE(requests.at(1).shareKey, QStringLiteral("key-2"));
}

void TestTevDeviceCreator::noStreamMakerNoDevice()
{
    QVERIFY(!TevDeviceCreator::creator(m_settings.get(), {}));
    QVERIFY(!TevDeviceCreator::creator(nullptr, [](const QString&, const QString&, int, const QString&) {
        return static_cast<QIODevice*>(new QBuffer);
    }));

    RecordingDeviceFactory::setCreator(NvrPlaybackFile::TEV, TevDeviceCreator::creator(m_settings.get(), {}));
    QVERIFY(!RecordingDeviceFactory::open(NvrPlaybackFile::TEV, ServerPath));
    NvrPlaybackFile file(ServerPath, NvrPlaybackFile::TEV);
    QVERIFY(file.ReadHeader().isEmpty());
}

QTEST_GUILESS_MAIN(TestTevDeviceCreator)
#include "tst_tevdevicecreator.moc"
