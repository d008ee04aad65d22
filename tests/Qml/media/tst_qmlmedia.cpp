/*
 * Runs the QML tests of the card and settings windows against test doubles. main() registers the
 * QML types and then passes a MediaQmlSetup to Qt Quick Test, which calls it back with each engine
 * so that the context objects can be published. The doubles are members of that one setup object,
 * so what they record lasts from one QML test file to the next unless a test clears it.
 */
#include "FakeFormatter.h"
#include "FakeImporter.h"
#include "FakeSettingsBridge.h"
#include "FakeTimezoneDb.h"
#include "FileLoader.h"
#include "FileSearchFilter.h"
#include "FilepathConverter.h"
#include "MediaTestSupport.h"
#include "NvrFileHeader.h"
#include "NvrPlaybackFile.h"
#include "OemManager.h"
#include "QmlContextObjects.h"
#include "QmlTestContext.h"
#include "QtMessageGuard.h"
#include "Settings.h"
#include "SettingsManager.h"

#include <QApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml>
#include <QtQuickTest>

namespace {
const char* const qmlModule = "net.varnetsoftware.nvr";
}

// The card import, card format and recorder settings windows over fakes of their
// C++ objects, registered under the same QML names, and their logic as tables.
class MediaQmlSetup : public QObject
{
    Q_OBJECT

public slots:
    // Qt Quick Test finds this slot by its name and signature and calls it before the test's QML
    // is loaded. Under another name it would not be called, and the windows would lack their
    // context objects.
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        QmlContextObjects objects;
        objects.oemManager = OemManager::oemManager();
        objects.settingsManager = SettingsManager::settingsManager();
        objects.filepathConverter = FilepathConverter::pathConverter();
        objects.nvrFileManager = &m_fileManager;
        objects.tevConnection = &m_tevConnection;
        objects.settingsBridge = &m_bridge;
        QQmlContext* context = engine->rootContext();
        objects.publish(context);
        context->setContextProperty(QStringLiteral("qtWarnings"), &m_warnings);
        context->setContextProperty(QStringLiteral("mediaTest"), &m_support);
    }

private:
    // Engines receive plain pointers to these members and do not own them. The setup object is a
    // local of main() that outlives the whole test run, which keeps those pointers valid.
    QtMessageGuard m_warnings;
    FakeFileManager m_fileManager;
    FakeTevConnection m_tevConnection;
    FakeSettingsBridge m_bridge;
    MediaTestSupport m_support;
};

int main(int argc, char** argv)
{
    // Created here so that Qt Quick Test uses this application object instead of making its own.
    QApplication application(argc, argv);
    QmlTestContext::prepareApplication();
    // All registrations come before the test run starts, since a QML file that imports the module
    // fails to load if a type it uses is unknown.
    qmlRegisterType<NvrPlaybackFile>(qmlModule, 1, 0, "NvrPlaybackFile");
    qmlRegisterType<NvrFileHeader>(qmlModule, 1, 0, "NvrFileHeader");
    qmlRegisterType<FileLoader>(qmlModule, 1, 0, "FileLoader");
    qmlRegisterType<FileSearchFilter>(qmlModule, 1, 0, "FileSearchFilter");
    qmlRegisterType<FakeFileImporter>(qmlModule, 1, 0, "FileImporter");
    qmlRegisterType<FakeFileImportFilter>(qmlModule, 1, 0, "FileImportFilter");
    qmlRegisterType<FakeSdFormatter>(qmlModule, 1, 0, "SdFormatter");
    qmlRegisterType<FakeDriveInfo>(qmlModule, 1, 0, "DriveInfo");
    qmlRegisterType<FakeTimezoneDb>(qmlModule, 1, 0, "QmlTimezoneDb");
    QTEST_SET_MAIN_SOURCE_PATH
    MediaQmlSetup setup;
    return quick_test_main_with_setup(argc, argv, "tst_qmlmedia", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "tst_qmlmedia.moc"
