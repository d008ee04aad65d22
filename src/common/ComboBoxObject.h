#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

/// One value and name pair of a choice list handed to QML.
class ComboBoxObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int value READ value CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
public:
    explicit ComboBoxObject(QObject* parent = nullptr);
    ComboBoxObject(int value, const QString& name, QObject* parent = nullptr);

    int value() const { return m_value; }
    QString name() const { return m_name; }

    /// "name;value" texts give that value; other texts take their index.
    Q_INVOKABLE static QList<QObject*> fromStringList(const QStringList& list);
    /// Returns a copy of the list with a new item inserted; the given list is not changed.
    Q_INVOKABLE static QList<QObject*> insertItem(const QList<QObject*>& list, int index, int value,
                                                  const QString& name);

private:
    int m_value = 0;
    QString m_name;
};
