/*
 * Turns QtKeychain's asynchronous jobs into blocking calls. Reads, writes and removals go through
 * run, which queues a lambda on one lazily started thread and then sleeps on a PendingJob until
 * the job's finished signal fills in the result. The thread, its context object and the list of
 * waiting jobs are shared by the whole process and guarded by threadLock. When the application
 * object is destroyed, a post routine ends the thread and completes the remaining jobs as failed,
 * which wakes their callers.
 */
#include "KeychainCredentialStore.h"

#include <qt5keychain/keychain.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Passes one result from the keychain thread to the waiting caller. Both sides hold it by
// shared_ptr, so it lives until the last of them lets go. The result is meaningful only once done
// is true.
struct PendingJob
{
    QMutex lock;
    QWaitCondition finished;
    bool done = false;
    CredentialStore::Result result;

    void complete(const CredentialStore::Result& jobResult)
    {
        QMutexLocker locker(&lock);
        // The first result wins. A job may have finished while its caller has not yet left
        // pendingJobs; shutdown then completes it a second time, and must not replace an Ok with a
        // failure.
        if (done)
            return;
        result = jobResult;
        done = true;
        finished.wakeAll();
    }
};

QMutex threadLock;
QThread* keychainThread = nullptr;
QObject* keychainContext = nullptr;
// Set once and not reset, so later calls are refused even if another application object is
// created.
bool keychainStopped = false;
std::vector<std::shared_ptr<PendingJob>> pendingJobs;

// Runs as a post routine of the application object, while its destructor runs on
// the main thread.
void stopKeychainThread()
{
    QThread* thread = nullptr;
    std::vector<std::shared_ptr<PendingJob>> abandoned;
    {
        QMutexLocker locker(&threadLock);
        // Set under the lock before the thread is ended: from here on run refuses new jobs, so the
        // list can only shrink.
        keychainStopped = true;
        thread = keychainThread;
        keychainThread = nullptr;
        keychainContext = nullptr;
    }
    if (thread) {
        // threadLock is not held during the wait, so callers whose jobs still finish can take it
        // to leave run.
        thread->quit();
        thread->wait();
        delete thread;
    }
    {
        QMutexLocker locker(&threadLock);
        // Taken only after the thread has ended: jobs that finished until then keep their real
        // results, and the others have nothing left that could complete them.
        abandoned.swap(pendingJobs);
    }
    for (const auto& job : abandoned)
        job->complete(CredentialStore::failed(QStringLiteral("The application is shutting down")));
}

// Called with threadLock held.
QObject* keychainThreadContext(QString* error)
{
    if (keychainStopped) {
        *error = QStringLiteral("The application is shutting down");
        return nullptr;
    }
    if (!QCoreApplication::instance()) {
        *error = QStringLiteral("The credential storage needs an application object");
        return nullptr;
    }
    if (!keychainThread) {
        keychainThread = new QThread;
        keychainThread->setObjectName(QStringLiteral("Keychain"));
        keychainContext = new QObject;
        keychainContext->moveToThread(keychainThread);
        // Deferred deletions are still processed when a thread has finished, so the context is
        // destroyed in the thread it belongs to.
        QObject::connect(keychainThread, &QThread::finished, keychainContext, &QObject::deleteLater);
        keychainThread->start();
        // Registered together with the thread and hence once: the pointer becomes null again only
        // in the routine itself, after keychainStopped has barred a restart.
        qAddPostRoutine(stopKeychainThread);
    }
    return keychainContext;
}

// Adds the job's own details in brackets when it has some: AccessDenied with the details "locked"
// gives "access denied (locked)".
QString errorText(const QKeychain::Job* job)
{
    QString name;
    switch (job->error()) {
    case QKeychain::NoError: name = QStringLiteral("no error"); break;
    case QKeychain::EntryNotFound: name = QStringLiteral("entry not found"); break;
    case QKeychain::CouldNotDeleteEntry: name = QStringLiteral("could not delete the entry"); break;
    case QKeychain::AccessDeniedByUser: name = QStringLiteral("access denied by the user"); break;
    case QKeychain::AccessDenied: name = QStringLiteral("access denied"); break;
    case QKeychain::NoBackendAvailable: name = QStringLiteral("no keychain service available"); break;
    case QKeychain::NotImplemented: name = QStringLiteral("not implemented on this platform"); break;
    case QKeychain::OtherError: name = QStringLiteral("keychain error"); break;
    }
    const QString details = job->errorString();
    return details.isEmpty() ? name : name + QStringLiteral(" (") + details + QLatin1Char(')');
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(const QString& service)
    : m_service(service)
{
}

namespace {
const char disabledBus[] = "disabled:";
}

bool KeychainCredentialStore::sessionBusReachable()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // A set address decides alone, and only its text is tested, without connecting:
    // "unix:path=/tmp/bus" counts as reachable, while "disabled:", as written by
    // preventBusAutolaunch, does not.
    if (!address.isEmpty())
        return !address.startsWith(disabledBus);
    // Where a desktop session's bus lives when the address is not set.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
#else
    return true;
#endif
}

