#include "FakeTevConnection.h"
#include "FakeUpdateManager.h"
#include "QmlTestContext.h"
#include "QtMessageGuard.h"
#include "ShellTestSupport.h"

#include <QApplication>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

// The application settings, about and update windows over a fake storage-server
// connection and a fake update checker, with the program's real settings store (in
// the test's private HOME) and an in-memory credential store; their logic as tables.
class ShellQmlSetup : public QObject
{
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        QmlTestContext::publish(engine);
        QQmlContext* context = engine->rootContext();
        context->setContextProperty(QStringLiteral("tevConnection"), &m_connection);
        context->setContextProperty(QStringLiteral("updateManager"), &m_updates);
        context->setContextProperty(QStringLiteral("shellTest"), &m_support);
        context->setContextProperty(QStringLiteral("qtWarnings"), &m_warnings);
    }

private:
    FakeTevConnection m_connection;
    FakeUpdateManager m_updates;
    ShellTestSupport m_support;
    QtMessageGuard m_warnings;
};

int main(int argc, char** argv)
{
    // A widget application, as in the program: the folder dialog depends on it.
    QApplication application(argc, argv);
    QmlTestContext::prepareApplication();
    QTEST_SET_MAIN_SOURCE_PATH
    ShellQmlSetup setup;
    return quick_test_main_with_setup(argc, argv, "tst_qmlshell", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "tst_qmlshell.moc"
