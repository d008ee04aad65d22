#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

/// The fixed table of the zone names the recorder accepts, each with its POSIX TZ
/// rule. Filled on first use; main thread only.
class TimeZoneDB
{
public:
    /// The zone names, in the hash's order.
    static QStringList getAllTimezones();
    static void generateTimezones();

    static QSet<QString> getRegions();
    /// The names that begin with region (case-sensitive).
    static QStringList getTimezonesForRegion(const QString& region);
    /// The TZ rule of a zone name; empty for a name not in the table.
    static QString getCodeForTimezone(const QString& zone);

    static QHash<QString, QString> timezoneDB;
    /// The text before the first "/" of every name, or the whole name without one.
    static QSet<QString> regions;

private:
    static void ensureGenerated();
};
