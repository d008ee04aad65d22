#include "QmlTestContext.h"
#include "QtMessageGuard.h"
#include "Settings.h"
#include "SettingsManager.h"

#include <QApplication>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

// The controls' pure logic as tables and their behaviour, in QML. A widget
// application, as in the program: the dialogs and the desktop control style
// depend on it.
class QmlControlsSetup : public QObject
{
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        QmlTestContext::publish(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("qtWarnings"), &m_warnings);
    }

private:
    QtMessageGuard m_warnings;
};

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QmlTestContext::prepareApplication();
    // The file dialog's tests begin without a remembered folder.
    SettingsManager::settingsManager()->persistantSettings()->remove(QStringLiteral("lastFolderPath"));
    QTEST_SET_MAIN_SOURCE_PATH
    QmlControlsSetup setup;
    return quick_test_main_with_setup(argc, argv, "tst_qmlcontrols", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "tst_qmlcontrols.moc"
