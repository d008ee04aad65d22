#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVector>

/// One key the recorder settings pages read and write, with the value a page shows
/// (or, for a key the pages only write, the value it writes) while the key is absent.
struct RecorderConfigKey
{
    QString key;
    QVariant pageDefault;
};

/// The keys of the recorder configuration that the settings pages edit; the recorder's
/// factory settings ("config.tmpl") hold each of them with its default.
class RecorderConfigKeys
{
public:
    /// The host of the recorder maker's cloud service, the default of the tracking,
    /// cloud storage and live video hosts.
    static QString cloudHost();

    static const QVector<RecorderConfigKey>& all();
    /// Invalid for a key the pages do not edit.
    static QVariant pageDefault(const QString& key);
    /// Whether value is what a page writes back for key when it read the key as absent.
    /// Numbers match within 0.01: a speed shown in MPH comes back converted.
    static bool isPageDefault(const QString& key, const QVariant& value);
    /// Every key with its default: the content of the factory settings.
    static QSettings::SettingsMap factorySettings();
};
