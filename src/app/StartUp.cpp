#include "StartUp.h"

#include "CommandLineParser.h"
#include "FilepathConverter.h"
#include "FrameManagerFactory.h"
#include "GlobalSettings.h"
#include "LogManager.h"
#include "MessageHandler.h"
#include "MetadataAdapter.h"
#include "NvrFileManager.h"
#include "OemManager.h"
#include "QmlRegistration.h"
#include "RecordingDeviceFactory.h"
#include "RegisterQmlMedia.h"
#include "ServerRecordingCreator.h"
#include "SettingsManager.h"
#include "SingleApplication.h"
#include "TevLinkConfig.h"
#include "TevManager.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlFileSelector>
#include <QUrl>
#include <QtWebEngine/qtwebengineglobal.h>

#include <cstring>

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

} // namespace

int startApplication(int& argc, char** argv)
{
    OemManager* oem = OemManager::oemManager();
    QCoreApplication::setOrganizationName(oem->productCompany());
    QCoreApplication::setOrganizationDomain(oem->productDomain());
    QCoreApplication::setApplicationName(oem->productName());

    QApplication::setFont(QFont(QStringLiteral("Arial"), 10, QFont::Normal, false));

    applyRenderingSwitches(argc, argv);
    // Qt 5.15 wants the web engine (and its shared OpenGL contexts) set up before
    // the application object is created.
    QtWebEngine::initialize();

    // A later start hands its arguments to the running instance and ends here.
    SingleApplication application(argc, argv);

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

    if (QFileInfo::exists(QDir(executableFolder).filePath(QStringLiteral("disabletev.dat"))))
        globalSettings->setDisableTev(true);

    LogManager::writeInfo(QStringLiteral("Application started. Version: ") + oem->productVersion(),
                          LogManager::Application);

    // Server recordings open over links of their own, made with the settings of now.
    if (!globalSettings->disableTev()) {
        TevLinkConfig link = TevLinkConfig::fromSettings(settingsManager->persistantSettings());
        link.host = settingsManager->getTevAddress();
        link.port = settingsManager->getTevPort();
        link.shareKey = settingsManager->getTevShareKey();
        RecordingDeviceFactory::setCreator(NvrPlaybackFile::TEV, makeServerRecordingCreator(link));
    }

    registerMetaTypes();
    RegisterQmlMedia();
    registerQmlTypes();

    QQmlApplicationEngine engine;
    qInstallMessageHandler(messageHandler);

    QQmlContext* context = engine.rootContext();
    context->setContextProperty(QStringLiteral("mainApplication"), &application);
    context->setContextProperty(QStringLiteral("workingDirectory"), QUrl::fromLocalFile(executableFolder));
    context->setContextProperty(QStringLiteral("oemManager"), oem);
    context->setContextProperty(QStringLiteral("settingsManager"), settingsManager);
    // The connection reads its cipher settings from the store handed to it here.
    TevManager* tevConnection = TevManager::tevManager();
    tevConnection->setSettings(settingsManager->persistantSettings());
    context->setContextProperty(QStringLiteral("tevConnection"), tevConnection);
    context->setContextProperty(QStringLiteral("nvrFileManager"), new NvrFileManager());
    context->setContextProperty(QStringLiteral("frameManagerFactory"), new FrameManagerFactory());
    context->setContextProperty(QStringLiteral("currentMetadata"), MetadataAdapter::currentMetadata());
    context->setContextProperty(QStringLiteral("filepathConverter"), FilepathConverter::pathConverter());
    context->setContextProperty(QStringLiteral("logManager"), LogManager::logManager());
    context->setContextProperty(QStringLiteral("debugBuild"), false);

    QQmlFileSelector selector(&engine);
    engine.load(QUrl(QStringLiteral("qrc:/Qml/main.qml")));

    if (!parser.file().isEmpty())
        application.playIncomingFile(globalSettings->argFile());

    return application.exec();
}
