#pragma once

#include <QString>

#include <memory>

/// Protected storage for secrets (the platform keychain in the program, an
/// in-memory store in unit tests). Implementations are called from any thread
/// and block until the operation is done.
class CredentialStore
{
public:
    enum class Status {
        Ok,
        NotFound,
        Failed
    };

    struct Result
    {
        Status status = Status::Failed;
        QString secret;   ///< the secret read; empty for writes and removals
        QString error;    ///< why the operation failed; never holds the secret
    };

    virtual ~CredentialStore();

    virtual Result read(const QString& key) = 0;
    virtual Result write(const QString& key, const QString& secret) = 0;
    /// Removing an entry that does not exist gives NotFound.
    virtual Result remove(const QString& key) = 0;

    /// The store the program uses; the platform keychain unless replaced.
    /// When given, *generation receives the number of the store returned, which
    /// changes with every replacement, so that callers can drop what they cached
    /// from an earlier store.
    static std::shared_ptr<CredentialStore> defaultStore(quint64* generation = nullptr);
    static void setDefaultStore(std::shared_ptr<CredentialStore> store);

    static Result ok(const QString& secret = QString());
    static Result notFound();
    static Result failed(const QString& error);
};
