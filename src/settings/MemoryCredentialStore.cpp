/*
 * Keeps the entries in a map behind one mutex and lets a test steer and observe the calls. Each
 * operation is counted before the failing flag is tested, so failed calls count too but leave the
 * map as it was. A held read waits on a condition that frees the mutex, so other threads can still
 * write, inspect the store or release the reads.
 */
#include "MemoryCredentialStore.h"

#include <QMutexLocker>

namespace {

const char* const unavailableMessage = "The credential storage is not available";

} // namespace

CredentialStore::Result MemoryCredentialStore::read(const QString& key)
{
    QMutexLocker locker(&m_lock);
    ++m_readCount;
    // Lets a test see that a reader has arrived before it goes on. A read that is not held raises
    // and lowers the count under one lock, so it never shows.
    ++m_waitingReads;
    while (m_readsHeld)
        m_readsReleased.wait(&m_lock);
    --m_waitingReads;
    // Tested after the wait, so setFailing(true) during a hold makes the held reads fail too.
    if (m_failing)
        return failed(QString::fromLatin1(unavailableMessage));
    const auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd())
        return notFound();
    return ok(it.value());
}

CredentialStore::Result MemoryCredentialStore::write(const QString& key, const QString& secret)
{
    QMutexLocker locker(&m_lock);
    ++m_writeCount;
    if (m_failing)
        return failed(QString::fromLatin1(unavailableMessage));
    m_entries.insert(key, secret);
    return ok();
}

CredentialStore::Result MemoryCredentialStore::remove(const QString& key)
{
    QMutexLocker locker(&m_lock);
    ++m_writeCount;
    if (m_failing)
        return failed(QString::fromLatin1(unavailableMessage));
    if (m_entries.remove(key) == 0)
        return notFound();
    return ok();
}

void MemoryCredentialStore::setFailing(bool failing)
{
    QMutexLocker locker(&m_lock);
    m_failing = failing;
}

void MemoryCredentialStore::setReadsHeld(bool held)
{
    QMutexLocker locker(&m_lock);
    m_readsHeld = held;
    if (!held)
        m_readsReleased.wakeAll();
}

int MemoryCredentialStore::waitingReads() const
{
    QMutexLocker locker(&m_lock);
    return m_waitingReads;
}

bool MemoryCredentialStore::contains(const QString& key) const
{
    QMutexLocker locker(&m_lock);
    return m_entries.contains(key);
}

QString MemoryCredentialStore::secret(const QString& key) const
{
    QMutexLocker locker(&m_lock);
    // An absent key gives an empty string, as an empty secret does; contains() tells them apart.
    return m_entries.value(key);
}

int MemoryCredentialStore::readCount() const
{
    QMutexLocker locker(&m_lock);
    return m_readCount;
}

int MemoryCredentialStore::writeCount() const
{
    QMutexLocker locker(&m_lock);
    return m_writeCount;
}
