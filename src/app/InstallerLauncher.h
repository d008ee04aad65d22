#pragma once

#include <QString>

/// Starts the downloaded installer directly, by its absolute path, without
/// arguments and without a shell, as a process that outlives the program. True
/// only once the installer's process really runs.
bool launchInstaller(const QString& installerPath);
