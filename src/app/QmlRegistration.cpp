/*
 * Makes the program's C++ types known to Qt in two ways. registerMetaTypes() gives value types an
 * id, so that queued signals and variants can copy them; registerQmlTypes() gives QObject classes
 * a name under which QML documents can create them. Both fill registries that belong to the whole
 * process, so they have to run before the first queued signal or QML document that relies on them.
 */
#include "QmlRegistration.h"

#include "AlarmEvent.h"
#include "AudioBand.h"
#include "AudioEqualizer.h"
#include "AvExportManager.h"
#include "ComboBoxObject.h"
#include "DriveInfo.h"
#include "FileImportFilter.h"
#include "FileImporter.h"
#include "FileLoader.h"
#include "FileSearchFilter.h"
#include "FilepathConverter.h"
#include "FrameManager.h"
#include "GpsLocation.h"
#include "ImportStartResponse.h"
#include "LogManager.h"
#include "MetadataAdapter.h"
#include "NvrDiagnosticInfo.h"
#include "NvrFileGap.h"
#include "NvrFileHeader.h"
#include "NvrFileManager.h"
#include "NvrMetadataPoint.h"
#include "NvrPlaybackFile.h"
#include "OemManager.h"
#include "QmlTimezoneDb.h"
#include "ReportExporter.h"
#include "RouteExporter.h"
#include "SDSearchFilter.h"
#include "SdFormatter.h"
#include "SensorInfo.h"
#include "Settings.h"
#include "SettingsManager.h"
#include "TevManager.h"
#include "TevReportFilter.h"
#include "TevReportResult.h"
#include "TevStatus.h"
#include "UpdateManager.h"

#include <QMetaType>
#include <QSharedPointer>
#include <QtQml>

namespace {
// QML documents import this exact string, so changing it means changing their import lines too.
const char* const qmlModule = "net.varnetsoftware.nvr";
}

void registerMetaTypes()
{
    // Qt converts a shared pointer of a QObject type to QObject* by itself.
    qRegisterMetaType<QSharedPointer<NvrMetadataPoint>>();
    // Copying such a list copies the pointers and not the objects, so for a queued signal the
    // objects must still exist when the slot runs.
    qRegisterMetaType<QList<GpsLocation*>>();
    qRegisterMetaType<QList<NvrPlaybackFile*>>();
    // The upload answer travels inside a variant.
    qRegisterMetaType<ImportStartResponse>();
}

// In the order of the module's type table; types of parts not built yet are absent.
void registerQmlTypes()
{
    // Each class registered here can be created from QML, so it needs a public default
    // constructor. The two numbers are the major and minor version, which makes the types
    // available to an import of version 1.0.
    qmlRegisterType<NvrFileManager>(qmlModule, 1, 0, "NvrFileManager");
    // QML also meets this type as the argument of SingleApplication's incomingFile signal, where
    // the object was already built from a path; one declared in QML goes through the default
    // constructor instead.
    qmlRegisterType<NvrPlaybackFile>(qmlModule, 1, 0, "NvrPlaybackFile");
    qmlRegisterType<NvrFileHeader>(qmlModule, 1, 0, "NvrFileHeader");
    qmlRegisterType<NvrMetadataPoint>(qmlModule, 1, 0, "NvrMetadataPoint");
    qmlRegisterType<NvrFileGap>(qmlModule, 1, 0, "NvrFileGap");
    qmlRegisterType<NvrDiagnosticInfo>(qmlModule, 1, 0, "NvrDiagnosticInfo");
    qmlRegisterType<SensorInfo>(qmlModule, 1, 0, "SensorInfo");
    // An OemManager declared in QML is a new object, not the one that OemManager::oemManager()
    // returns to C++ code.
    qmlRegisterType<OemManager>(qmlModule, 1, 0, "OemManager");
    qmlRegisterType<UpdateManager>(qmlModule, 1, 0, "UpdateManager");
    qmlRegisterType<SettingsManager>(qmlModule, 1, 0, "SettingsManager");
    qmlRegisterType<Settings>(qmlModule, 1, 0, "Settings");
    // The one type whose QML name differs from its class: documents must write TevConnection, and
    // TevManager is unknown to them.
    qmlRegisterType<TevManager>(qmlModule, 1, 0, "TevConnection");
    qmlRegisterType<FileImportFilter>(qmlModule, 1, 0, "FileImportFilter");
    qmlRegisterType<ComboBoxObject>(qmlModule, 1, 0, "ComboBoxObject");
    qmlRegisterType<FileSearchFilter>(qmlModule, 1, 0, "FileSearchFilter");
    qmlRegisterType<FrameManager>(qmlModule, 1, 0, "FrameManager");
    qmlRegisterType<MetadataAdapter>(qmlModule, 1, 0, "MetadataAdapter");
    qmlRegisterType<FilepathConverter>(qmlModule, 1, 0, "FilepathConverter");
    qmlRegisterType<AvExportManager>(qmlModule, 1, 0, "AvExportManager");
    qmlRegisterType<LogManager>(qmlModule, 1, 0, "LogManager");
    qmlRegisterType<TevReportFilter>(qmlModule, 1, 0, "TevReportFilter");
    qmlRegisterType<TevReportResult>(qmlModule, 1, 0, "TevReportResult");
    qmlRegisterType<TevStatus>(qmlModule, 1, 0, "TevStatus");
    qmlRegisterType<FileImporter>(qmlModule, 1, 0, "FileImporter");
    qmlRegisterType<GpsLocation>(qmlModule, 1, 0, "GpsLocation");
    qmlRegisterType<RouteExporter>(qmlModule, 1, 0, "RouteExporter");
    qmlRegisterType<AlarmEvent>(qmlModule, 1, 0, "AlarmEvent");
    qmlRegisterType<QmlTimezoneDb>(qmlModule, 1, 0, "QmlTimezoneDb");
    qmlRegisterType<FileLoader>(qmlModule, 1, 0, "FileLoader");
    qmlRegisterType<ReportExporter>(qmlModule, 1, 0, "ReportExporter");
    qmlRegisterType<SDSearchFilter>(qmlModule, 1, 0, "SDSearchFilter");
    qmlRegisterType<AudioEqualizer>(qmlModule, 1, 0, "AudioEqualizer");
    qmlRegisterType<AudioBand>(qmlModule, 1, 0, "AudioBand");
    qmlRegisterType<DriveInfo>(qmlModule, 1, 0, "DriveInfo");
    // A further type needs its line here and its header included above, because the template
    // requires the complete class.
    qmlRegisterType<SdFormatter>(qmlModule, 1, 0, "SdFormatter");
}
