/*
 * Checks a table of 451 time-zone names and their POSIX TZ rules, both through the static lookups
 * of TimeZoneDB and through the ComboBoxObject list that QmlTimezoneDb hands to QML. The two views
 * are tied together by position: an item's value is the index of its name in the unsorted
 * TimeZoneDB list. The data-driven tests then pin down exact name matching and sample rules, and a
 * final sweep checks the form of every rule. The message guard is installed once at the start and
 * consulted after each test.
 */
#include "ComboBoxObject.h"
#include "QmlTimezoneDb.h"
#include "QtMessageGuard.h"
#include "TimeZoneDB.h"

#include <QtTest>

#include <memory>

class TestTimeZoneDb : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void choiceListIsSortedAndComplete();
    void namesAreExact_data();
    void namesAreExact();
    void regions();
    void recorderRules_data();
    void recorderRules();
    void everyZoneHasARule();

private:
    // Items handed over by the calls under test. They have no parent, so the test owns them and
    // cleanup() deletes them.
    QList<QObject*> m_items;
};

void TestTimeZoneDb::initTestCase()
{
    QtMessageGuard::install();
}

void TestTimeZoneDb::cleanup()
{
    // Qt Test runs cleanup() even when a failed check has left the test function early, so the
    // items are freed here and not at the end of the test. The list must be cleared as well, or
    // the next cleanup would delete the same pointers again.
    qDeleteAll(m_items);
    m_items.clear();
    QTMESSAGEGUARD_VERIFY_NONE();
}

void TestTimeZoneDb::choiceListIsSortedAndComplete()
{
    QmlTimezoneDb db;
    m_items = db.getAllTimezones();
    const QStringList hashOrder = TimeZoneDB::getAllTimezones();
    QCOMPARE(m_items.size(), 451);
    QCOMPARE(hashOrder.size(), 451);

    QStringList names;
    QSet<int> values;
    for (QObject* object : m_items) {
        auto* item = qobject_cast<ComboBoxObject*>(object);
        QVERIFY(item);
        QVERIFY(!item->parent());
        // The value indexes the list from a separate call, so this holds only if getAllTimezones()
        // gives the same order each time.
        QCOMPARE(hashOrder.at(item->value()), item->name());
        values.insert(item->value());
        names << item->name();
    }
    // 451 distinct values that are all valid indexes mean that each position from 0 to 450 is used
    // exactly once.
    QCOMPARE(values.size(), 451);
    QCOMPARE(names.first(), QStringLiteral("Africa/Abidjan"));
    QCOMPARE(names.last(), QStringLiteral("US/Samoa"));
    for (int i = 1; i < names.size(); ++i)
        QVERIFY2(names.at(i - 1) < names.at(i), qPrintable(names.at(i)));
    QVERIFY(names.contains(QStringLiteral("US/Eastern")));

    // The invokable reaches QML with its items.
    QList<QObject*> viaMeta;
    QVERIFY(QMetaObject::invokeMethod(&db, "getAllTimezones", Q_RETURN_ARG(QList<QObject*>, viaMeta)));
    QCOMPARE(viaMeta.size(), 451);
    // These items are deleted together with the first batch, so the second call must have built
    // new objects; a shared pointer would be deleted twice.
    m_items += viaMeta;
}

void TestTimeZoneDb::namesAreExact_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("present");

    // Names are spelled with spaces and compared with case, so "America/New York" is found while
    // "America/New_York" and "us/eastern" are not.
    QTest::newRow("US/Eastern") << "US/Eastern" << true;
    QTest::newRow("America/New York") << "America/New York" << true;
    QTest::newRow("underscore") << "America/New_York" << false;
    QTest::newRow("lower case") << "us/eastern" << false;
    QTest::newRow("upper case") << "AMERICA/NEW YORK" << false;
    QTest::newRow("Dar es Salaam") << "Africa/Dar es Salaam" << true;
    QTest::newRow("Dar es Salaam, underscores") << "Africa/Dar_es_Salaam" << false;
    QTest::newRow("three parts") << "America/North Dakota/Center" << true;
    QTest::newRow("Hong Kong") << "Hong Kong" << true;
    QTest::newRow("Asia/Hong Kong") << "Asia/Hong Kong" << true;
    QTest::newRow("Hongkong") << "Hongkong" << false;
    QTest::newRow("Cuba") << "Cuba" << true;
    QTest::newRow("America/Havana") << "America/Havana" << true;
    QTest::newRow("Great Britain/Great Britain") << "Great Britain/Great Britain" << true;
    QTest::newRow("GB") << "GB" << false;
    QTest::newRow("UTC") << "UTC" << false;
    QTest::newRow("empty") << "" << false;
}

