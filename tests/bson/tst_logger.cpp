/*
 * Checks the exact bytes the logger writes to standard output and standard error, escape sequences
 * included. Each test captures one stream, calls the logger and compares the whole text with an
 * expected line built by the helpers here. The name of the current thread is part of each debug
 * line, so tests set it first and restore it afterwards. Qt's own messages are collected on the
 * side, and any that remain after a test make it fail.
 */
#include "Logger.h"
#include "OutputCapture.h"
#include "QBson.h"
#include "QtMessageGuard.h"

#include <QThread>
#include <QtTest>

#include <climits>

namespace {

const QByteArray lineEnd = "\033[0m\n";

// For thread "main", parameter "31" and message "x" this gives "[main] ", ESC[31m, "x", then the
// reset sequence and the newline.
QByteArray debugLine(const QByteArray& thread, const QByteArray& parameter, const QByteArray& message)
{
    return "[" + thread + "] \033[" + parameter + "m" + message + lineEnd;
}

// Names the current thread for the lifetime of the object.
class ThreadName
{
public:
    // Remembers the old name so that the destructor can put it back; otherwise the name would leak
    // into the prefix of later tests.
    explicit ThreadName(const QString& name)
        : m_previous(QThread::currentThread()->objectName())
    {
        QThread::currentThread()->setObjectName(name);
    }
    ~ThreadName() { QThread::currentThread()->setObjectName(m_previous); }

private:
    QString m_previous;
};

} // namespace

class TestLogger : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void printDebugLine_data();
    void printDebugLine();
    void outsideTextIsPrintedVerbatim_data();
    void outsideTextIsPrintedVerbatim();
    void longMessagesAreCut_data();
    void longMessagesAreCut();
    void prefixNamesTheCallingThread();
    void printError();
    void printBson();
};

void TestLogger::initTestCase()
{
    QtMessageGuard::install();
}

void TestLogger::cleanup()
{
    // Taking the messages also empties the store, so a message is charged to the test that caused
    // it.
    const QStringList messages = QtMessageGuard::take();
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
}

void TestLogger::printDebugLine_data()
{
    QTest::addColumn<int>("colour");
    QTest::addColumn<QByteArray>("parameter");

    // Indexed by the colour value, so its order must follow the enum. A colour added there needs
    // an entry here, or the loop below reads past the end.
    const char* const parameters[] = {"",     "30",   "31",   "32",   "33",   "34",
                                      "35",   "36",   "37",   "30;1", "31;1", "32;1",
                                      "33;1", "34;1", "35;1", "36;1", "37;1", "1"};
    for (int colour = 0; colour < AnsiColor::Count; ++colour)
        QTest::newRow(qPrintable(QString::number(colour))) << colour << QByteArray(parameters[colour]);
    // Values just outside the 18 entries and at both ends of int must print the empty parameter,
    // like colour 0, instead of indexing a table.
    QTest::newRow("-1") << -1 << QByteArray();
    QTest::newRow("18") << 18 << QByteArray();
    QTest::newRow("INT_MIN") << INT_MIN << QByteArray();
    QTest::newRow("INT_MAX") << INT_MAX << QByteArray();
}

void TestLogger::printDebugLine()
{
    QFETCH(int, colour);
    QFETCH(QByteArray, parameter);
    const ThreadName name(QStringLiteral("main"));

    OutputCapture output(stdout);
    Logger::PrintDebug(AnsiColor::Enum(colour), "%d seconds, %s", 30, "closing");
    Logger::PrintDebug(AnsiColor::Enum(colour), QStringLiteral("ready text"));
    QCOMPARE(output.text(), debugLine("main", parameter, "30 seconds, closing")
                                + debugLine("main", parameter, "ready text"));
}

void TestLogger::outsideTextIsPrintedVerbatim_data()
{
    QTest::addColumn<QString>("thread");
    QTest::addColumn<QString>("message");

    QTest::newRow("unnamed thread") << QString() << QStringLiteral("plain");
    // If either text were used as a format, %s and %n would access arguments that do not exist.
    QTest::newRow("conversions") << QStringLiteral("%s%n") << QStringLiteral("100% %s%n%d %%");
    QTest::newRow("UTF-8 message") << QStringLiteral("player")
                                   << QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e \xe2\x9c\x93");
    QTest::newRow("long thread name") << QString(5000, QLatin1Char('t')) << QStringLiteral("m");
    // Exactly 1000 characters, the longest message that is printed whole.
    QTest::newRow("long message at limit") << QStringLiteral("w") << QString(1000, QLatin1Char('%'));
}

