#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

/// The long operations that must not be cut short by quitting the program
/// (an export, a card import, a format). Any thread may begin and end a task;
/// the signals are emitted on the thread that made the change.
class BusyTasks : public QObject
{
    Q_OBJECT
public:
    static BusyTasks* busyTasks();

    /// Counts one more running task of that kind ("export", "import", "format").
    void begin(const QString& kind);
    /// Counts one task of that kind less; an end without a begin is ignored.
    void end(const QString& kind);

    bool isBusy() const;
    /// The kinds with at least one running task, sorted.
    QStringList running() const;

signals:
    void busyChanged(bool busy);

private:
    explicit BusyTasks(QObject* parent = nullptr);

    mutable QMutex m_mutex;
    QHash<QString, int> m_counts;
};

/// Holds one task of a kind for its own lifetime.
class BusyTask
{
public:
    explicit BusyTask(const QString& kind) : m_kind(kind) { BusyTasks::busyTasks()->begin(m_kind); }
    ~BusyTask() { BusyTasks::busyTasks()->end(m_kind); }
    BusyTask(const BusyTask&) = delete;
    BusyTask& operator=(const BusyTask&) = delete;

private:
    QString m_kind;
};
