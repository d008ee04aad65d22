/*
 * Runs the Qt Quick tests found in QUICK_TEST_SOURCE_DIR inside one process that main() prepares
 * step by step: identity and default credential store first, then the application object, the
 * export environment and the QML types. The setup object then receives each engine the test runner
 * creates and fills its root context. Those engines share one library, frame factory, fixture,
 * update manager and settings bridge, so what one test file changes in them is still there for the
 * next.
 */
#include "MainQmlFixture.h"
#include "QtMessageGuard.h"

#include "AvExportManager.h"
#include "FakeUpdateManager.h"
#include "CredentialStore.h"
#include "FilepathConverter.h"
#include "FrameManagerFactory.h"
#include "LogManager.h"
#include "MemoryCredentialStore.h"
#include "MetadataAdapter.h"
#include "QmlContextObjects.h"
#include "NvrFileManager.h"
#include "OemManager.h"
#include "QmlRegistration.h"
#include "RegisterQmlMedia.h"
#include "SettingsBridge.h"
#include "SettingsManager.h"
#include "SingleApplication.h"
#include "TevManager.h"

#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QUrl>
#include <QtQuickTest>
#include <QtWebEngine/qtwebengineglobal.h>

#include <memory>

// The main window and its file list over real recordings, with the program's own
// application object, library, playback engine, settings and QML types, and their
// logic as tables. The context objects are published as the program publishes them.
class MainQmlSetup : public QObject
{
    Q_OBJECT

public:
    explicit MainQmlSetup(SingleApplication* application)
        : m_application(application)
        , m_fixture(application)
    {
    }

public slots:
    // Qt Quick Test finds this slot by its name and signature and calls it before loading the test
    // file into the engine, so the context properties exist when the first binding is evaluated.
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        // The runner makes a new engine for each test file. Only the first call creates the
        // library and factory; later calls publish the same two again.
        if (!m_library) {
            m_library = std::make_unique<NvrFileManager>(TevManager::tevManager());
            m_factory = std::make_unique<FrameManagerFactory>(MetadataAdapter::currentMetadata(),
                                                              LogManager::logManager());
        }
        QmlContextObjects objects;
        objects.mainApplication = m_application;
        // The map page lies beside the program.
        objects.workingDirectory = QUrl::fromLocalFile(QStringLiteral(QUELLAR_BINARY_DIR));
        objects.oemManager = OemManager::oemManager();
        objects.settingsManager = SettingsManager::settingsManager();
        objects.tevConnection = TevManager::tevManager();
        objects.nvrFileManager = m_library.get();
        objects.frameManagerFactory = m_factory.get();
        objects.currentMetadata = MetadataAdapter::currentMetadata();
        objects.filepathConverter = FilepathConverter::pathConverter();
        objects.logManager = LogManager::logManager();
        objects.updateManager = &m_updates;
        objects.settingsBridge = &m_recorderConfiguration;
        QQmlContext* context = engine->rootContext();
        objects.publish(context);
        // A context property does not take ownership: both objects stay members of the setup,
        // which outlives the engines.
        context->setContextProperty(QStringLiteral("fixture"), &m_fixture);
        context->setContextProperty(QStringLiteral("qtWarnings"), &m_warnings);
    }

private:
    SingleApplication* m_application;
    // Members are destroyed in reverse order, so the factory goes before the library.
    std::unique_ptr<NvrFileManager> m_library;
    std::unique_ptr<FrameManagerFactory> m_factory;
    MainQmlFixture m_fixture;
    FakeUpdateManager m_updates;
    SettingsBridge m_recorderConfiguration;
    QtMessageGuard m_warnings;
};

int main(int argc, char** argv)
{
    OemManager* oem = OemManager::oemManager();
    // QSettings and QStandardPaths derive default locations from these names, so they are set
    // before later code can ask.
    QCoreApplication::setOrganizationName(oem->productCompany());
    QCoreApplication::setOrganizationDomain(oem->productDomain());
    QCoreApplication::setApplicationName(oem->productName());
    CredentialStore::setDefaultStore(std::make_shared<MemoryCredentialStore>());
    // Must precede the application object, because WebEngine needs OpenGL context sharing arranged
    // before that is constructed.
    QtWebEngine::initialize();
    SingleApplication application(argc, argv);
    // As start-up does: the export windows' managers find Debian's ffmpeg.
    ExportEnvironment exportEnvironment;
    exportEnvironment.ffmpegProgram = ExportEnvironment::findFfmpeg();
    exportEnvironment.dataFolder = oem->appDataPath();
    AvExportManager::setDefaultEnvironment(exportEnvironment);
    // Types must be registered before the runner loads QML that imports them.
    registerMetaTypes();
    RegisterQmlMedia();
    registerQmlTypes();
    QTEST_SET_MAIN_SOURCE_PATH
    MainQmlSetup setup(&application);
    // The runner uses the existing application object instead of creating its own.
    return quick_test_main_with_setup(argc, argv, QUICK_TEST_NAME, QUICK_TEST_SOURCE_DIR, &setup);
}

#include "tst_mainqml.moc"
