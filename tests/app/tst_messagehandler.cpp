/*
 * Calls the message handler directly and checks both places a message goes: stderr and the day's
 * log file. Setup stores the log level, fetches the log manager and installs the handler; after
 * that each row captures stderr, sends one message and compares the bytes the log gained. A
 * remembered file offset separates one row's output from the next.
 */
#include "LogManager.h"
#include "MessageHandler.h"
#include "OemManager.h"
#include "OutputCapture.h"
#include "Settings.h"
#include "SettingsManager.h"

#include <QtTest>

class TestMessageHandler : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void routesMessages_data();
    void routesMessages();

private:
    // Returns what was appended since the previous call and moves the offset to the end of the
    // file. A log that cannot be opened gives an empty result and leaves the offset as it is.
    QByteArray logTail();
    qint64 m_logSize = 0;
};

void TestMessageHandler::initTestCase()
{
    OemManager* oem = OemManager::oemManager();
    QCoreApplication::setOrganizationName(oem->productCompany());
    QCoreApplication::setApplicationName(oem->productName());
    SettingsManager::settingsManager()->persistantSettings()->setValue(QStringLiteral("Logging/systemLevel"),
                                                                       QStringLiteral("Debug"));
    LogManager::logManager();
    qInstallMessageHandler(messageHandler);
}

void TestMessageHandler::cleanupTestCase()
{
    qInstallMessageHandler(nullptr);
}

QByteArray TestMessageHandler::logTail()
{
    QFile file(OemManager::getLogDirectory() + QStringLiteral("log_")
               + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    file.seek(m_logSize);
    const QByteArray tail = file.readAll();
    m_logSize = file.size();
    return tail;
}

void TestMessageHandler::routesMessages_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("withContext");
    QTest::addColumn<QByteArray>("logged");
    QTest::newRow("warning") << int(QtWarningMsg) << "careful" << false << QByteArray(" Debug - careful\r\n");
    // The log adds CR LF without trimming the message, so "line\n" ends in LF, CR, LF.
    QTest::newRow("debug keeps its LF") << int(QtDebugMsg) << "line\n" << false << QByteArray(" Debug - line\n\r\n");
    // Percent signs must come through as plain text, not as printf or QString::arg placeholders.
    QTest::newRow("info with percent") << int(QtInfoMsg) << "50% %s %n %1" << false
                                       << QByteArray(" Debug - 50% %s %n %1\r\n");
    QTest::newRow("critical without context") << int(QtCriticalMsg) << "boom" << false
                                              << QByteArray(" Error - boom (:0, )\r\n");
    QTest::newRow("critical with context") << int(QtCriticalMsg) << "bad %2" << true
                                           << QByteArray(" Error - bad %2 (view.qml:42, void f())\r\n");
}

void TestMessageHandler::routesMessages()
{
    QFETCH(int, type);
    QFETCH(QString, message);
    QFETCH(bool, withContext);
    QFETCH(QByteArray, logged);

    // Skips whatever was logged earlier, so the next call returns this row's line alone.
    logTail();
    OutputCapture capture(stderr);
    if (withContext)
        messageHandler(QtMsgType(type), QMessageLogContext("view.qml", 42, "void f()", "default"), message);
    else
        messageHandler(QtMsgType(type), QMessageLogContext(), message);
    // stderr gets the bare message, without level, context or an added line end.
    QCOMPARE(capture.text(), message.toUtf8());

    const QByteArray line = logTail();
    // "yyyy-MM-dd hh:mm:ss" then the level, message and line end.
    QCOMPARE(line.mid(19), logged);
    QVERIFY(QDateTime::fromString(QString::fromLatin1(line.left(19)), QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                .isValid());
}

QTEST_GUILESS_MAIN(TestMessageHandler)
#include "tst_messagehandler.moc"
