/*
 * Collects what /dev, sysfs and /proc say about a device and hands it to CardDeviceSafety, which
 * makes the decision. facts() describes the device and its disk, and snapshot() adds the mount and
 * swap tables. Nothing is cached: refusalReason() and currentMountPoint() read the system anew on
 * each call. An identifier is tested before a path is built from it.
 */
#include "CardDeviceProbe.h"

#include "CardDeviceSafety.h"
#include "MountTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

namespace {

// A file that cannot be opened gives the same result as an empty one, so callers test for an empty
// string.
QString readLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readLine(256)).trimmed();
}

QStringList entries(const QString& folder)
{
    // A folder that does not exist gives an empty list, so a disk without holders needs no case of
    // its own.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

} // namespace

namespace CardDeviceProbe {

CardDeviceFacts facts(const QString& device)
{
    CardDeviceFacts facts;
#ifdef Q_OS_LINUX
    if (!CardDeviceSafety::isValidDeviceIdentifier(device))
        return facts;
    // Drops the five characters of "/dev/": "/dev/sdb1" becomes "sdb1".
    facts.name = device.mid(5);
    const QString classFolder = QStringLiteral("/sys/class/block/") + facts.name;
    facts.deviceNumber = readLine(classFolder + QStringLiteral("/dev"));

    struct stat status {};
    const QByteArray node = QFile::encodeName(device);
    if (::stat(node.constData(), &status) == 0 && S_ISBLK(status.st_mode)) {
        // Major 8 and minor 17 become "8:17", the form sysfs uses in its "dev" files, so the two
        // can be compared as text.
        const QString number = QStringLiteral("%1:%2").arg(major(status.st_rdev)).arg(minor(status.st_rdev));
        facts.isBlockDevice = !facts.deviceNumber.isEmpty() && number == facts.deviceNumber;
    }

    // A partition's sysfs folder sits inside its disk's folder.
    const QString realFolder = QFileInfo(classFolder).canonicalFilePath();
    // For sdb1 the resolved folder ends in "sdb/sdb1", so its parent's name is the disk. A whole
    // disk has no "partition" file and keeps its own name.
    if (QFileInfo::exists(classFolder + QStringLiteral("/partition")))
        facts.disk = QFileInfo(QFileInfo(realFolder).path()).fileName();
    else
        facts.disk = facts.name;
    const QString diskFolder = QStringLiteral("/sys/block/") + facts.disk;
    const QString realDiskFolder = QFileInfo(diskFolder).canonicalFilePath();
    facts.diskNumber = readLine(diskFolder + QStringLiteral("/dev"));
    facts.removable = readLine(diskFolder + QStringLiteral("/removable")) == QLatin1String("1");

    if (realDiskFolder.contains(QLatin1String("/usb")))
        facts.transport = CardDeviceFacts::Usb;
    else if (facts.disk.startsWith(QLatin1String("mmcblk"))) {
        // A type other than "SD", or one that cannot be read, counts as built-in memory, which the
        // safety check refuses.
        const QString type = readLine(diskFolder + QStringLiteral("/device/type"));
        facts.transport = type == QLatin1String("SD") ? CardDeviceFacts::SdCard : CardDeviceFacts::BuiltInMmc;
    }

    for (const QString& holder : entries(diskFolder + QStringLiteral("/holders")))
        facts.holders.append(facts.disk + QStringLiteral(" -> ") + holder);
    for (const QString& entry : entries(diskFolder)) {
        const QString folder = diskFolder + QLatin1Char('/') + entry;
        // The disk's folder also holds attributes such as "size" and "queue"; the name and the
        // "partition" file together pick out the partitions.
        if (!entry.startsWith(facts.disk) || !QFileInfo::exists(folder + QStringLiteral("/partition")))
            continue;
        facts.partitions.insert(entry, readLine(folder + QStringLiteral("/dev")));
        for (const QString& holder : entries(folder + QStringLiteral("/holders")))
            facts.holders.append(entry + QStringLiteral(" -> ") + holder);
    }
#else
    Q_UNUSED(device)
#endif
    return facts;
}

CardDeviceSnapshot snapshot(const QString& device)
{
    CardDeviceSnapshot snapshot;
    snapshot.mountInfo = MountTable::readMountInfo();
    snapshot.swaps = MountTable::readSwaps();
    snapshot.facts = facts(device);
    return snapshot;
}

QString refusalReason(const QString& device, const QString& mountPoint)
{
    // A malformed identifier is refused over an empty snapshot, so nothing is read from the system
    // for it.
    if (!CardDeviceSafety::isValidDeviceIdentifier(device))
        return CardDeviceSafety::refusalReason(device, mountPoint, CardDeviceSnapshot());
    return CardDeviceSafety::refusalReason(device, mountPoint, snapshot(device));
}

QString currentMountPoint(const QString& device)
{
    if (!CardDeviceSafety::isValidDeviceIdentifier(device))
        return QString();
    // The mount is looked up by device number, which does not depend on the name the mount table
    // shows.
    const QString number = facts(device).deviceNumber;
    if (number.isEmpty())
        return QString();
    return MountTable::mountPointOf(MountTable::parse(MountTable::readMountInfo()), number);
}

} // namespace CardDeviceProbe
