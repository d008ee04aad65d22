#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

/// The recorder configuration editor under its context name: the working copy is a
/// map a test fills and reads, with the type each value arrived as.
class FakeSettingsBridge : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString filepath READ filepath NOTIFY filepathChanged)
    Q_PROPERTY(bool isReadOnly READ isReadOnly NOTIFY readOnlyChanged)

public:
    using QObject::QObject;

    QString filepath() const { return m_filepath; }
    bool isReadOnly() const { return m_readOnly; }

    Q_INVOKABLE QVariant getValue(const QString& key) const;
    Q_INVOKABLE void setValue(const QString& key, const QVariant& value);
    Q_INVOKABLE void changeFilePath(const QString& newpath);
    Q_INVOKABLE void saveFile();
    Q_INVOKABLE void saveFile(const QString& saveAsPath);
    Q_INVOKABLE void saveAsFileDialog();
    Q_INVOKABLE void resetDefaults();

    // For the tests.
    Q_INVOKABLE void reset(const QVariantMap& values, const QString& filepath, bool readOnly);
    /// The content of the file that the next changeFilePath makes the source.
    Q_INVOKABLE void setNextFile(const QVariantMap& values);
    Q_INVOKABLE void setTemplate(const QVariantMap& values);
    Q_INVOKABLE QVariantMap values() const { return m_values; }
    Q_INVOKABLE bool has(const QString& key) const { return m_values.contains(key); }
    /// "int", "double", "bool", "QString" and so on.
    Q_INVOKABLE QString typeOf(const QString& key) const;
    Q_INVOKABLE QStringList calls() const { return m_calls; }
    Q_INVOKABLE QVariantMap saved() const { return m_saved; }

signals:
    void filepathChanged();
    void readOnlyChanged();

private:
    QVariantMap m_values;
    QVariantMap m_nextFile;
    QVariantMap m_template;
    QVariantMap m_saved;
    QString m_filepath;
    bool m_readOnly = false;
    QStringList m_calls;
};
