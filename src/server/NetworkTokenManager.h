#pragma once

#include <QVariant>

class MethodObject;

/// The process-wide registry of pending synchronous server calls. A call's token goes
/// out as "token"; the answer carrying it completes the call. All functions may be
/// called from any thread. Lock order: the registry's mutex before a call's mutex.
class NetworkTokenManager
{
public:
    static constexpr int WaitMs = 2000;

    NetworkTokenManager() = delete;

    /// Registers a new call with the next token (1, 2, 3 ... over the process).
    static MethodObject* addMethodObject();
    /// Blocks until the call is done or WaitMs have passed since the wait began;
    /// true when the answer arrived.
    static bool waitForSynchronousCall(MethodObject* call);
    /// Stores the result in the call with this token and wakes its waiter; a token
    /// without a registered call is ignored.
    static void continueSynchronousCall(int token, QVariant result);
    /// Unregisters and frees the call.
    static void removeMethodObject(MethodObject* call);
};
