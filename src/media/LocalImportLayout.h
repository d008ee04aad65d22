#pragma once

#include <QDateTime>
#include <QString>

/// Where a recording imported to the local library is stored:
/// location/vehicle/yyyy/MM/dd/name. The vehicle number comes from the card's
/// header and is turned into one folder name that cannot leave the location.
class LocalImportLayout
{
public:
    explicit LocalImportLayout(const QString& location);

    /// The location, cleaned; empty when none is set.
    QString location() const { return m_location; }

    /// One folder name for a vehicle number: path separators, control characters
    /// and leading dots become "_", surrounding white space is dropped. Empty when
    /// nothing is left (the folder level is then left out).
    static QString vehicleFolderName(const QString& vehicleNumber);

    /// The folder, ending with "/", for a recording of that vehicle and start time;
    /// empty when no location is set.
    QString folderFor(const QString& vehicleNumber, const QDateTime& start) const;

    /// Whether path, once cleaned, lies strictly below the location.
    bool contains(const QString& path) const;

private:
    QString m_location;
};
