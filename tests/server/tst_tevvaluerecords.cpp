/*
 * Checks small value classes: sums derived from fields, what a reset or clear leaves behind, texts
 * for status numbers, times parsed from file names, and hex keys. The tests build their own
 * records and share no state, so their order does not matter. A slot ending in _data fills a
 * table, and QtTest runs the slot without that suffix once per row, which fetches the columns by
 * name. Several checks read Qt properties by name, so a renamed property shows up when the test
 * runs, not when it compiles.
 */
#include "ImportStartResponse.h"
#include "SDSearchFilter.h"
#include "ScheduledStatus.h"
#include "TevLinkConfig.h"
#include "TevReportFilter.h"
#include "TevReportResult.h"
#include "TevScheduledDownload.h"

#include <QVariant>
#include <QtTest>

class TestTevValueRecords : public QObject
{
    Q_OBJECT

private slots:
    void reportRowAddsItsEvents();
    void reportFilterResetKeepsDates();
    void scheduleFilter();
    void fileTimes_data();
    void fileTimes();
    void statusTexts_data();
    void statusTexts();
    void importAnswerTravelsInAVariant();
    void hexKeys_data();
    void hexKeys();
};

void TestTevValueRecords::reportRowAddsItsEvents()
{
    TevReportResult row;
    row.setSpeedEvents(2);
    row.setAccelEvents(3);
    row.setButtonEvents(4);
    QCOMPARE(row.property("allEvents").toInt(), 9);
    // Changing one count after the sum was read shows that the sum follows its parts: 2 + 10 + 4 =
    // 16.
    row.setAccelEvents(10);
    QCOMPARE(row.property("allEvents").toInt(), 16);
}

void TestTevValueRecords::reportFilterResetKeepsDates()
{
    TevReportFilter filter;
    QCOMPARE(filter.getClassificationId(), -1);
    const QDateTime start(QDate(2023, 6, 1), QTime(0, 0));
    filter.setStartTime(start);
    filter.setEndTime(start.addDays(7));
    // Each field gets a value other than the one expected after reset(), so a field that reset()
    // skips is noticed.
    filter.setReportType(TevReportFilter::DriverRanking);
    filter.setRankingField(TevReportFilter::AllEvents);
    filter.setRankFilter(TevReportFilter::TopTen);
    filter.setDvrName(QStringLiteral("V"));
    filter.setDriverName(QStringLiteral("D"));
    filter.setDescription(QStringLiteral("x"));
    filter.setClassificationId(3);
    filter.reset();
    // The period is the one thing that survives: 1 June to 8 June 2023.
    QCOMPARE(filter.getStartTime(), start);
    QCOMPARE(filter.getEndTime(), start.addDays(7));
    QCOMPARE(filter.getReportType(), TevReportFilter::FullDetail);
    QCOMPARE(filter.getRankingField(), TevReportFilter::Unranked);
    QCOMPARE(filter.getRankFilter(), TevReportFilter::AllRanks);
    QVERIFY(filter.getDvrName().isEmpty());
    QVERIFY(filter.getDriverName().isEmpty());
    QVERIFY(filter.getDescription().isEmpty());
    QCOMPARE(filter.getClassificationId(), -1);
}

void TestTevValueRecords::scheduleFilter()
{
    SDSearchFilter filter;
    QCOMPARE(filter.getFirstResult(), 1);
    QCOMPARE(filter.getResultsPerPage(), 0);
    QCOMPARE(filter.getStatus(), -1);
    QVERIFY(!filter.isDvrNameSet());
    // dlOnly and the status are two views of one choice: true selects status 1, false goes back to
    // -1, the value of a new filter.
    filter.setProperty("dlOnly", true);
    QVERIFY(filter.property("dlOnly").toBool());
    QCOMPARE(filter.getStatus(), 1);
    filter.setProperty("dlOnly", false);
    QVERIFY(!filter.property("dlOnly").toBool());
    QCOMPARE(filter.getStatus(), -1);
    filter.setResultsPerPage(25);
    // Results count from 1, so with 25 per page the third page starts at 51.
    filter.setFirstResult(51);
    // Even a null name counts as set; the flag tells that a name was assigned, not that it has
    // text.
    filter.setDvrName(QString());
    filter.setStartTime(QDateTime::currentDateTime());
    QVERIFY(filter.isDvrNameSet());
    // clear() keeps the page size but goes back to the first result.
    filter.clear();
    QCOMPARE(filter.getResultsPerPage(), 25);
    QCOMPARE(filter.getFirstResult(), 1);
    QVERIFY(filter.getStartTime().isNull());
    QVERIFY(!filter.isDvrNameSet());
}

