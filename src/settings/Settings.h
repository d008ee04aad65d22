#pragma once

#include <QMutex>
#include <QSettings>
#include <QString>
#include <QVariant>

class SettingsManager;

/// The persistent key/value store, callable from QML and from any thread.
///
/// The operations below hide the QSettings ones of the same names: each takes
/// the store's own lock and every change is synced to disk at once. Calls made
/// through a QSettings pointer bypass both and must not be used.
///
/// The key "tevShareKey" never reaches the settings file: it is read from and
/// written to the process-wide credential store, and cached in memory after the
/// first read.
class Settings : public QSettings
{
    Q_OBJECT

public:
    explicit Settings(QObject* parent = nullptr);
    Settings(const QString& fileName, QSettings::Format format, QObject* parent = nullptr);

    Q_INVOKABLE QVariant value(const QString& key, const QVariant& defaultValue) const;
    /// An invalid value when the key is absent.
    Q_INVOKABLE QVariant value(const QString& key) const;
    Q_INVOKABLE bool boolValue(const QString& key, bool defaultValue) const;
    Q_INVOKABLE void setValue(const QString& key, const QVariant& value);
    Q_INVOKABLE void setValueIfNotSet(const QString& key, const QVariant& value);

    bool contains(const QString& key) const;
    void remove(const QString& key);

signals:
    void settingChanged(const QString& key);

private:
    friend class SettingsManager;

    /// Moves a share key left in the file by an earlier version into the
    /// credential store. The file keeps the key unless the store took it.
    void migrateLegacyShareKey();
    void removeLegacyShareKey();

    mutable QMutex m_lock;
};
