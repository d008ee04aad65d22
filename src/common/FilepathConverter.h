#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

/// Converts between the file URLs used by QML and local paths. Stateless.
class FilepathConverter : public QObject
{
    Q_OBJECT
public:
    explicit FilepathConverter(QObject* parent = nullptr);

    static FilepathConverter* pathConverter();

    Q_INVOKABLE static QString getPath(const QUrl& path);
    Q_INVOKABLE static QString getPath(const QString& path);
    Q_INVOKABLE static QString getUri(const QString& path);
};
