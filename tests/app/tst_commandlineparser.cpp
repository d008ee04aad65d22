/*
 * Feeds fixed argument lists to a CommandLineParser and compares the file and the two rendering
 * switches it reports. The data function supplies one list per row, and the test function builds a
 * fresh parser for each, so no result carries over between rows.
 */
#include "CommandLineParser.h"

#include <QtTest>

class TestCommandLineParser : public QObject
{
    Q_OBJECT
private slots:
    void forwardedArguments_data();
    void forwardedArguments();
};

void TestCommandLineParser::forwardedArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("software");
    QTest::addColumn<bool>("angle");
    QTest::newRow("nothing") << QStringList{"/opt/quellar"} << "" << false << false;
    QTest::newRow("file") << QStringList{"/opt/quellar", "/data/a.nvr"} << "/data/a.nvr" << false << false;
    // A hand-over ends each argument with '|', so splitting it leaves an empty last item; that
    // item must not replace the file.
    QTest::newRow("hand-over trailer") << QStringList{"/opt/quellar", "/data/a.nvr", ""} << "/data/a.nvr"
                                       << false << false;
    QTest::newRow("switches") << QStringList{"/opt/quellar", "--software", "--angle"} << "" << true << true;
    QTest::newRow("first positional wins") << QStringList{"/opt/quellar", "b.nvr", "c.nvr"} << "b.nvr"
                                           << false << false;
    QTest::newRow("unknown option ignored") << QStringList{"/opt/quellar", "--bogus", "/d/x.nvr"}
                                            << "/d/x.nvr" << false << false;
    // With a single dash each letter counts as an option of its own, so the software switch stays
    // off.
    QTest::newRow("single dash is short options") << QStringList{"/opt/quellar", "-software"} << "" << false
                                                  << false;
    QTest::newRow("help is not defined") << QStringList{"/opt/quellar", "--help", "y.nvr"} << "y.nvr" << false
                                         << false;
}

void TestCommandLineParser::forwardedArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    QFETCH(bool, software);
    QFETCH(bool, angle);
    CommandLineParser parser;
    parser.parseArguments(arguments);
    QCOMPARE(parser.file(), file);
    QCOMPARE(parser.softwareRendering(), software);
    QCOMPARE(parser.angleRendering(), angle);
}

// No application object is created, so parsing has to work from the passed list alone.
QTEST_APPLESS_MAIN(TestCommandLineParser)
#include "tst_commandlineparser.moc"
