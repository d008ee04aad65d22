/*
 * Gives QML tests the identity, credential store and context objects that the shared controls use.
 * prepareApplication must run before publish, because publish asks for the SettingsManager
 * singleton, whose constructor opens the settings file and migrates any old share key into the
 * default credential store.
 */
#include "QmlTestContext.h"

#include "ComboBoxObject.h"
#include "CredentialStore.h"
#include "FilepathConverter.h"
#include "MemoryCredentialStore.h"
#include "OemManager.h"
#include "QmlContextObjects.h"
#include "SettingsManager.h"

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml>

#include <memory>

void QmlTestContext::prepareApplication()
{
    OemManager* oem = OemManager::oemManager();
    QCoreApplication::setOrganizationName(oem->productCompany());
    QCoreApplication::setOrganizationDomain(oem->productDomain());
    QCoreApplication::setApplicationName(oem->productName());
    CredentialStore::setDefaultStore(std::make_shared<MemoryCredentialStore>());

    // Repeated calls install a fresh credential store but register the type only once.
    static bool typesRegistered = false;
    if (!typesRegistered) {
        qmlRegisterType<ComboBoxObject>("net.varnetsoftware.nvr", 1, 0, "ComboBoxObject");
        typesRegistered = true;
    }
}

void QmlTestContext::publish(QQmlEngine* engine)
{
    QmlContextObjects objects;
    objects.oemManager = OemManager::oemManager();
    objects.settingsManager = SettingsManager::settingsManager();
    objects.filepathConverter = FilepathConverter::pathConverter();
    objects.publish(engine->rootContext());
}
