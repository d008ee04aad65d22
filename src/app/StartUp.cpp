#include "StartUp.h"

#include "AvExportManager.h"
#include "CommandLineParser.h"
#include "FilepathConverter.h"
#include "FrameManagerFactory.h"
#include "GlobalSettings.h"
#include "KeychainCredentialStore.h"
#include "LogManager.h"
#include "MessageHandler.h"
#include "MetadataAdapter.h"
#include "NvrFileManager.h"
#include "NvrPlaybackFile.h"
#include "OemManager.h"
#include "QmlContextObjects.h"
#include "QmlRegistration.h"
#include "RecordingDeviceFactory.h"
#include "RegisterQmlMedia.h"
#include "ServerRecordingCreator.h"
#include "SettingsBridge.h"
#include "SettingsManager.h"
#include "SingleApplication.h"
#include "TevDeviceCreator.h"
#include "TevManager.h"
#include "UpdateManager.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QThread>
#include <QQmlApplicationEngine>
#include <QQmlFileSelector>
#include <QUrl>

#include <cstring>
#include <thread>

#include <vlc/vlc.h>

// Qt's setter of the context that every OpenGL context of the program shares with.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

// The rendering switches are toolkit attributes that only count before the
// application object exists, so they are looked for ahead of the real parse.
void applyRenderingSwitches(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--software") == 0)
            QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
        else if (std::strcmp(argv[i], "--angle") == 0)
            QCoreApplication::setAttribute(Qt::AA_UseOpenGLES);
    }
}

// libvlc loads its plugins and the modules of a player the first time one is made;
// done on a thread of its own while the windows load, the players of the first
// recording are made without that wait. The instance keeps them loaded for the run.
class LibvlcWarmUp
{
public:
    LibvlcWarmUp()
        : m_thread([this] {
            m_instance = libvlc_new(0, nullptr);
            if (m_instance) {
                if (libvlc_media_player_t* player = libvlc_media_player_new(m_instance))
                    libvlc_media_player_release(player);
            }
        })
    {
    }
    ~LibvlcWarmUp()
    {
        m_thread.join();
        if (m_instance)
            libvlc_release(m_instance);
    }
    LibvlcWarmUp(const LibvlcWarmUp&) = delete;
    LibvlcWarmUp& operator=(const LibvlcWarmUp&) = delete;

private:
    libvlc_instance_t* m_instance = nullptr;
    std::thread m_thread;
};

// The web engine draws into the windows through an OpenGL context that every window
// shares. Made by the toolkit it would be made inside the application object; made
// here on a thread of its own, it is made while the windows load. It must exist
// before the first window draws: wait() hands it over before the event loop runs.
class SharedGlContext
{
public:
    SharedGlContext()
    {
        QThread* const gui = QCoreApplication::instance()->thread();
        const auto make = [this, gui] {
            auto* context = new QOpenGLContext;
            context->setFormat(QSurfaceFormat::defaultFormat());
            if (context->create()) {
                context->moveToThread(gui);
                m_context = context;
            } else {
                delete context;
            }
        };
        // Where contexts may not be made off the main thread it is made here.
        if (QOpenGLContext::supportsThreadedOpenGL())
            m_thread = std::thread(make);
        else
            make();
    }
    SharedGlContext(const SharedGlContext&) = delete;
    SharedGlContext& operator=(const SharedGlContext&) = delete;
    ~SharedGlContext() { wait(); }

    void wait()
    {
        if (m_thread.joinable())
            m_thread.join();
        if (m_handedOver)
            return;
        m_handedOver = true;
        // It lives for the run, as the toolkit's own would.
        if (m_context)
            qt_gl_set_global_share_context(m_context);
    }

private:
    QOpenGLContext* m_context = nullptr;
    bool m_handedOver = false;
    std::thread m_thread;
};

} // namespace

