/*
 * Holds the recorder settings in maps instead of a file, with m_values as the working copy that
 * reads and edits act on. Opening a file or restoring defaults replaces that copy as a whole, and
 * saving copies it to m_saved. A test calls reset() first and setNextFile() after it, since
 * reset() overwrites the next file too.
 */
#include "FakeSettingsBridge.h"

QVariant FakeSettingsBridge::getValue(const QString& key) const
{
    return m_values.value(key);
}

void FakeSettingsBridge::setValue(const QString& key, const QVariant& value)
{
    m_values.insert(key, value);
}

void FakeSettingsBridge::changeFilePath(const QString& newpath)
{
    m_calls.append(QStringLiteral("changeFilePath ") + newpath);
    // Unsaved edits are dropped here. m_nextFile stays as it is, so a second change of path loads
    // the same content again.
    m_values = m_nextFile;
    m_filepath = newpath;
    emit filepathChanged();
    emit readOnlyChanged();
}

void FakeSettingsBridge::saveFile()
{
    saveFile(QString());
}

void FakeSettingsBridge::saveFile(const QString& saveAsPath)
{
    m_calls.append(QStringLiteral("saveFile ") + saveAsPath);
    m_saved = m_values;
}

void FakeSettingsBridge::saveAsFileDialog()
{
    m_calls.append(QStringLiteral("saveAsFileDialog"));
    m_saved = m_values;
}

void FakeSettingsBridge::resetDefaults()
{
    m_calls.append(QStringLiteral("resetDefaults"));
    m_values = m_template;
    m_saved = m_values;
}

void FakeSettingsBridge::reset(const QVariantMap& values, const QString& filepath, bool readOnly)
{
    m_values = values;
    m_nextFile = values;
    // m_template is left alone, so defaults set by an earlier test stay in force until
    // setTemplate() is called.
    m_saved.clear();
    m_calls.clear();
    m_filepath = filepath;
    m_readOnly = readOnly;
    emit filepathChanged();
    emit readOnlyChanged();
}

void FakeSettingsBridge::setNextFile(const QVariantMap& values)
{
    m_nextFile = values;
}

void FakeSettingsBridge::setTemplate(const QVariantMap& values)
{
    m_template = values;
}

QString FakeSettingsBridge::typeOf(const QString& key) const
{
    const QVariant value = m_values.value(key);
    return value.isValid() ? QString::fromLatin1(value.typeName()) : QString();
}
