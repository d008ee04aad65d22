#pragma once

// Shared fixture code of the settings and logging tests.

#include "OemManager.h"
#include "QtMessageGuard.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QtTest>

namespace TestSupport {

// Sets the application identity as start-up does, then empties the per-user
// data folder. The folder is only removed when it lies in the private home the
// test runner gives this test (named after the test program).
inline bool prepareApplication(QString* failure)
{
    OemManager* oem = OemManager::oemManager();
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QCoreApplication::setOrganizationName(oem->productCompany());
    QCoreApplication::setOrganizationDomain(oem->productDomain());
    QCoreApplication::setApplicationName(oem->productName());

    const QString home = QDir::homePath();
    const QString appData = oem->appDataPath();
    if (QFileInfo(home).fileName() != program || !appData.startsWith(home + QLatin1Char('/'))) {
        *failure = QStringLiteral("HOME (%1) is not the private home of %2; run the test through ctest")
                       .arg(home, program);
        return false;
    }
    QDir(appData).removeRecursively();
    return true;
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

inline QString settingsFilePath()
{
    return OemManager::oemManager()->appDataPath() + QStringLiteral("/setings.ini");
}

// Records every warning, critical and fatal message so that a test fails on
// messages it did not ask for; all messages still reach the previous handler.
inline void installMessageRecorder()
{
    QtMessageGuard::install();
}

inline QStringList takeRecordedMessages()
{
    return QtMessageGuard::take();
}

} // namespace TestSupport

#define QUELLAR_PREPARE_APPLICATION()                                 \
    do {                                                              \
        QString preparationFailure;                                   \
        if (!TestSupport::prepareApplication(&preparationFailure))    \
            QFAIL(qPrintable(preparationFailure));                    \
    } while (false)

#define QUELLAR_VERIFY_NO_UNEXPECTED_MESSAGES()                               \
    do {                                                                      \
        const QStringList unexpected = TestSupport::takeRecordedMessages();  \
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QLatin1Char('\n')))); \
    } while (false)