// Thread names and messages are data, never formats, whatever their length.
void TestLogger::outsideTextIsPrintedVerbatim()
{
    QFETCH(QString, thread);
    QFETCH(QString, message);
    const ThreadName name(thread);
    // The two parts differ in encoding: the thread name is expected in Latin-1, the message in the
    // local 8-bit encoding.
    const QByteArray expected = debugLine(thread.toLatin1(), "34", message.toLocal8Bit());

    OutputCapture output(stdout);
    Logger::PrintDebug(AnsiColor::Blue, message);
    Logger::PrintDebug(AnsiColor::Blue, "%s", message.toLocal8Bit().constData());
    QCOMPARE(output.text(), expected + expected);
}

void TestLogger::longMessagesAreCut_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("kept");

    QTest::newRow("999") << 999 << 999;
    QTest::newRow("1000") << 1000 << 1000;
    QTest::newRow("1001") << 1001 << 1000;
    QTest::newRow("20000") << 20000 << 1000;
}

void TestLogger::longMessagesAreCut()
{
    QFETCH(int, length);
    QFETCH(int, kept);
    const ThreadName name(QStringLiteral("t"));
    QByteArray message(length, 'x');
    // A letter that varies at every seventh place makes a lost or shifted piece visible: 'a' at 0,
    // 'h' at 7, 'c' at 28.
    for (int i = 0; i < length; i += 7)
        message[i] = char('a' + i % 26);
    // The dots come on top of the kept part, so 1001 characters are shown as 1000 plus "...".
    const QByteArray shown = kept < length ? message.left(kept) + "..." : message;

    OutputCapture output(stdout);
    Logger::PrintDebug(AnsiColor::Reset, QString::fromLatin1(message));
    // The format form is not cut and needs a buffer of the whole text.
    Logger::PrintDebug(AnsiColor::Reset, "<%s>", message.constData());
    QCOMPARE(output.text(), debugLine("t", "", shown) + debugLine("t", "", "<" + message + ">"));
}

void TestLogger::prefixNamesTheCallingThread()
{
    QScopedPointer<QThread> thread(QThread::create([] {
        Logger::PrintDebug(AnsiColor::BoldGreen, "No socket comm for %d seconds, closing socket", 30);
    }));
    // Named before the start, so the name is in place when the worker prints. The call happens on
    // that thread, and its name must appear rather than the name of the test's thread.
    thread->setObjectName(QStringLiteral("socket %s%n"));
    OutputCapture output(stdout);
    thread->start();
    QVERIFY(thread->wait(10000));
    QCOMPARE(output.text(), debugLine("socket %s%n", "32;1", "No socket comm for 30 seconds, closing socket"));
}

void TestLogger::printError()
{
    const QByteArray prefix = "\033[0m\033[41;1mERROR:\033[0m\033[41m ";
    const QByteArray longText(10000, 'e');
    OutputCapture error(stderr);
    Logger::PrintError("Unsupported BSON type %d", 13);
    // The format is expanded once: %% becomes one percent sign, while the conversions inside the
    // argument stay as they are.
    Logger::PrintError("100%% of %s", "%s%n");
    Logger::PrintError("Incoming message too big!");
    // Error text is not cut, unlike a ready debug message of more than 1000 characters.
    Logger::PrintError("%s", longText.constData());
    QCOMPARE(error.text(), prefix + "Unsupported BSON type 13" + lineEnd + prefix + "100% of %s%n" + lineEnd + prefix
                               + "Incoming message too big!" + lineEnd + prefix + longText + lineEnd);
}

void TestLogger::printBson()
{
    QBson tree;
    tree["s"] = QStringLiteral("50% %s%n%d");
    QBson nested;
    // Integer indexes make "list" an array, which is printed with one indented [index] line per
    // element.
    nested["list"][0] = 1;
    nested["list"][1] = QString::fromUtf8("\xc3\xa4");

    OutputCapture output(stdout);
    Logger::PrintBson(tree);
    Logger::PrintBson(nested);
    Logger::PrintBson(QBson());
    // Strings are quoted and otherwise unchanged, numbers stand bare, and an empty tree still
    // prints its one newline.
    QCOMPARE(output.text(), QByteArray("\n s: \"50% %s%n%d\"\n"
                                       "\n list: \n   [0]1\n   [1]\"\xc3\xa4\"\n"
                                       "\n"));
}

QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
