/*
 * Places a recording handler behind the guard, sends messages through Qt, and compares what the
 * guard kept with what was passed on. The chain is built once in initTestCase() and taken down in
 * cleanupTestCase(); the tests share g_forwarded and the guard's own store, so each clears what it
 * reads before it sends anything.
 */
#include "QtMessageGuard.h"

#include <QtTest>

// The shared guard: our own warnings are collected, the toolkit's benign notes on its
// allow-list are not, and every message still reaches the handler before it.
namespace {

QStringList g_forwarded;

void forwarding(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_forwarded.append(message);
}

} // namespace

class TestQtMessageGuard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void collects_data();
    void collects();
    void installedAgainInFrontOfANewerHandler();

private:
    QtMessageHandler m_testHandler = nullptr;
};

void TestQtMessageGuard::initTestCase()
{
    // The recording handler must go in before the guard, which then takes it as the one to forward
    // to. The handler of the test library is kept for cleanupTestCase() to put back.
    m_testHandler = qInstallMessageHandler(forwarding);
    QtMessageGuard::install();
}

void TestQtMessageGuard::cleanupTestCase()
{
    qInstallMessageHandler(m_testHandler);
}

void TestQtMessageGuard::collects_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("collected");
    QTest::newRow("our warning") << int(QtWarningMsg) << QStringLiteral("recording reader did not stop") << true;
    QTest::newRow("our critical") << int(QtCriticalMsg) << QStringLiteral("cannot open the log") << true;
    QTest::newRow("debug") << int(QtDebugMsg) << QStringLiteral("reader started") << false;
    QTest::newRow("info") << int(QtInfoMsg) << QStringLiteral("folder scanned") << false;
    QTest::newRow("animation driver note")
        << int(QtWarningMsg) << QStringLiteral("QUnifiedTimer::stopAnimationDriver: driver is not running") << false;
    QTest::newRow("focus note")
        << int(QtWarningMsg)
        << QStringLiteral("Test '\"/tests/tst_fields.qml\"' window not active after requestActivate().") << false;
    // Only the whole note passes: a warning that merely contains it is ours.
    QTest::newRow("note inside a warning of ours")
        << int(QtWarningMsg) << QStringLiteral("player: QUnifiedTimer::stopAnimationDriver: driver is not running")
        << true;
    QTest::newRow("binding loop")
        << int(QtWarningMsg) << QStringLiteral("qrc:/Qml/Player.qml:12:5: QML Item: Binding loop detected") << true;
}

void TestQtMessageGuard::collects()
{
    QFETCH(int, type);
    QFETCH(QString, message);
    QFETCH(bool, collected);
    g_forwarded.clear();
    // Drops what was collected before this row, so that the comparison below sees this message
    // alone.
    QtMessageGuard::take();
    const QMessageLogContext context;
    qt_message_output(QtMsgType(type), context, message);
    QCOMPARE(QtMessageGuard::take(), collected ? QStringList{message} : QStringList());
    QCOMPARE(g_forwarded, QStringList{message});
}

void TestQtMessageGuard::installedAgainInFrontOfANewerHandler()
{
    g_forwarded.clear();
    // This puts the recording handler in front of the guard. The first install() then finds a
    // newer handler and forwards to it; the second finds the guard already in front and must leave
    // that link alone. Had it stored itself instead, the warning would never reach g_forwarded.
    const QtMessageHandler guard = qInstallMessageHandler(forwarding);
    QtMessageGuard::install();
    QtMessageGuard::install();
    qWarning("after a newer handler");
    QCOMPARE(QtMessageGuard::take(), QStringList{QStringLiteral("after a newer handler")});
    // Forwarded once: installing twice does not put the guard behind itself.
    QCOMPARE(g_forwarded, QStringList{QStringLiteral("after a newer handler")});
    Q_UNUSED(guard)
}

QTEST_GUILESS_MAIN(TestQtMessageGuard)
#include "tst_qtmessageguard.moc"
