/*
 * Prepares the process and each QML engine for the export and route window tests. Qt Quick Test
 * constructs the object before the application, calls applicationAvailable once the application
 * exists, and calls qmlEngineAvailable for the engine of each test file. The support object made
 * in the second step is published to the engines in the third, so its recordings carry over from
 * one test file to the next.
 */
#include "ExportTestSetup.h"

#include "ExportTestSupport.h"
#include "FakeAvExportManager.h"
#include "FilepathConverter.h"
#include "GpsLocation.h"
#include "NvrFileHeader.h"
#include "NvrPlaybackFile.h"
#include "OemManager.h"
#include "QmlContextObjects.h"
#include "RouteExporter.h"
#include "Settings.h"
#include "SettingsManager.h"

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QUrl>
#include <QtQml>
#include <QtWebEngine/qtwebengineglobal.h>

#include <unistd.h>

namespace {
const char* const qmlModule = "net.varnetsoftware.nvr";
}

// The web engine has to be initialised before the application object exists, so this cannot wait
// for applicationAvailable. A sandbox setting already in the environment is kept.
ExportTestSetup::ExportTestSetup()
{
    // The web engine's sandbox cannot run as root.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QtWebEngine::initialize();
}

void ExportTestSetup::applicationAvailable()
{
    // The identity comes first because the settings file, opened further down through
    // settingsManager(), depends on it.
    OemManager* oem = OemManager::oemManager();
    QCoreApplication::setOrganizationName(oem->productCompany());
    QCoreApplication::setOrganizationDomain(oem->productDomain());
    QCoreApplication::setApplicationName(oem->productName());

    qRegisterMetaType<QList<GpsLocation*>>();
    qmlRegisterType<NvrPlaybackFile>(qmlModule, 1, 0, "NvrPlaybackFile");
    qmlRegisterType<NvrFileHeader>(qmlModule, 1, 0, "NvrFileHeader");
    qmlRegisterType<OemManager>(qmlModule, 1, 0, "OemManager");
    qmlRegisterType<SettingsManager>(qmlModule, 1, 0, "SettingsManager");
    qmlRegisterType<Settings>(qmlModule, 1, 0, "Settings");
    qmlRegisterType<FilepathConverter>(qmlModule, 1, 0, "FilepathConverter");
    // QML that creates an AvExportManager gets the fake, whose constructor adds it to the list
    // that lastManager reads.
    qmlRegisterType<FakeAvExportManager>(qmlModule, 1, 0, "AvExportManager");
    qmlRegisterType<GpsLocation>(qmlModule, 1, 0, "GpsLocation");
    qmlRegisterType<RouteExporter>(qmlModule, 1, 0, "RouteExporter");

    // The map page's tile server when the settings name none.
    SettingsManager::settingsManager()->persistantSettings()->remove(QStringLiteral("mapTileUrl"));
    m_support = new ExportTestSupport(this);
}

void ExportTestSetup::qmlEngineAvailable(QQmlEngine* engine)
{
    QmlContextObjects objects;
    objects.workingDirectory = QUrl::fromLocalFile(QStringLiteral(QUELLAR_TEST_WORKING_DIR));
    objects.oemManager = OemManager::oemManager();
    objects.settingsManager = SettingsManager::settingsManager();
    objects.filepathConverter = FilepathConverter::pathConverter();
    QQmlContext* context = engine->rootContext();
    objects.publish(context);
    context->setContextProperty(QStringLiteral("exportTest"), m_support);
}
