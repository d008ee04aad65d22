#include "InstallerLauncher.h"

#include <QFileInfo>
#include <QProcess>

bool launchInstaller(const QString& installerPath)
{
    const QFileInfo installer(installerPath);
    if (!installer.isAbsolute() || !installer.isFile())
        return false;
    QProcess process;
    process.setProgram(installer.absoluteFilePath());
    process.setArguments(QStringList());
    process.setWorkingDirectory(installer.absolutePath());
    qint64 pid = 0;
    // On Unix this returns only after the program was executed, so a failed exec
    // is reported here.
    return process.startDetached(&pid);
}
