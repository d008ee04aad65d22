/*
 * Answers the branding getters from two static tables, one of strings and one of colours, looked
 * up by enum key. The constructor fills the tables when they are empty, so the first object loads
 * them and later ones share them. The version comes from a build macro and the data folder from
 * QStandardPaths instead.
 */
#include "OemManager.h"

#include <QDesktopServices>
#include <QDir>
#include <QStandardPaths>
#include <QUrl>

// No lock guards these tables, so they have to be filled before several threads use them.
QMap<int, QString> OemManager::brandingStrings;
QMap<int, QColor> OemManager::palette;

OemManager::OemManager(QObject* parent)
    : QObject(parent)
{
    // Entries placed in a table beforehand suppress its defaults as a whole: if brandingStrings
    // held only key 1, key 0 would stay missing and productId() would return an empty string.
    if (palette.isEmpty())
        LoadPalette();
    if (brandingStrings.isEmpty())
        LoadBrandingStrings();
}

// The first call also fills the tables through the constructor, and the object belongs to the
// thread that makes that call.
OemManager* OemManager::oemManager()
{
    // Created once, thread-safely, and never deleted.
    static OemManager* const instance = new OemManager;
    return instance;
}

void OemManager::LoadBrandingStrings()
{
    // insert replaces an existing value, so a repeated call restores the defaults of these keys.
    brandingStrings.insert(ProductIdKey, QStringLiteral("quellar5"));
    brandingStrings.insert(ProductNameKey, QStringLiteral("Quellar"));
    brandingStrings.insert(ProductShortNameKey, QStringLiteral("QUELLAR"));
    brandingStrings.insert(ProductCompanyKey, QStringLiteral("Kestrow"));
    brandingStrings.insert(ProductDomainKey, QStringLiteral("kestrow.com"));
    brandingStrings.insert(ProductTitleKey, QStringLiteral("Quellar 5"));
}

void OemManager::LoadPalette()
{
    palette.insert(HighlightColorKey, QColor(QStringLiteral("#FF0000")));
    palette.insert(AccentColorKey, QColor(QStringLiteral("#0097FF")));
    palette.insert(DarkGrayKey, QColor(QStringLiteral("#1C1C1C")));
    palette.insert(MediumGrayKey, QColor(QStringLiteral("#353535")));
    palette.insert(LightGrayKey, QColor(QStringLiteral("#808080")));
}

QString OemManager::productId() const { return brandingStrings.value(ProductIdKey); }
QString OemManager::productName() const { return brandingStrings.value(ProductNameKey); }
QString OemManager::productShortName() const { return brandingStrings.value(ProductShortNameKey); }
QString OemManager::productCompany() const { return brandingStrings.value(ProductCompanyKey); }
QString OemManager::productDomain() const { return brandingStrings.value(ProductDomainKey); }
QString OemManager::productTitle() const { return brandingStrings.value(ProductTitleKey); }
// QStringLiteral accepts only a literal, so the macro has to expand to a quoted string.
QString OemManager::productVersion() const { return QStringLiteral(QUELLAR_VERSION); }

// A key missing from the palette gives an invalid QColor.
QColor OemManager::highlightColor() const { return palette.value(HighlightColorKey); }
QColor OemManager::accentColor() const { return palette.value(AccentColorKey); }
QColor OemManager::darkGray() const { return palette.value(DarkGrayKey); }
QColor OemManager::mediumGray() const { return palette.value(MediumGrayKey); }
QColor OemManager::lightGray() const { return palette.value(LightGrayKey); }

QString OemManager::appDataPath() const
{
    // cleanPath drops a trailing slash, so appending "/logs/" to "/data/app/" gives
    // "/data/app/logs/" without a doubled separator.
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString OemManager::getLogDirectory()
{
    return oemManager()->appDataPath() + QStringLiteral("/logs/");
}

void OemManager::openLogDirectory()
{
    // fromLocalFile keeps a "#" or "%" in the path from being read as URL syntax. The folder is
    // not created here.
    QDesktopServices::openUrl(QUrl::fromLocalFile(getLogDirectory()));
}
