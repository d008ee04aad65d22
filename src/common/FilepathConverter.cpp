#include "FilepathConverter.h"


FilepathConverter::FilepathConverter(QObject* parent)
    : QObject(parent)
{
}

FilepathConverter* FilepathConverter::pathConverter()
{
    // Created once, thread-safely, and never deleted.
    static FilepathConverter* const instance = new FilepathConverter;
    return instance;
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
    // A URL text is decoded as a URL: "%20", "%23" and the like stand for characters
    // of the path. A plain path is taken as it is.
    if (result.startsWith(QLatin1String("file://"))) {
        const QUrl url(result);
        if (url.isValid() && url.isLocalFile())
            result = url.toLocalFile();
    }
    result.remove(QStringLiteral("file://"), Qt::CaseSensitive);
    return result;
}

QString FilepathConverter::getUri(const QString& path)
{
    // Built as a URL so that a folder holding "#", "%" or "?" keeps its whole path.
    return QUrl::fromLocalFile(getPath(path)).toString();
}
