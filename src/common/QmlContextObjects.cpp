/*
 * Hands the objects that are set to a QML context under fixed names. QML looks them up by these
 * exact strings, so renaming one here means changing the QML that uses it.
 */
#include "QmlContextObjects.h"

#include <QObject>
#include <QQmlContext>

namespace {
void publishObject(QQmlContext* context, const char* name, QObject* object)
{
    // Skipping null leaves the name undefined in QML, not bound to null.
    if (object)
        context->setContextProperty(QString::fromLatin1(name), object);
}
} // namespace

void QmlContextObjects::publish(QQmlContext* context) const
{
    publishObject(context, "mainApplication", mainApplication);
    if (!workingDirectory.isEmpty())
        context->setContextProperty(QStringLiteral("workingDirectory"), workingDirectory);
    publishObject(context, "oemManager", oemManager);
    publishObject(context, "settingsManager", settingsManager);
    publishObject(context, "tevConnection", tevConnection);
    publishObject(context, "nvrFileManager", nvrFileManager);
    publishObject(context, "frameManagerFactory", frameManagerFactory);
    publishObject(context, "currentMetadata", currentMetadata);
    publishObject(context, "filepathConverter", filepathConverter);
    publishObject(context, "logManager", logManager);
    publishObject(context, "updateManager", updateManager);
    publishObject(context, "settingsBridge", settingsBridge);
    // Set in every case, because false is a real answer here and not a sign of a missing object.
    context->setContextProperty(QStringLiteral("debugBuild"), debugBuild);
}
