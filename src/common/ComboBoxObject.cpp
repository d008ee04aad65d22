/*
 * Builds the value and name items of QML choice lists, either from plain texts or by adding one
 * item to a copied list. Both ways create items through newItem, which settles who frees them.
 */
#include "ComboBoxObject.h"

#include <QQmlEngine>

namespace {
// The items of a list handed to QML belong to it: it frees them once unused.
ComboBoxObject* newItem(int value, const QString& name)
{
    auto* item = new ComboBoxObject(value, name);
    QQmlEngine::setObjectOwnership(item, QQmlEngine::JavaScriptOwnership);
    return item;
}
} // namespace

ComboBoxObject::ComboBoxObject(QObject* parent)
    : QObject(parent)
{
}

ComboBoxObject::ComboBoxObject(int value, const QString& name, QObject* parent)
    : QObject(parent)
    , m_value(value)
    , m_name(name)
{
}

QList<QObject*> ComboBoxObject::fromStringList(const QStringList& list)
{
    QList<QObject*> items;
    items.reserve(list.size());
    for (int i = 0; i < list.size(); ++i) {
        const QString& text = list.at(i);
        if (text.contains(QLatin1Char(';'))) {
            const QStringList parts = text.split(QLatin1Char(';'), Qt::KeepEmptyParts);
            bool ok = false;
            // "High;3" becomes value 3 with the name "High"; "High;" and "High;x" do not parse and
            // get 0, not their index.
            const int value = parts.value(1).toInt(&ok, 10);
            items.append(newItem(ok ? value : 0, parts.at(0)));
        } else {
            items.append(newItem(i, text));
        }
    }
    return items;
}

QList<QObject*> ComboBoxObject::insertItem(const QList<QObject*>& list, int index, int value,
                                           const QString& name)
{
    QList<QObject*> copy = list;
    // The index is clamped to the list: with 3 items, -1 inserts at the front and 9 at the end.
    copy.insert(qBound(0, index, copy.size()), newItem(value, name));
    return copy;
}