int startApplication(int& argc, char** argv)
{
    // Without a session bus, the keychain and Qt's accessibility bridge would each
    // have one started at every launch.
    KeychainCredentialStore::preventBusAutolaunch();
    OemManager* oem = OemManager::oemManager();
    QCoreApplication::setOrganizationName(oem->productCompany());
    QCoreApplication::setOrganizationDomain(oem->productDomain());
    QCoreApplication::setApplicationName(oem->productName());

    QApplication::setFont(QFont(QStringLiteral("Arial"), 10, QFont::Normal, false));

    applyRenderingSwitches(argc, argv);
    // A later start hands its arguments to the running instance and ends here.
    SingleApplication application(argc, argv);
    SharedGlContext sharedGlContext;

    CommandLineParser parser;
    parser.parseArguments(application);

    SettingsManager* settingsManager = SettingsManager::settingsManager();
    GlobalSettings* globalSettings = settingsManager->globalSettings();
    // Made absolute now: the working directory changes below.
    if (!parser.file().isEmpty())
        globalSettings->setArgFile(QFileInfo(parser.file()).absoluteFilePath());

    QCoreApplication::setAttribute(Qt::AA_Use96Dpi);

    const QString executableFolder = QCoreApplication::applicationDirPath();
    QDir::setCurrent(executableFolder);
    qputenv("VLC_PLUGIN_PATH", QDir(executableFolder).filePath(QStringLiteral("plugins")).toLocal8Bit());
    const LibvlcWarmUp libvlcWarmUp;

    if (QFileInfo::exists(QDir(executableFolder).filePath(QStringLiteral("disabletev.dat"))))
        globalSettings->setDisableTev(true);

    LogManager* logManager = LogManager::logManager();
    LogManager::writeInfo(QStringLiteral("Application started. Version: ") + oem->productVersion(),
                          LogManager::Application);

    // Export windows make their managers in QML; this is what they start from.
    ExportEnvironment exportEnvironment;
    exportEnvironment.ffmpegProgram = ExportEnvironment::findFfmpeg();
    exportEnvironment.dataFolder = oem->appDataPath();
    exportEnvironment.encoders = ExportEnvironment::encoderList(settingsManager->getEnableGpuExport());
    AvExportManager::setDefaultEnvironment(exportEnvironment);
    if (exportEnvironment.ffmpegProgram.isEmpty())
        LogManager::writeInfo(QStringLiteral("ffmpeg was not found; video export is unavailable"),
                              LogManager::Application);

    registerMetaTypes();
    RegisterQmlMedia();
    registerQmlTypes();

    QQmlApplicationEngine engine;
    qInstallMessageHandler(messageHandler);

    // The shared objects, built here and handed to what uses them.
    TevManager* tevConnection = TevManager::tevManager();
    // The connection reads its cipher settings from the store handed to it here.
    tevConnection->setSettings(settingsManager->persistantSettings());
    MetadataAdapter* currentMetadata = MetadataAdapter::currentMetadata();
    auto* library = new NvrFileManager(tevConnection);
    auto* engines = new FrameManagerFactory(currentMetadata, logManager);
    auto* recorderConfiguration = new SettingsBridge;
    // Server recordings open over links of their own, through the server layer,
    // which knows the server; with the server features off they have no device.
    if (!globalSettings->disableTev())
        RecordingDeviceFactory::setCreator(NvrPlaybackFile::TEV,
                                           TevDeviceCreator::creator(settingsManager, makeServerRecordingStream));

    QmlContextObjects objects;
    objects.mainApplication = &application;
    objects.workingDirectory = QUrl::fromLocalFile(executableFolder);
    objects.oemManager = oem;
    objects.settingsManager = settingsManager;
    // Published only: nothing here or in the windows starts a check.
    objects.updateManager = UpdateManager::updateManager();
    objects.tevConnection = tevConnection;
    objects.nvrFileManager = library;
    objects.frameManagerFactory = engines;
    objects.currentMetadata = currentMetadata;
    objects.filepathConverter = FilepathConverter::pathConverter();
    objects.logManager = logManager;
    objects.settingsBridge = recorderConfiguration;
    objects.debugBuild = false;
    objects.publish(engine.rootContext());

    QQmlFileSelector selector(&engine);
    engine.load(QUrl(QStringLiteral("qrc:/Qml/main.qml")));
    sharedGlContext.wait();

    if (!parser.file().isEmpty())
        application.playIncomingFile(globalSettings->argFile());

    return application.exec();
}