void TestTevValueRecords::fileTimes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    const QDate day(2023, 6, 15);
    // The name is split at the dashes: 230615 is the date as year, month and day, 101500 the start
    // 10:15:00 and 103000 the end 10:30:00.
    QTest::newRow("downloaded") << 1 << QStringLiteral("D:\\d\\ABC-230615-101500-103000-x.nvr")
                                << QDateTime(day, QTime(10, 15), Qt::LocalTime)
                                << QDateTime(day, QTime(10, 30), Qt::LocalTime);
    // Both times use the one date in the name, so 000500 becomes 00:05 of 15 June, earlier than
    // the start. Callers cannot rely on start <= end.
    QTest::newRow("end before start stays on the day") << 1 << QStringLiteral("\\A-230615-235000-000500-x")
                                                       << QDateTime(day, QTime(23, 50), Qt::LocalTime)
                                                       << QDateTime(day, QTime(0, 5), Qt::LocalTime);
    // The same path as in the first row, so only the status keeps the times unset.
    QTest::newRow("scheduled") << 0 << QStringLiteral("D:\\d\\ABC-230615-101500-103000-x.nvr") << QDateTime()
                               << QDateTime();
    QTest::newRow("no backslash") << 1 << QStringLiteral("ABC-230615-101500-103000-x.nvr") << QDateTime()
                                  << QDateTime();
    // A missing end time leaves the start unset too, although it could be read.
    QTest::newRow("three parts") << 1 << QStringLiteral("D:\\ABC-230615-101500") << QDateTime() << QDateTime();
    QTest::newRow("short part") << 1 << QStringLiteral("D:\\ABC-23061-101500-103000-x") << QDateTime() << QDateTime();
}

void TestTevValueRecords::fileTimes()
{
    QFETCH(int, status);
    QFETCH(QString, path);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    TevScheduledDownload row;
    row.setStatus(status);
    row.setFilePath(path);
    // Needs the status and the path set before it, since the result depends on both.
    row.parseFileTimes();
    // Two default-constructed QDateTime values compare equal, which covers the rows without times.
    QCOMPARE(row.getFileStartTime(), start);
    QCOMPARE(row.getFileEndTime(), end);
    QCOMPARE(row.getIsDownloaded(), status == 1);
}

void TestTevValueRecords::statusTexts_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "Scheduled";
    QTest::newRow("1") << 1 << "Downloaded";
    QTest::newRow("2") << 2 << "No Video";
    QTest::newRow("3") << 3 << "In Progress";
    QTest::newRow("4") << 4 << "Request Failed";
    // Numbers outside 0 to 4, on either side, fall back to "None".
    QTest::newRow("7") << 7 << "None";
    QTest::newRow("-1") << -1 << "None";
}

void TestTevValueRecords::statusTexts()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QCOMPARE(ScheduledStatus::statusToString(status), text);
    TevScheduledDownload row;
    row.setStatus(status);
    QCOMPARE(row.property("statusString").toString(), text);
}

void TestTevValueRecords::importAnswerTravelsInAVariant()
{
    const ImportStartResponse none;
    QVERIFY(none.filePath.isEmpty());
    QVERIFY(!none.exists);
    QVERIFY(!none.success);
    ImportStartResponse answer;
    answer.filePath = QStringLiteral("S:\\a");
    answer.success = true;
    const QVariant variant = QVariant::fromValue(answer);
    // value() returns a default-constructed object when the variant holds another type; the path
    // and the flag differ from those defaults, so a lost answer is noticed.
    QCOMPARE(variant.value<ImportStartResponse>().filePath, QStringLiteral("S:\\a"));
    QVERIFY(variant.value<ImportStartResponse>().success);
}

void TestTevValueRecords::hexKeys_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("lower") << QString(32, QLatin1Char('a')) << true;
    QTest::newRow("upper and digits") << QStringLiteral("0123456789ABCDEF0123456789abcdef") << true;
    QTest::newRow("31 digits") << QString(31, QLatin1Char('a')) << false;
    QTest::newRow("33 digits") << QString(33, QLatin1Char('a')) << false;
    // QByteArray::fromHex() skips characters that are not hex digits, and the 31 digits left here
    // still make 16 bytes. Checking only the size of its result would let this row and the next
    // one pass.
    QTest::newRow("blank inside") << QStringLiteral("0123456789ABCDEF 123456789abcdef") << false;
    QTest::newRow("x") << QStringLiteral("0x23456789ABCDEF0123456789abcdef") << false;
}

void TestTevValueRecords::hexKeys()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const QByteArray key = TevLinkConfig::parseHexKey(text);
    QCOMPARE(key.size(), valid ? 16 : 0);
    // toHex() writes lower-case digits, hence the lowered text; the round trip also shows that the
    // byte order is kept.
    if (valid)
        QCOMPARE(QString::fromLatin1(key.toHex()), text.toLower());
}

QTEST_GUILESS_MAIN(TestTevValueRecords)
#include "tst_tevvaluerecords.moc"