void KeychainCredentialStore::preventBusAutolaunch()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // An address of an unknown kind makes libdbus and GLib fail at once.
    if (!sessionBusReachable())
        qputenv("DBUS_SESSION_BUS_ADDRESS", disabledBus);
#endif
}

QString KeychainCredentialStore::service() const
{
    return m_service;
}

CredentialStore::Result KeychainCredentialStore::read(const QString& key)
{
    return run(Operation::Read, key, QString());
}

CredentialStore::Result KeychainCredentialStore::write(const QString& key, const QString& secret)
{
    return run(Operation::Write, key, secret);
}

CredentialStore::Result KeychainCredentialStore::remove(const QString& key)
{
    return run(Operation::Remove, key, QString());
}

CredentialStore::Result KeychainCredentialStore::run(Operation operation, const QString& key,
                                                     const QString& secret)
{
    // No keychain can be reached in this session: nothing is stored there, and nothing
    // can be put there.
    if (!sessionBusReachable()) {
        if (operation == Operation::Write)
            return failed(QStringLiteral("no keychain service available (no D-Bus session bus)"));
        return notFound();
    }
    auto pending = std::make_shared<PendingJob>();
    {
        // Held from the context lookup until the job is queued. Shutdown takes the same lock
        // first, so a job is either refused here or already in the list that shutdown completes;
        // it cannot slip in between.
        QMutexLocker locker(&threadLock);
        QString error;
        QObject* context = keychainThreadContext(&error);
        if (!context)
            return failed(error);
        // The queued job needs this thread's event loop, so waiting here would block it forever.
        if (QThread::currentThread() == context->thread())
            return failed(QStringLiteral("The credential storage was called from its own thread"));
        pendingJobs.push_back(pending);

        // Copied so that the lambda captures values only and needs no pointer to this store.
        const QString service = m_service;
        // Queued to the context, so that the job is created, started and finished on the keychain
        // thread while the caller waits below.
        QMetaObject::invokeMethod(context, [pending, operation, service, key, secret]() {
            QKeychain::Job* job = nullptr;
            switch (operation) {
            case Operation::Read:
                job = new QKeychain::ReadPasswordJob(service);
                break;
            case Operation::Write: {
                auto* writeJob = new QKeychain::WritePasswordJob(service);
                writeJob->setTextData(secret);
                job = writeJob;
                break;
            }
            case Operation::Remove:
                job = new QKeychain::DeletePasswordJob(service);
                break;
            }
            job->setKey(key);
            job->setInsecureFallback(false);
            // The job deletes itself after it has finished, so the handler copies what it needs
            // and keeps no pointer to it.
            job->setAutoDelete(true);
            QObject::connect(job, &QKeychain::Job::finished, [pending, operation](QKeychain::Job* done) {
                if (done->error() == QKeychain::NoError) {
                    // The cast holds only for a read, the one operation that creates a
                    // ReadPasswordJob; the others return an empty secret.
                    const QString text = operation == Operation::Read
                        ? static_cast<QKeychain::ReadPasswordJob*>(done)->textData()
                        : QString();
                    pending->complete(ok(text));
                } else if (done->error() == QKeychain::EntryNotFound) {
                    pending->complete(notFound());
                } else {
                    pending->complete(failed(errorText(done)));
                }
            });
            job->start();
        }, Qt::QueuedConnection);
    }

    {
        QMutexLocker locker(&pending->lock);
        // The loop covers a job that finished before the wait began, as well as wake-ups without a
        // result. The wait releases the lock so that complete can take it.
        while (!pending->done)
            pending->finished.wait(&pending->lock);
    }
    {
        // Taken after pending->lock is released, so the two locks are not nested here. If shutdown
        // has already emptied the list, nothing is erased.
        QMutexLocker locker(&threadLock);
        pendingJobs.erase(std::remove(pendingJobs.begin(), pendingJobs.end(), pending), pendingJobs.end());
    }
    QMutexLocker locker(&pending->lock);
    return pending->result;
}
