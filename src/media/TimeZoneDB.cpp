/*
 * Copies the row array into a hash of zone names and rules on the first query and answers lookups
 * from that. Each getter calls ensureGenerated() first; the public containers stay empty until a
 * getter or generateTimezones() has run.
 */
#include "TimeZoneDB.h"

#include "TimeZoneRows.h"

QHash<QString, QString> TimeZoneDB::timezoneDB;
QSet<QString> TimeZoneDB::regions;

void TimeZoneDB::ensureGenerated()
{
    if (timezoneDB.isEmpty())
        generateTimezones();
}

QStringList TimeZoneDB::getAllTimezones()
{
    ensureGenerated();
    return timezoneDB.keys();
}

void TimeZoneDB::generateTimezones()
{
    timezoneDB.clear();
    regions.clear();
    timezoneDB.reserve(timeZoneRowCount);
    for (int i = 0; i < timeZoneRowCount; ++i)
        timezoneDB.insert(QString::fromLatin1(timeZoneRows[i].name), QString::fromLatin1(timeZoneRows[i].rule));
    // Walks the finished hash, so a name that occurs twice in the rows counts once, with its last
    // rule.
    for (auto it = timezoneDB.cbegin(); it != timezoneDB.cend(); ++it)
        regions.insert(it.key().section(QLatin1Char('/'), 0, 0));
}

QSet<QString> TimeZoneDB::getRegions()
{
    ensureGenerated();
    return regions;
}

QStringList TimeZoneDB::getTimezonesForRegion(const QString& region)
{
    ensureGenerated();
    QStringList zones;
    for (auto it = timezoneDB.cbegin(); it != timezoneDB.cend(); ++it) {
        // An empty region is a prefix of every name and so returns the whole table.
        if (it.key().startsWith(region, Qt::CaseSensitive))
            zones.append(it.key());
    }
    return zones;
}

QString TimeZoneDB::getCodeForTimezone(const QString& zone)
{
    ensureGenerated();
    return timezoneDB.value(zone);
}