void TestTimeZoneDb::namesAreExact()
{
    QFETCH(QString, name);
    QFETCH(bool, present);
    QCOMPARE(TimeZoneDB::getAllTimezones().contains(name), present);
    // An unknown name gives an empty rule, so the name list and the rule lookup must agree on
    // every row.
    QCOMPARE(!TimeZoneDB::getCodeForTimezone(name).isEmpty(), present);
}

void TestTimeZoneDb::regions()
{
    const QSet<QString> regions = TimeZoneDB::getRegions();
    QCOMPARE(regions.size(), 33);
    for (const char* region : {"Africa", "America", "Great Britain", "New Zealand", "US", "Hong Kong", "Turkey"})
        QVERIFY2(regions.contains(QString::fromLatin1(region)), region);
    // A region is the first part of a name; Indiana is a middle part in zones such as
    // America/Indiana/Knox.
    QVERIFY(!regions.contains(QStringLiteral("Indiana")));

    QStringList us = TimeZoneDB::getTimezonesForRegion(QStringLiteral("US"));
    us.sort();
    QCOMPARE(us.size(), 12);
    QCOMPARE(us.first(), QStringLiteral("US/Alaska"));
    QCOMPARE(TimeZoneDB::getTimezonesForRegion(QStringLiteral("Chile")).size(), 2);
    QVERIFY(TimeZoneDB::getTimezonesForRegion(QStringLiteral("us")).isEmpty());
}

void TestTimeZoneDb::recorderRules_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("rule");

    // POSIX offsets count westwards: EST5EDT4 is UTC-5, and UTC-4 in summer, from the second
    // Sunday of March (M3.2.0) to the first Sunday of November (M11.1.0), both at 02:00. Week 5,
    // as in M3.5.0, means the last one.
    QTest::newRow("US/Eastern") << "US/Eastern" << "EST5EDT4,M3.2.0/2,M11.1.0/2";
    QTest::newRow("Europe/London") << "Europe/London" << "GMT0BST-1,M3.5.0/1,M10.5.0/2";
    QTest::newRow("Africa/Abidjan") << "Africa/Abidjan" << "GMT0";
    QTest::newRow("America/Sao Paulo") << "America/Sao Paulo" << "BRT3BRST2,M10.2.0/0,M2.3.0/0";
    QTest::newRow("America/St Johns") << "America/St Johns" << "NST3:30NDT2:30,M4.1.0/0:01,M10.5.0/0:01";
    // J80 and J266 are days of the year that never count 29 February: 21 March and 23 September.
    QTest::newRow("Asia/Tehran") << "Asia/Tehran" << "IRT-3:30IRST-4:30,J80/0,J266/0";
    QTest::newRow("Asia/Calcutta") << "Asia/Calcutta" << "IST-5:30";
    QTest::newRow("Asia/Katmandu") << "Asia/Katmandu" << "NPT-5:45";
    QTest::newRow("Pacific/Chatham") << "Pacific/Chatham" << "CHAST-12:45CHADT-13:45,M10.1.0/2:45,M3.3.0/3:45";
    QTest::newRow("Pacific/Kiritimati") << "Pacific/Kiritimati" << "LINT-14";
}

void TestTimeZoneDb::recorderRules()
{
    QFETCH(QString, zone);
    QFETCH(QString, rule);
    QCOMPARE(TimeZoneDB::getCodeForTimezone(zone), rule);
}

void TestTimeZoneDb::everyZoneHasARule()
{
    // Rules from the time-zone database: a standard abbreviation and an offset at least.
    const QRegularExpression posixRule(QStringLiteral("^([A-Za-z]{3,}|<[-+0-9A-Za-z]+>)[-+]?\\d"));
    for (const QString& zone : TimeZoneDB::getAllTimezones()) {
        const QString rule = TimeZoneDB::getCodeForTimezone(zone);
        // "GMT0" matches, but an empty rule does not, so this also catches a listed name without a
        // rule.
        QVERIFY2(posixRule.match(rule).hasMatch(), qPrintable(zone + QStringLiteral(": ") + rule));
    }
    // A name the database no longer has takes its nearest zone's rule.
    QCOMPARE(TimeZoneDB::getCodeForTimezone(QStringLiteral("Hong Kong")),
             TimeZoneDB::getCodeForTimezone(QStringLiteral("Asia/Hong Kong")));
    QCOMPARE(TimeZoneDB::getCodeForTimezone(QStringLiteral("Canada/East-Saskatchewan")),
             TimeZoneDB::getCodeForTimezone(QStringLiteral("Canada/Saskatchewan")));
}

QTEST_GUILESS_MAIN(TestTimeZoneDb)
#include "tst_timezonedb.moc"
