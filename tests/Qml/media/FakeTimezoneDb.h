#pragma once

#include <QList>
#include <QObject>

/// The zone list under its QML name: a few zones, as named items sorted by name,
/// each with its place in the table's own order as value.
class FakeTimezoneDb : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE QList<QObject*> getAllTimezones() const;
};
