/*
 * Keeps a count of running tasks per kind behind one mutex and signals when the whole set turns
 * from empty to busy or back. Both changes are decided under the lock but emitted after its
 * release, so a directly connected slot can call isBusy or running without a deadlock.
 */
#include "BusyTasks.h"

#include <QMutexLocker>
#include <algorithm>

BusyTasks::BusyTasks(QObject* parent) : QObject(parent) {}

BusyTasks* BusyTasks::busyTasks()
{
    // Created on first use and never deleted, like the program's other services.
    static BusyTasks* instance = new BusyTasks();
    return instance;
}

void BusyTasks::begin(const QString& kind)
{
    bool becameBusy = false;
    {
        QMutexLocker lock(&m_mutex);
        becameBusy = m_counts.isEmpty();
        ++m_counts[kind];
    }
    if (becameBusy)
        emit busyChanged(true);
}

void BusyTasks::end(const QString& kind)
{
    bool becameIdle = false;
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_counts.find(kind);
        if (it == m_counts.end())
            return;
        // A kind leaves the hash at zero, so an empty hash means idle: two exports begun and one
        // ended leave a count of 1.
        if (--it.value() <= 0)
            m_counts.erase(it);
        becameIdle = m_counts.isEmpty();
    }
    if (becameIdle)
        emit busyChanged(false);
}

bool BusyTasks::isBusy() const
{
    QMutexLocker lock(&m_mutex);
    return !m_counts.isEmpty();
}

QStringList BusyTasks::running() const
{
    QMutexLocker lock(&m_mutex);
    QStringList kinds = m_counts.keys();
    std::sort(kinds.begin(), kinds.end());
    return kinds;
}
