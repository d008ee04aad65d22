#pragma once

#include <QString>

namespace DeviceLock {

/// Opens the block device exclusively and lets it go again: fails while a file
/// system, a swap area or another device holds it. Empty on success, else why not.
QString probeExclusive(const QString& device);

} // namespace DeviceLock
