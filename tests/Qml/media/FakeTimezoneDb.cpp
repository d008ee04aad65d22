/*
 * Builds a short fixed zone list whose sorted order differs from its table order, so a test can
 * tell an item's position from its value. Sorted by name, "Africa/Dar es Salaam" comes first with
 * value 3 and "US/Pacific" last with value 0.
 */
#include "FakeTimezoneDb.h"

#include "ComboBoxObject.h"

#include <QQmlEngine>
#include <QStringList>

#include <algorithm>

QList<QObject*> FakeTimezoneDb::getAllTimezones() const
{
    const QStringList table = {QStringLiteral("US/Pacific"), QStringLiteral("Europe/Amsterdam"),
                               QStringLiteral("US/Eastern"), QStringLiteral("Africa/Dar es Salaam"),
                               QStringLiteral("Asia/Tokyo")};
    QList<ComboBoxObject*> items;
    for (int i = 0; i < table.size(); ++i) {
        auto* item = new ComboBoxObject(i, table.at(i));
        // Each call makes new items and keeps no pointer to them, so the QML garbage collector is
        // made responsible for freeing them.
        QQmlEngine::setObjectOwnership(item, QQmlEngine::JavaScriptOwnership);
        items.append(item);
    }
    std::sort(items.begin(), items.end(),
              [](const ComboBoxObject* a, const ComboBoxObject* b) { return a->name() < b->name(); });
    QList<QObject*> list;
    for (ComboBoxObject* item : items)
        list.append(item);
    return list;
}
