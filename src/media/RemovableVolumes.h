#pragma once

#include "CardDeviceFacts.h"

#include <QList>
#include <QString>

/// A mounted volume as the system lists it.
struct MountedVolume
{
    QString rootPath;
    QString device;
    QString label;
    qlonglong size = 0;
};

/// The mounted volumes that may be recorder cards.
namespace RemovableVolumes {

/// On Linux a volume below "/media/" or "/run/media/" on a removable USB disk or an SD
/// card; on macOS one whose root path contains "/Volumes/".
bool isCardVolume(const MountedVolume& volume, const CardDeviceFacts& facts);

/// The mounted volumes in the system's order, device names up to the first zero byte.
QList<MountedVolume> mountedVolumes();

/// mountedVolumes() filtered by isCardVolume with the facts of this machine.
QList<MountedVolume> cardVolumes();

} // namespace RemovableVolumes
