#pragma once

#include <QMutex>
#include <QVariant>
#include <QWaitCondition>

/// One pending synchronous server call. Registered, completed and freed through
/// NetworkTokenManager; result and done are guarded by the call's own mutex.
class MethodObject
{
public:
    explicit MethodObject(int token);

    /// The call's number, sent as "token" and echoed by the answer.
    int token() const { return m_token; }

    /// Marks the call not done and clears its result, before a request goes out.
    void reset();
    bool isDone() const;
    QVariant result() const;

private:
    friend class NetworkTokenManager;

    mutable QMutex m_mutex;
    QWaitCondition m_condition;
    const int m_token;
    QVariant m_result;
    bool m_done = false;
};
