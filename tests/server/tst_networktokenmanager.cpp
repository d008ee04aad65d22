// The registry of pending calls as the upload calls use it: calls registered and
// waited for on pool threads, answered on the connection's thread.
#include "MethodObject.h"
#include "NetworkTokenManager.h"
#include "QtMessageGuard.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

#include <atomic>

namespace {
/// Stands for the connection: answers each token on its own thread, as a reply slot does.
class Connection : public QObject
{
public:
    // Only queues the answer and returns at once, so the registry may get it before or after the
    // caller starts to wait. Delivery needs this object to live on a thread with a running event
    // loop.
    void answer(int token, QVariant result)
    {
        // The token and result are captured by value because the lambda runs after answer() has
        // returned.
        QMetaObject::invokeMethod(this, [token, result] { NetworkTokenManager::continueSynchronousCall(token, result); },
                                  Qt::QueuedConnection);
    }
};
} // namespace

class TestNetworkTokenManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QtMessageGuard::install(); }
    // Runs after each test function, so a message logged during any of them fails that test.
    void cleanup()
    {
        const QStringList messages = QtMessageGuard::take();
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
    }

    void callsFromPoolThreadsAreAnsweredOnTheConnectionsThread();
    void unansweredCallTimesOutAndItsLateAnswerIsIgnored();
    void aWakeWithoutAnswerDoesNotEndTheWait();
};

// Eight workers register, answer, wait and remove at the same time. Failures are counted in an
// atomic and checked on the test thread at the end.
void TestNetworkTokenManager::callsFromPoolThreadsAreAnsweredOnTheConnectionsThread()
{
    QThread thread;
    thread.start();
    Connection connection;
    connection.moveToThread(&thread);

    constexpr int workers = 8;
    constexpr int callsEach = 100;
    QMutex lock;
    QSet<int> tokens;
    std::atomic_int wrong{0};
    QThreadPool pool;
    pool.setMaxThreadCount(workers);
    QList<QFuture<void>> futures;
    for (int w = 0; w < workers; ++w) {
        futures << QtConcurrent::run(&pool, [&] {
            int previous = 0;
            // Trails one call behind previous: with tokens 5 and then 13, the second turn has
            // previousToken 5 and previous 13, so the stale answer goes to 5.
            int previousToken = 0;
            for (int i = 0; i < callsEach; ++i) {
                MethodObject* call = NetworkTokenManager::addMethodObject();
                const int token = call->token();
                // previous starts at 0, so this also requires the first token to be at least 1.
                if (token <= previous)
                    ++wrong; // tokens only grow
                previousToken = previous;
                previous = token;
                {
                    // The set is shared by the workers, and a token found in it was handed out
                    // twice. The lock ends with this block, so no worker holds it while it waits
                    // for an answer.
                    QMutexLocker locker(&lock);
                    if (tokens.contains(token))
                        ++wrong;
                    tokens.insert(token);
                }
                // An answer for this worker's last call, already gone, and the real one.
                if (i > 0)
                    connection.answer(previousToken, QStringLiteral("stale"));
                // Queued after the stale answer from the same thread to the same receiver, so it
                // is handled second. If the stale text were taken for this call, toInt() would
                // give 0, which is not token * 2 for a positive token.
                connection.answer(token, token * 2);
                if (!NetworkTokenManager::waitForSynchronousCall(call) || call->result().toInt() != token * 2)
                    ++wrong;
                // Comes after the result has been read in the condition above, as the call is
                // given up here.
                NetworkTokenManager::removeMethodObject(call);
            }
        });
    }
    // The workers use lock, tokens, wrong and connection by reference, so they must be done before
    // these are read or go out of scope.
    for (QFuture<void>& future : futures)
        future.waitForFinished();
    QCOMPARE(wrong.load(), 0);
    // 8 workers with 100 calls each must leave 800 different tokens.
    QCOMPARE(tokens.size(), workers * callsEach);
    // A QThread must not be destroyed while it runs, so its event loop is ended and waited for
    // before the locals go.
    thread.quit();
    thread.wait();
}

void TestNetworkTokenManager::unansweredCallTimesOutAndItsLateAnswerIsIgnored()
{
    QThread thread;
    thread.start();
    Connection connection;
    connection.moveToThread(&thread);

    // Starts as true so that the check below passes only if the wait really returned false.
    bool answered = true;
    int lateToken = 0;
    qint64 waited = 0;
    // The test thread blocks until the worker is done, so the plain locals can be read afterwards
    // without a lock.
    QtConcurrent::run([&] {
        MethodObject* call = NetworkTokenManager::addMethodObject();
        lateToken = call->token();
        QElapsedTimer timer;
        timer.start();
        answered = NetworkTokenManager::waitForSynchronousCall(call);
        waited = timer.elapsed();
        NetworkTokenManager::removeMethodObject(call);
    }).waitForFinished();
    QVERIFY(!answered);
    // The 50 ms allow for coarse timers. A wait that gave up clearly early would still fail.
    QVERIFY2(waited >= NetworkTokenManager::WaitMs - 50, qPrintable(QString::number(waited)));

    // The next call has a token of its own: the late answer does not complete it.
    MethodObject* next = NetworkTokenManager::addMethodObject();
    QVERIFY(next->token() != lateToken);
    connection.answer(lateToken, QStringLiteral("late"));
    // Queued behind the late answer, so a registry that matched wrongly would end the wait with
    // "late" instead of "mine".
    connection.answer(next->token(), QStringLiteral("mine"));
    QVERIFY(NetworkTokenManager::waitForSynchronousCall(next));
    QCOMPARE(next->result().toString(), QStringLiteral("mine"));
    NetworkTokenManager::removeMethodObject(next);
    thread.quit();
    thread.wait();
}

void TestNetworkTokenManager::aWakeWithoutAnswerDoesNotEndTheWait()
{
    MethodObject* call = NetworkTokenManager::addMethodObject();
    const int token = call->token();
    // Set just before the wait, so it shows that the worker has started, not that it is already
    // blocked.
    std::atomic_bool waiting{false};
    bool answered = false;
    QString result;
    QFuture<void> waiter = QtConcurrent::run([&] {
        waiting = true;
        answered = NetworkTokenManager::waitForSynchronousCall(call);
        result = call->result().toString();
    });
    QTRY_VERIFY(waiting.load());
    // An answer for no registered call wakes nobody and changes nothing.
    NetworkTokenManager::continueSynchronousCall(token + 100000, QStringLiteral("other"));
    NetworkTokenManager::continueSynchronousCall(token, QStringLiteral("answer"));
    waiter.waitForFinished();
    QVERIFY(answered);
    QCOMPARE(result, QStringLiteral("answer"));
    // The worker reads the call's result after its wait, so the call may go only once the worker
    // has finished.
    NetworkTokenManager::removeMethodObject(call);
}

QTEST_GUILESS_MAIN(TestNetworkTokenManager)
#include "tst_networktokenmanager.moc"
