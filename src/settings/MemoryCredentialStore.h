#pragma once

#include "CredentialStore.h"

#include <QMap>
#include <QMutex>
#include <QWaitCondition>

/// A credential store kept in memory, for unit tests. It can be told to fail
/// the way an unavailable keychain does, and counts the calls it receives.
class MemoryCredentialStore : public CredentialStore
{
public:
    Result read(const QString& key) override;
    Result write(const QString& key, const QString& secret) override;
    Result remove(const QString& key) override;

    void setFailing(bool failing);
    /// While held, reads wait inside the store, as a slow keychain makes them.
    void setReadsHeld(bool held);
    int waitingReads() const;

    bool contains(const QString& key) const;
    QString secret(const QString& key) const;

    int readCount() const;
    /// Writes and removals.
    int writeCount() const;

private:
    mutable QMutex m_lock;
    QMap<QString, QString> m_entries;
    QWaitCondition m_readsReleased;
    bool m_failing = false;
    bool m_readsHeld = false;
    int m_waitingReads = 0;
    int m_readCount = 0;
    int m_writeCount = 0;
};
