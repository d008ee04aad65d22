#pragma once

#include <QList>
#include <QString>

/// One line of /proc/self/mountinfo: the device number, the mount point and the
/// source as the kernel reports them (octal escapes decoded).
struct MountEntry
{
    QString deviceNumber; // "8:17"
    QString mountPoint;
    QString fileSystem;
    QString source;       // "/dev/sdb1"
};

namespace MountTable {

/// Lines that do not have the mountinfo layout are skipped.
QList<MountEntry> parse(const QString& mountInfo);

/// The contents of /proc/self/mountinfo, empty when it cannot be read.
QString readMountInfo();

/// The mount point of the last mount of that device number, or an empty string.
QString mountPointOf(const QList<MountEntry>& mounts, const QString& deviceNumber);

/// The filenames of /proc/swaps (header skipped, escapes decoded).
QStringList parseSwaps(const QString& swaps);

QString readSwaps();

/// "\040" and the other octal escapes of the kernel's tables.
QString decodeEscapes(const QString& field);

} // namespace MountTable
