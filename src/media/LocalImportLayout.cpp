/*
 * Turns a vehicle number and start time into a folder path under the library location, and tests
 * whether a path stays under it. The constructor fixes the location as an absolute, cleaned path,
 * and the rest is text work on that base, creating nothing on disk. While the location is blank,
 * no folder is given and no path counts as inside.
 */
#include "LocalImportLayout.h"

#include <QDir>
#include <QFileInfo>

LocalImportLayout::LocalImportLayout(const QString& location)
{
    if (!location.trimmed().isEmpty())
        m_location = QDir::cleanPath(QFileInfo(location).absoluteFilePath());
}

QString LocalImportLayout::vehicleFolderName(const QString& vehicleNumber)
{
    // For example, "../a:b" first becomes ".._a_b" and then, with its leading dots replaced,
    // "___a_b", which is a single folder level.
    QString name = vehicleNumber.trimmed();
    for (QChar& c : name) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7f || c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':')
            || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            c = QLatin1Char('_');
    }
    // Neither "." nor ".." nor a hidden folder.
    for (int i = 0; i < name.size() && name.at(i) == QLatin1Char('.'); ++i)
        name[i] = QLatin1Char('_');
    return name;
}

QString LocalImportLayout::folderFor(const QString& vehicleNumber, const QDateTime& start) const
{
    if (m_location.isEmpty())
        return QString();
    QString folder = m_location + QLatin1Char('/');
    const QString vehicle = vehicleFolderName(vehicleNumber);
    if (!vehicle.isEmpty())
        folder += vehicle + QLatin1Char('/');
    // A start that cannot be decoded leaves the date levels out, as empty ones would.
    if (start.isValid())
        folder += start.toString(QStringLiteral("yyyy")) + QLatin1Char('/') + start.toString(QStringLiteral("MM"))
            + QLatin1Char('/') + start.toString(QStringLiteral("dd")) + QLatin1Char('/');
    return folder;
}

bool LocalImportLayout::contains(const QString& path) const
{
    if (m_location.isEmpty())
        return false;
    const QString cleaned = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The closing slash keeps "/lib2/x" from counting as inside "/lib". A root location already
    // ends with one, and the size test then rules out the root itself.
    const QString prefix = m_location.endsWith(QLatin1Char('/')) ? m_location : m_location + QLatin1Char('/');
    return cleaned.startsWith(prefix) && cleaned.size() > prefix.size();
}
