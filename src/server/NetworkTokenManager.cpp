/*
 * Pairs an answer arriving on one thread with the caller blocked on another, using a number as the
 * key. The caller adds a call, sends its token, waits and at last removes the call; the answering
 * side hands the token and result to continueSynchronousCall.
 */
#include "NetworkTokenManager.h"

#include "MethodObject.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <limits>

namespace {
struct Registry {
    QMutex mutex;
    QHash<int, MethodObject*> calls;
    int lastToken = 0;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}
} // namespace

MethodObject* NetworkTokenManager::addMethodObject()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    // Tokens are positive int32 numbers; after the last one the count starts again
    // at 1, skipping any still registered.
    int token = r.lastToken;
    do {
        token = token == std::numeric_limits<int>::max() ? 1 : token + 1;
    } while (r.calls.contains(token));
    r.lastToken = token;
    auto* call = new MethodObject(token);
    r.calls.insert(token, call);
    return call;
}

bool NetworkTokenManager::waitForSynchronousCall(MethodObject* call)
{
    if (!call)
        return false;
    QDeadlineTimer deadline(WaitMs);
    QMutexLocker lock(&call->m_mutex);
    while (!call->m_done) {
        // The loop takes care of wakeups without an answer, and the fixed deadline keeps them from
        // extending the wait. After a timeout m_done is read again, since the answer may have come
        // while the mutex was being retaken.
        if (!call->m_condition.wait(&call->m_mutex, deadline))
            return call->m_done;
    }
    return true;
}

void NetworkTokenManager::continueSynchronousCall(int token, QVariant result)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    MethodObject* call = r.calls.value(token, nullptr);
    if (!call)
        return;
    // The registry stays locked here, so removeMethodObject cannot delete the call while its
    // result is being stored.
    QMutexLocker callLock(&call->m_mutex);
    call->m_result = std::move(result);
    call->m_done = true;
    call->m_condition.wakeAll();
}

void NetworkTokenManager::removeMethodObject(MethodObject* call)
{
    if (!call)
        return;
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    auto it = r.calls.find(call->token());
    if (it != r.calls.end() && it.value() == call)
        r.calls.erase(it);
    delete call;
}
