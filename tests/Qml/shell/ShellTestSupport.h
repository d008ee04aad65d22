#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

/// What the shell window tests read and reset outside QML: the settings file as
/// it lies on disk, the share key in the credential store, and a folder for
/// screenshots.
class ShellTestSupport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString artifactDir READ artifactDir CONSTANT)

public:
    explicit ShellTestSupport(QObject* parent = nullptr);

    QString artifactDir() const;

    /// The text of "setings.ini" ("" when there is none).
    Q_INVOKABLE QString settingsFileText() const;
    /// The share key entry of the credential store ("" when absent).
    Q_INVOKABLE QString storedShareKey() const;
    Q_INVOKABLE void removeSettings(const QStringList& keys);
};
