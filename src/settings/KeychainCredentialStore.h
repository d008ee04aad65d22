#pragma once

#include "CredentialStore.h"

#include <QString>

/// Secrets in the platform keychain through QtKeychain (the Secret Service on
/// Linux). There is no clear-text fallback: without a keychain every operation
/// fails. Without a D-Bus session bus none is started: entries read as absent and
/// writes fail at once.
///
/// QtKeychain runs its jobs one at a time through an executor object that lives
/// in the thread of the first job ever started and learns that a job finished
/// through that thread's event loop. Jobs started on several threads, or on a
/// thread that has ended, would therefore stall. Every job of the process is
/// run on one thread of this class instead, which lives as long as the
/// application object; callers on any thread (the main thread included) block
/// until their job has finished, without running an event loop of their own.
/// The wait is bounded by the D-Bus call time-outs, except while the keychain
/// shows an unlock prompt to the user.
class KeychainCredentialStore : public CredentialStore
{
public:
    explicit KeychainCredentialStore(const QString& service = QStringLiteral("Quellar"));

    QString service() const;

    /// A D-Bus session bus can be reached without starting one (always true off Linux).
    static bool sessionBusReachable();
    /// Without a reachable session bus, sets its address to "disabled:", so that no
    /// library of the process (QtDBus, libsecret, the accessibility bridge) or child
    /// process starts one through dbus-launch, which would stay behind. Call before
    /// the application object exists.
    static void preventBusAutolaunch();

    Result read(const QString& key) override;
    Result write(const QString& key, const QString& secret) override;
    Result remove(const QString& key) override;

private:
    enum class Operation {
        Read,
        Write,
        Remove
    };

    Result run(Operation operation, const QString& key, const QString& secret);

    QString m_service;
};
