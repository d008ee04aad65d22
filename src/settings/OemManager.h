/*
 * Offers the branding values to C++ through getters and to QML as constant properties. The data
 * behind the names and colours is static, so the shared object from oemManager() and any
 * separately constructed one give the same answers.
 */
#pragma once

#include <QColor>
#include <QMap>
#include <QObject>
#include <QString>

/// Branding of the program: product and company names, version, palette and the
/// per-user application-data folder.
class OemManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString productId READ productId CONSTANT)
    Q_PROPERTY(QString productName READ productName CONSTANT)
    Q_PROPERTY(QString productShortName READ productShortName CONSTANT)
    Q_PROPERTY(QString productCompany READ productCompany CONSTANT)
    Q_PROPERTY(QString productDomain READ productDomain CONSTANT)
    Q_PROPERTY(QString productTitle READ productTitle CONSTANT)
    Q_PROPERTY(QString productVersion READ productVersion CONSTANT)
    Q_PROPERTY(QColor highlightColor READ highlightColor CONSTANT)
    Q_PROPERTY(QColor accentColor READ accentColor CONSTANT)
    Q_PROPERTY(QColor darkGray READ darkGray CONSTANT)
    Q_PROPERTY(QColor mediumGray READ mediumGray CONSTANT)
    Q_PROPERTY(QColor lightGray READ lightGray CONSTANT)
    Q_PROPERTY(QString appDataPath READ appDataPath CONSTANT)

public:
    // Keys of brandingStrings. A new one needs an insert in LoadBrandingStrings as well as a
    // getter, or lookups give an empty string.
    enum BrandingKey {
        ProductIdKey = 0,
        ProductNameKey = 1,
        ProductShortNameKey = 2,
        ProductCompanyKey = 3,
        ProductDomainKey = 4,
        ProductTitleKey = 5
    };

    // Keys of palette. They may repeat the numbers above because the maps are separate: 0 is the
    // product id in one and the highlight colour in the other.
    enum PaletteKey {
        HighlightColorKey = 0,
        AccentColorKey = 1,
        DarkGrayKey = 2,
        MediumGrayKey = 3,
        LightGrayKey = 4
    };

    explicit OemManager(QObject* parent = nullptr);

    static OemManager* oemManager();

    QString productId() const;
    QString productName() const;
    QString productShortName() const;
    QString productCompany() const;
    QString productDomain() const;
    QString productTitle() const;
    QString productVersion() const;

    QColor highlightColor() const;
    QColor accentColor() const;
    QColor darkGray() const;
    QColor mediumGray() const;
    QColor lightGray() const;

    /// Depends on the organisation and application names, so it is looked up on
    /// every call rather than fixed at construction.
    QString appDataPath() const;

    /// appDataPath + "/logs/".
    static QString getLogDirectory();

    // Callable from QML on an object, whereas getLogDirectory is for C++ and needs none.
    Q_INVOKABLE void openLogDirectory();

    // The loaders need no object, so the tables can be filled or reset before one exists.
    static void LoadBrandingStrings();
    static void LoadPalette();

    // Public and read on every getter call: a changed entry shows at the next call from C++, but
    // not in a QML binding that has already been evaluated.
    static QMap<int, QString> brandingStrings;
    static QMap<int, QColor> palette;
};
