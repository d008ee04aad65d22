#pragma once

#include <QList>
#include <QObject>

/// Hands the recorder's zone names to QML as a choice list.
class QmlTimezoneDb : public QObject
{
    Q_OBJECT
public:
    explicit QmlTimezoneDb(QObject* parent = nullptr);

    /// One new ComboBoxObject per zone, without parent and owned by the caller, sorted
    /// by name; each value is the name's position in TimeZoneDB::getAllTimezones().
    Q_INVOKABLE QList<QObject*> getAllTimezones() const;
};
