/*
 * Builds the time zone choices by sorting positions instead of the names themselves, so that every
 * item can still carry its place in the unsorted list.
 */
#include "QmlTimezoneDb.h"

#include "ComboBoxObject.h"
#include "TimeZoneDB.h"

#include <QStringList>
#include <QVector>

#include <algorithm>

QmlTimezoneDb::QmlTimezoneDb(QObject* parent)
    : QObject(parent)
{
}

QList<QObject*> QmlTimezoneDb::getAllTimezones() const
{
    const QStringList names = TimeZoneDB::getAllTimezones();
    QVector<int> order(names.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    // QString's operator< compares UTF-16 code units, case-sensitively.
    std::sort(order.begin(), order.end(), [&names](int a, int b) { return names.at(a) < names.at(b); });

    // With the names "B", "A" the order is 1, 0, so "A" comes first with the value 1.
    QList<QObject*> items;
    items.reserve(order.size());
    for (int index : order)
        items.append(new ComboBoxObject(index, names.at(index)));
    return items;
}
