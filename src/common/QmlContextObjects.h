#pragma once

#include <QUrl>

class QObject;
class QQmlContext;

/// The objects the QML user interface finds by name in its root context. Start-up
/// fills every field with the objects it has built; a test set-up fills those its
/// QML uses. Both publish them with publish(), so the names are written once.
struct QmlContextObjects
{
    QObject* mainApplication = nullptr;
    QUrl workingDirectory;
    QObject* oemManager = nullptr;
    QObject* settingsManager = nullptr;
    QObject* tevConnection = nullptr;
    QObject* nvrFileManager = nullptr;
    QObject* frameManagerFactory = nullptr;
    QObject* currentMetadata = nullptr;
    QObject* filepathConverter = nullptr;
    QObject* logManager = nullptr;
    QObject* updateManager = nullptr;
    QObject* settingsBridge = nullptr;
    bool debugBuild = false;

    /// Sets a context property for every object given (null objects and an empty
    /// working directory are left out) and for debugBuild.
    void publish(QQmlContext* context) const;
};
