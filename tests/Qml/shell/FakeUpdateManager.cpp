/*
 * Logs the name of each requested update action in order and does nothing more; progress and
 * results come from signals that the test emits.
 */
#include "FakeUpdateManager.h"

QStringList FakeUpdateManager::calls() const
{
    return m_calls;
}

void FakeUpdateManager::checkForUpdate()
{
    record(QStringLiteral("checkForUpdate"));
}

void FakeUpdateManager::installUpdate()
{
    record(QStringLiteral("installUpdate"));
}

void FakeUpdateManager::cancelUpdate()
{
    record(QStringLiteral("cancelUpdate"));
}

void FakeUpdateManager::clearCalls()
{
    m_calls.clear();
    emit callsChanged();
}

void FakeUpdateManager::record(const QString& call)
{
    m_calls.append(call);
    emit callsChanged();
}
