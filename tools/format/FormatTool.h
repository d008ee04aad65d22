#pragma once

#include <QString>

/// What the format tool does on a card, after its arguments were checked.
namespace FormatTool {

/// Exit codes: 0 formatted, 1 bad arguments, 2 refused by the device check,
/// 3 device in use, 4 the file system could not be made.
int run(const QString& device, const QString& mountPoint);

} // namespace FormatTool
