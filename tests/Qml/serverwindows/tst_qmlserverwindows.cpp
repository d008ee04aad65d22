#include "FakeServerConnection.h"
#include "FileSearchFilter.h"
#include "NvrFileHeader.h"
#include "NvrPlaybackFile.h"
#include "QmlTestContext.h"
#include "QtMessageGuard.h"
#include "ReportExporter.h"
#include "ServerWindowsSupport.h"
#include "TevReportFilter.h"
#include "TevReportResult.h"

#include <QApplication>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml>
#include <QtQuickTest>

// The search, reports and classification windows over a fake storage-server
// connection whose answers come late enough to be missed (a short reply limit),
// with the program's real filters, report rows and report writer; their logic as
// tables.
class ServerWindowsSetup : public QObject
{
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        QmlTestContext::publish(engine);
        QQmlContext* context = engine->rootContext();
        context->setContextProperty(QStringLiteral("tevConnection"), &m_connection);
        context->setContextProperty(QStringLiteral("serverTest"), &m_support);
        context->setContextProperty(QStringLiteral("qtWarnings"), &m_warnings);
    }

private:
    FakeServerConnection m_connection{800};
    ServerWindowsSupport m_support;
    QtMessageGuard m_warnings;
};

int main(int argc, char** argv)
{
    // A widget application, as in the program: the save dialog depends on it.
    QApplication application(argc, argv);
    QmlTestContext::prepareApplication();
    const char* module = "net.varnetsoftware.nvr";
    qmlRegisterType<FileSearchFilter>(module, 1, 0, "FileSearchFilter");
    qmlRegisterType<TevReportFilter>(module, 1, 0, "TevReportFilter");
    qmlRegisterType<TevReportResult>(module, 1, 0, "TevReportResult");
    qmlRegisterType<ReportExporter>(module, 1, 0, "ReportExporter");
    qmlRegisterType<NvrPlaybackFile>(module, 1, 0, "NvrPlaybackFile");
    qmlRegisterType<NvrFileHeader>(module, 1, 0, "NvrFileHeader");
    QTEST_SET_MAIN_SOURCE_PATH
    ServerWindowsSetup setup;
    return quick_test_main_with_setup(argc, argv, "tst_qmlserverwindows", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "tst_qmlserverwindows.moc"
