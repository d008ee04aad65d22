/*
 * Runs the status pane's QML tests in a widget application over fakes of the connection and the
 * recording library. main registers the value types first, then hands the setup object to Qt Quick
 * Test, which calls qmlEngineAvailable for every test file's engine. The fakes are published there
 * as context properties, so what they have recorded carries over from one file to the next until
 * it is cleared.
 */
#include "FakeStorageConnection.h"
#include "FileSearchFilter.h"
#include "QmlTestContext.h"
#include "QtMessageGuard.h"
#include "SDSearchFilter.h"
#include "TevStatus.h"

#include <QApplication>
#include <QDir>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml>
#include <QtQuickTest>

/// Where the screenshots go.
class StatusPaneTestSupport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString artifactDir READ artifactDir CONSTANT)

public:
    StatusPaneTestSupport() { QDir().mkpath(artifactDir()); }
    QString artifactDir() const { return QStringLiteral(QUELLAR_TEST_ARTIFACT_DIR); }
};

// The vehicle-status pane and the monitor window with its scheduled downloads over
// a fake storage-server connection and a fake recording library; their logic as
// tables.
class StatusPaneQmlSetup : public QObject
{
    Q_OBJECT

public slots:
    // Qt Quick Test finds this slot by its name and signature, so neither can change.
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        QmlTestContext::publish(engine);
        QQmlContext* context = engine->rootContext();
        context->setContextProperty(QStringLiteral("tevConnection"), &m_connection);
        context->setContextProperty(QStringLiteral("nvrFileManager"), &m_library);
        context->setContextProperty(QStringLiteral("statusPaneTest"), &m_support);
        context->setContextProperty(QStringLiteral("qtWarnings"), &m_warnings);
    }

private:
    // A context does not own its properties; these members outlive the engines because setup lives
    // in main until the runner returns.
    FakeStorageConnection m_connection;
    FakeFileLibrary m_library;
    StatusPaneTestSupport m_support;
    QtMessageGuard m_warnings;
};

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QmlTestContext::prepareApplication();
    qmlRegisterType<FileSearchFilter>("net.varnetsoftware.nvr", 1, 0, "FileSearchFilter");
    qmlRegisterType<SDSearchFilter>("net.varnetsoftware.nvr", 1, 0, "SDSearchFilter");
    qmlRegisterType<TevStatus>("net.varnetsoftware.nvr", 1, 0, "TevStatus");
    QTEST_SET_MAIN_SOURCE_PATH
    StatusPaneQmlSetup setup;
    return quick_test_main_with_setup(argc, argv, "tst_qmlstatuspane", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "tst_qmlstatuspane.moc"
