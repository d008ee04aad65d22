/*
 * Converts between file URLs and plain paths; the other conversions all pass through the string
 * form of getPath.
 */
#include "FilepathConverter.h"

FilepathConverter* FilepathConverter::s_instance = nullptr;

FilepathConverter::FilepathConverter(QObject* parent)
    : QObject(parent)
{
}

FilepathConverter* FilepathConverter::pathConverter()
{
    if (!s_instance)
        s_instance = new FilepathConverter();
    return s_instance;
}

QString FilepathConverter::getPath(const QUrl& path)
{
    // A local file URL decodes every escape, so folders holding "%", "#" or "?" survive.
    if (path.isLocalFile())
        return getPath(path.toLocalFile());
    return getPath(path.toString());
}

QString FilepathConverter::getPath(const QString& path)
{
    QString result = path.trimmed();
    result.remove(QStringLiteral("file://"), Qt::CaseSensitive);
    return result;
}

QString FilepathConverter::getUri(const QString& path)
{
    // Stripping first keeps a path that already has the prefix from getting two.
    return QStringLiteral("file://") + getPath(path);
}
