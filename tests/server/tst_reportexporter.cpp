/*
 * Exports lists of report results to CSV files in temporary folders and compares the written
 * bytes, the exportFinished signal and the message for the user. One presenter, set for the whole
 * run, collects the messages in m_shown, which is emptied before each test or data row so that a
 * check sees only its own export. The CSV cases run from a table of rows and expected bytes, while
 * the other tests cover replacing an existing file and paths that can't be written.
 */
#include "QtMessageGuard.h"
#include "ReportExporter.h"
#include "TevReportResult.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// Input for one result. It has no field for the total, because the All Events column is expected
// to be the sum of speed, accel and button.
struct Row {
    QString vehicle;
    QString driver;
    int rank;
    int speed;
    int accel;
    int button;
};
using Rows = QList<Row>;
}
// Lets a QVariant carry Rows, which the data column and QFETCH need.
Q_DECLARE_METATYPE(Rows)

class TestReportExporter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QtMessageGuard::install();
        // The setter is static, so this holds for the exporters the tests create later. A message
        // is kept as "ok ..." or "failed ...", which lets one comparison check both the outcome
        // and the text.
        ReportExporter::setPresenter([this](bool success, const QString& message) {
            m_shown << QStringLiteral("%1 %2").arg(success ? "ok" : "failed", message);
        });
    }
    void init() { m_shown.clear(); }
    void cleanup()
    {
        QTMESSAGEGUARD_VERIFY_NONE();
    }

    void csv_data();
    void csv();
    void fileUrlAndReplacement();
    void unwritablePathReportsFailure_data();
    void unwritablePathReportsFailure();

private:
    QStringList m_shown;
};

// The type decides the heading and the first field: 0 gives the vehicle name, 1 the rank, and 7,
// being neither, no heading line and an empty first field.
void TestReportExporter::csv_data()
{
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("text");
    const QByteArray detail = "Vehicle Name,Driver,All Events,Speed Events,GForce Events,Button Events\n";
    const QByteArray ranking = "Rank,Driver,All Events,Speed Events,GForce Events,Button Events\n";
    // All Events is 2 + 3 + 1 = 6. The rank 4 doesn't appear in this type.
    QTest::newRow("full detail") << Rows{{"V1", "D1", 4, 2, 3, 1}} << 0 << detail + "V1,D1,6,2,3,1\n";
    QTest::newRow("ranking") << Rows{{"V1", "D1", 4, 2, 3, 1}} << 1 << ranking + "4,D1,6,2,3,1\n";
    // QTest stores a bare literal as a QString, which would not match the QByteArray column, hence
    // the explicit type.
    QTest::newRow("other type") << Rows{{"V1", "D1", 4, 2, 3, 1}} << 7 << QByteArray(",D1,6,2,3,1\n");
    QTest::newRow("empty") << Rows{} << 0 << detail;
    QTest::newRow("comma") << Rows{{"Bus, north", "D1", 0, 1, 0, 0}} << 0 << detail + "\"Bus, north\",D1,1,1,0,0\n";
    // A quote inside a field is doubled and the whole field is put in quotes.
    QTest::newRow("quote") << Rows{{"V1", "Jan \"JJ\" J", 0, 0, 0, 0}} << 0 << detail + "V1,\"Jan \"\"JJ\"\" J\",0,0,0,0\n";
    QTest::newRow("line break") << Rows{{"V\n1", "D\r1", 0, 0, 0, 0}} << 0 << detail + "\"V\n1\",\"D\r1\",0,0,0,0\n";
    // A leading = gets an apostrophe so that a spreadsheet shows text instead of running a
    // formula. The quotes in the value are then escaped as usual, so both rules apply to one
    // field.
    QTest::newRow("formula =") << Rows{{"=HYPERLINK(\"x\")", "D1", 0, 0, 0, 0}} << 0
                               << detail + "\"'=HYPERLINK(\"\"x\"\")\",D1,0,0,0,0\n";
    // Only the first character counts: -2 gets the apostrophe, a-b stays as it is.
    QTest::newRow("formula + - @") << Rows{{"+1", "-2", 0, 0, 0, 0}, {"@SUM(A1)", "a-b", 0, 0, 0, 0}} << 0
                                   << detail + "'+1,'-2,0,0,0,0\n'@SUM(A1),a-b,0,0,0,0\n";
    // The expected bytes follow the heading directly in UTF-8, and the file starts with no byte
    // order mark.
    QTest::newRow("UTF-8") << Rows{{QString::fromUtf8("Café"), QString::fromUtf8("Ström"), 0, 0, 0, 0}} << 0
                           << detail + "Caf\xc3\xa9,Str\xc3\xb6m,0,0,0,0\n";
}

