#pragma once

#include "GlobalSettings.h"
#include "Settings.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

/// Owns the one persistent store over "setings.ini" and the flags of this run.
class SettingsManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Settings* persistantSettings READ persistantSettings CONSTANT)
    Q_PROPERTY(GlobalSettings* globalSettings READ globalSettings CONSTANT)

public:
    using ErrorReporter = std::function<void(const QString&)>;

    /// Opens the settings file and writes the missing defaults, as the singleton
    /// does on its first use.
    explicit SettingsManager(QObject* parent = nullptr);
    ~SettingsManager() override;

    static SettingsManager* settingsManager();

    Settings* persistantSettings() const;
    GlobalSettings* globalSettings() const;

    Q_INVOKABLE QString getTevAddress() const;
    Q_INVOKABLE int getTevPort() const;
    Q_INVOKABLE QString getTevShareKey() const;
    Q_INVOKABLE bool getEnableGpuExport() const;

    /// Where the settings report their errors (the log, once it exists). Errors
    /// raised while no reporter is set are kept and handed to the next one.
    static void setErrorReporter(ErrorReporter reporter);
    static void reportError(const QString& message);

private:
    std::unique_ptr<Settings> m_persistantSettings;
    std::unique_ptr<GlobalSettings> m_globalSettings;
};
