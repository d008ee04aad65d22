#pragma once

#include "CardDeviceFacts.h"

#include <QString>

/// Decides whether a device may be erased as a recorder card. The program asks
/// before it starts the format tool and the tool asks again with its own rights.
namespace CardDeviceSafety {

/// "/dev/" followed by letters and digits only.
bool isValidDeviceIdentifier(const QString& device);

/// Mount points a card may have: below "/media/" or "/run/media/".
bool isRemovableMountPoint(const QString& mountPoint);

/// Empty when the device may be formatted, otherwise the reason for the refusal.
/// mountPoint, when not empty, must be a mount of that same device.
QString refusalReason(const QString& device, const QString& mountPoint, const CardDeviceSnapshot& snapshot);

} // namespace CardDeviceSafety
