#pragma once

#include "CardDeviceFacts.h"

#include <QString>

/// Reads the facts of the device check from this machine (Linux: /dev, sysfs and
/// /proc). On other systems the facts stay empty, so every device is refused.
namespace CardDeviceProbe {

/// Only called with an identifier that passed CardDeviceSafety::isValidDeviceIdentifier.
CardDeviceFacts facts(const QString& device);

CardDeviceSnapshot snapshot(const QString& device);

/// The check over a fresh snapshot; empty when the device may be formatted.
QString refusalReason(const QString& device, const QString& mountPoint);

/// Where the device is mounted now (the last mount of it), or an empty string.
QString currentMountPoint(const QString& device);

} // namespace CardDeviceProbe
