/*
 * Decides from a snapshot alone whether a device may be erased, without reading the system itself.
 * refusalReason() goes from the identity of the device to its kind, then to its use by holders,
 * mounts and swap, and last to the requested mount point. The first test that fails supplies the
 * reason, so later tests may rely on the earlier ones.
 */
#include "CardDeviceSafety.h"

#include "MountTable.h"

#include <QDir>
#include <QRegularExpression>

namespace CardDeviceSafety {

bool isValidDeviceIdentifier(const QString& device)
{
    // \A and \z bind the pattern to the whole text; "$" would let a trailing newline through. With
    // no slash or dot allowed after "/dev/", "/dev/../sda" fails.
    static const QRegularExpression pattern(QStringLiteral("\\A/dev/[A-Za-z0-9]+\\z"));
    return pattern.match(device).hasMatch();
}

bool isRemovableMountPoint(const QString& mountPoint)
{
    // "/media/../etc" has the right beginning but leads out of the folder.
    if (mountPoint.contains(QLatin1String("/../")) || mountPoint.endsWith(QLatin1String("/..")))
        return false;
    // 7 and 11 are the lengths of the two prefixes, so the bare folders themselves do not pass.
    return (mountPoint.startsWith(QLatin1String("/media/")) && mountPoint.size() > 7)
        || (mountPoint.startsWith(QLatin1String("/run/media/")) && mountPoint.size() > 11);
}

namespace {

bool isBelow(const QString& path, const QString& folder)
{
    // The added slash keeps "/media/card2" from counting as below "/media/card".
    return path == folder || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

} // namespace

QString refusalReason(const QString& device, const QString& mountPoint, const CardDeviceSnapshot& snapshot)
{
    const CardDeviceFacts& facts = snapshot.facts;
    if (!isValidDeviceIdentifier(device))
        return QStringLiteral("\"%1\" is not a device name.").arg(device);
    // Comparing the names rejects a snapshot that was taken of another device.
    if (!facts.isBlockDevice || facts.name != device.mid(5) || facts.deviceNumber.isEmpty())
        return QStringLiteral("%1 is not a block device.").arg(device);

    // A USB disk must also report itself removable; an SD card passes without that flag.
    const bool removableCard = (facts.transport == CardDeviceFacts::Usb && facts.removable)
        || facts.transport == CardDeviceFacts::SdCard;
    if (!removableCard)
        return QStringLiteral("%1 is not a removable USB or SD card.").arg(device);

    // The disk and all its partitions: whatever is erased must not be in use elsewhere.
    QMap<QString, QString> numbers = facts.partitions;
    // For sdb1 the map holds at least sdb and sdb1. A name that is already present is replaced, so
    // a whole disk is not entered twice.
    numbers.insert(facts.disk, facts.diskNumber);
    numbers.insert(facts.name, facts.deviceNumber);
    QMap<QString, QString> nameOfNumber;
    for (auto it = numbers.cbegin(); it != numbers.cend(); ++it)
        nameOfNumber.insert(it.value(), it.key());

    if (!facts.holders.isEmpty())
        return QStringLiteral("%1 is part of another device (%2).").arg(facts.disk, facts.holders.join(QStringLiteral(", ")));

    const QList<MountEntry> mounts = MountTable::parse(snapshot.mountInfo);
    QStringList cardMountPoints;
    for (const MountEntry& entry : mounts) {
        // Mount entries carry numbers, hence the reversed map. A mount of a sibling partition
        // counts too, even when just one partition was named.
        if (!nameOfNumber.contains(entry.deviceNumber))
            continue;
        if (!isRemovableMountPoint(entry.mountPoint))
            return QStringLiteral("/dev/%1 is mounted at %2.").arg(nameOfNumber.value(entry.deviceNumber), entry.mountPoint);
        cardMountPoints.append(entry.mountPoint);
    }

    for (const QString& swap : MountTable::parseSwaps(snapshot.swaps)) {
        const QString swapName = swap.startsWith(QLatin1String("/dev/")) ? swap.mid(5) : QString();
        // Swap may be a partition, found by its name, or a file, found by lying below one of the
        // card's mount points.
        bool onCard = numbers.contains(swapName);
        for (const QString& point : cardMountPoints)
            onCard = onCard || isBelow(swap, point);
        if (onCard)
            return QStringLiteral("%1 is in use as swap space (%2).").arg(facts.disk, swap);
    }

    if (!mountPoint.isEmpty()) {
        // Cleaning removes a trailing slash, so "/media/CARD/" matches the table's "/media/CARD",
        // and resolves ".." before the folder test.
        const QString cleaned = QDir::cleanPath(mountPoint);
        if (!isRemovableMountPoint(cleaned))
            return QStringLiteral("%1 is not a removable volume.").arg(mountPoint);
        // The last mount over a folder is the one in view there.
        QString numberThere;
        for (const MountEntry& entry : mounts) {
            if (entry.mountPoint == cleaned)
                numberThere = entry.deviceNumber;
        }
        if (numberThere.isEmpty())
            return QStringLiteral("Nothing is mounted at %1.").arg(mountPoint);
        // Another partition of the same disk is not enough here: the number must be that of the
        // named device.
        if (numberThere != facts.deviceNumber)
            return QStringLiteral("%1 is not the volume of %2.").arg(mountPoint, device);
    }
    return QString();
}

} // namespace CardDeviceSafety