void TestReportExporter::csv()
{
    QFETCH(Rows, rows);
    QFETCH(int, type);
    QFETCH(QByteArray, text);
    // Owns the results, since the list passed to the exporter holds only raw pointers.
    std::vector<std::unique_ptr<TevReportResult>> owned;
    QList<QObject*> list;
    for (const Row& row : rows) {
        owned.emplace_back(new TevReportResult);
        TevReportResult* result = owned.back().get();
        result->setDvrName(row.vehicle);
        result->setDriverName(row.driver);
        result->setRank(row.rank);
        result->setSpeedEvents(row.speed);
        result->setAccelEvents(row.accel);
        result->setButtonEvents(row.button);
        list << result;
        // The expected text has no line for these entries.
        list << nullptr;  // skipped
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.csv"));
    ReportExporter exporter;
    // The spy must exist before the export. The count is checked without running an event loop, so
    // the signal has to come before exportReport returns.
    QSignalSpy finished(&exporter, &ReportExporter::exportFinished);
    exporter.exportReport(path, list, type);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), text);
    QCOMPARE(finished.count(), 1);
    QVERIFY(finished.at(0).at(0).toBool());
    QCOMPARE(m_shown, (QStringList{"ok Report exported successfully"}));
}

void TestReportExporter::fileUrlAndReplacement()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old report.csv"));
    {
        // The inner scope closes the old file before the export replaces it.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Longer than the new report, so bytes left over from the old file would show in the
        // comparison.
        old.write(QByteArray(5000, 'x'));
    }
    TevReportResult row;
    row.setDvrName(QStringLiteral("V1"));
    ReportExporter exporter;
    // The target is given as a file URL, with an unescaped space in its name, and must end up at
    // the plain path.
    exporter.exportReport(QStringLiteral("file://") + path, {&row}, 0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The driver was never set, which gives an empty field between two commas.
    QCOMPARE(file.readAll(), QByteArray("Vehicle Name,Driver,All Events,Speed Events,GForce Events,Button Events\n"
                                        "V1,,0,0,0,0\n"));
    QCOMPARE(m_shown, (QStringList{"ok Report exported successfully"}));
}

void TestReportExporter::unwritablePathReportsFailure_data()
{
    QTest::addColumn<QString>("relative");
    QTest::newRow("missing folder") << QStringLiteral("no/such/folder/report.csv");
    // Resolves to the temporary folder itself, which exists but can't be opened as a file.
    QTest::newRow("a folder") << QStringLiteral(".");
}

void TestReportExporter::unwritablePathReportsFailure()
{
    QFETCH(QString, relative);
    QTemporaryDir dir;
    ReportExporter exporter;
    QSignalSpy finished(&exporter, &ReportExporter::exportFinished);
    // The list is empty, so the failure can only come from the path.
    exporter.exportReport(dir.filePath(relative), {}, 0);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!finished.at(0).at(0).toBool());
    QCOMPARE(m_shown, (QStringList{"failed Could not export report"}));
    // Asks for a file rather than for existence, because in the "a folder" case the path does
    // exist.
    QVERIFY(!QFileInfo(dir.filePath(relative)).isFile());
}

QTEST_GUILESS_MAIN(TestReportExporter)
#include "tst_reportexporter.moc"
