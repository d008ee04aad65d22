#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>

/// Edits a recorder configuration file ("config.txt" of a card, a file the user chose,
/// or the factory template) through a working copy in the per-user data folder. Every
/// value read and write goes to the working copy; saving writes the working copy over
/// the source or a new file. Main thread only.
///
/// Values the format cannot type (unquoted text that is neither a truth value nor a
/// number, such as a host name or an IP address) are kept in the file and written back
/// as they were, but getValue() hands them out as absent, so a page shows its default.
/// Since the pages write every key back as they close, a setValue() that brings
/// exactly that default (RecorderConfigKeys) for such a key keeps the stored text; any
/// other value replaces it.
///
/// The source changes only after its content has reached the working copy. The
/// working copy is readable by the user only. Saves are atomic: the destination keeps
/// its old content unless the new one was written whole. A source whose permission
/// bits do not let this user write it counts as read-only, and saving over it is refused.
class SettingsBridge : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString filepath READ filepath NOTIFY filepathChanged)
    Q_PROPERTY(bool isReadOnly READ isReadOnly NOTIFY readOnlyChanged)

public:
    /// On the template beside the executable, with the working copy "config.tmp" of the
    /// per-user data folder.
    explicit SettingsBridge(QObject* parent = nullptr);
    SettingsBridge(const QString& templatePath, const QString& workingCopyPath, QObject* parent = nullptr);

    QString filepath() const { return m_filepath; }
    bool isReadOnly() const { return m_isReadOnly; }
    QString templatePath() const { return m_templatePath; }
    QString workingCopyPath() const { return m_workingCopyPath; }
    QSettings::Format configFormat() const { return m_configFormat; }

    /// The key's typed value in the working copy; invalid (undefined in QML) when absent.
    Q_INVOKABLE QVariant getValue(const QString& key) const;
    /// Stores the value in the working copy, which is rewritten whole. False when the
    /// working copy could not be read or written (nothing changes then).
    Q_INVOKABLE bool setValue(const QString& key, const QVariant& value);

    /// Writes the working copy to saveAsPath, or to the source when it is empty; a new
    /// path becomes the source. False when nothing was written: the source is the
    /// template (never overwritten) or read-only, or the write failed.
    Q_INVOKABLE bool saveFile(const QString& saveAsPath);
    Q_INVOKABLE bool saveFile();
    /// Replaces the working copy by the template and saves it over the source. A
    /// template that cannot be read leaves the working copy and the source as they are.
    Q_INVOKABLE bool resetDefaults();

    /// Makes the file the source: its content becomes the working copy. False, with the
    /// previous source and working copy kept, when it could not be copied.
    bool setFilepath(const QString& path);
    /// Replaces the working copy by the file, keeping the source.
    bool loadFile(const QString& path);

    QVariant readValue(const QString& key) const;
    bool writeValue(const QString& key, const QVariant& value);

public slots:
    /// Accepts a file URL or a local path.
    bool changeFilePath(const QString& newpath);
    /// Asks for a file name with the system's save dialog and saves there; false when
    /// the dialog was cancelled or the save failed.
    bool saveAsFileDialog();

signals:
    void filepathChanged();
    void readOnlyChanged();

private:
    bool isTemplate(const QString& path) const;
    bool readWorkingCopy(QSettings::SettingsMap* map) const;
    bool replaceWorkingCopy(const QString& source) const;

    QString m_filepath;
    bool m_isReadOnly = true;
    QString m_templatePath;
    QString m_workingCopyPath;
    QSettings::Format m_configFormat;
};
