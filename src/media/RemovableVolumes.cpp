/*
 * Turns the system's list of mounts into candidate recorder cards. cardVolumes() takes the plain
 * records from mountedVolumes(), probes the device facts where the platform needs them, and lets
 * isCardVolume() decide on each record.
 */
#include "RemovableVolumes.h"

#include "CardDeviceProbe.h"
#include "CardDeviceSafety.h"

#include <QStorageInfo>

namespace RemovableVolumes {

bool isCardVolume(const MountedVolume& volume, const CardDeviceFacts& facts)
{
#ifdef Q_OS_MACOS
    Q_UNUSED(facts)
    return volume.rootPath.contains(QLatin1String("/Volumes/"));
#else
    if (!CardDeviceSafety::isRemovableMountPoint(volume.rootPath))
        return false;
    if (!facts.isBlockDevice)
        return false;
    // A USB disk must also report itself removable, so a fixed USB drive mounted below "/media/"
    // is left out.
    return (facts.transport == CardDeviceFacts::Usb && facts.removable)
        || facts.transport == CardDeviceFacts::SdCard;
#endif
}

QList<MountedVolume> mountedVolumes()
{
    QList<MountedVolume> volumes;
    for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
        MountedVolume volume;
        volume.rootPath = storage.rootPath();
        QByteArray device = storage.device();
        // Without the cut, bytes after the zero would stay in the device name: "/dev/sdb1\0x"
        // becomes "/dev/sdb1".
        const int zero = device.indexOf('\0');
        if (zero >= 0)
            device.truncate(zero);
        volume.device = QString::fromLocal8Bit(device);
        volume.label = storage.name();
        volume.size = storage.bytesTotal();
        volumes.append(volume);
    }
    return volumes;
}

QList<MountedVolume> cardVolumes()
{
    QList<MountedVolume> cards;
    for (const MountedVolume& volume : mountedVolumes()) {
        CardDeviceFacts facts;
#ifndef Q_OS_MACOS
        // Checked before the probe, so it is asked only about well-formed device names at
        // removable mount points.
        if (!CardDeviceSafety::isRemovableMountPoint(volume.rootPath)
            || !CardDeviceSafety::isValidDeviceIdentifier(volume.device))
            continue;
        facts = CardDeviceProbe::facts(volume.device);
#endif
        if (isCardVolume(volume, facts))
            cards.append(volume);
    }
    return cards;
}

} // namespace RemovableVolumes
