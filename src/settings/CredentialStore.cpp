/*
 * Holds the one credential store the process shares and builds the results that stores return. The
 * store and its generation number change together under storeLock, so a caller receives a matching
 * pair.
 */
#include "CredentialStore.h"

#include "KeychainCredentialStore.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex storeLock;
std::shared_ptr<CredentialStore> currentStore;
quint64 currentGeneration = 0;

} // namespace

CredentialStore::~CredentialStore() = default;

std::shared_ptr<CredentialStore> CredentialStore::defaultStore(quint64* generation)
{
    QMutexLocker locker(&storeLock);
    // Also true after setDefaultStore(nullptr). For example, the first call gives generation 1, a
    // reset to null makes it 2, and the next call creates a new store as 3.
    if (!currentStore) {
        currentStore = std::make_shared<KeychainCredentialStore>();
        ++currentGeneration;
    }
    if (generation)
        *generation = currentGeneration;
    // The caller's shared pointer keeps this store alive even if it is replaced during an
    // operation.
    return currentStore;
}

void CredentialStore::setDefaultStore(std::shared_ptr<CredentialStore> store)
{
    QMutexLocker locker(&storeLock);
    currentStore = std::move(store);
    ++currentGeneration;
}

CredentialStore::Result CredentialStore::ok(const QString& secret)
{
    Result result;
    result.status = Status::Ok;
    result.secret = secret;
    return result;
}

CredentialStore::Result CredentialStore::notFound()
{
    Result result;
    result.status = Status::NotFound;
    return result;
}

CredentialStore::Result CredentialStore::failed(const QString& error)
{
    Result result;
    result.status = Status::Failed;
    result.error = error;
    return result;
}
