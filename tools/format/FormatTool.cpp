/*
 * Reformats one card partition as FAT32 and mounts it again. run() keeps a fixed order: name
 * check, device check, label read, unmounting, exclusive probe, mkfs, mount. Whatever can refuse
 * the job comes before mkfs, the step that overwrites the file system. A failure up to and
 * including mkfs returns at once with a non-zero exit code and its reason on err().
 */
#include "FormatTool.h"

#include "CardDeviceProbe.h"
#include "CardDeviceSafety.h"
#include "DeviceLock.h"
#include "FatFormat.h"
#include "MountTable.h"
#include "ToolProcess.h"

#include <QDir>
#include <QTextStream>

#include <pwd.h>
#include <unistd.h>

namespace FormatTool {

namespace {

const QString mountProgram = QStringLiteral("/usr/bin/mount");
const QString umountProgram = QStringLiteral("/usr/bin/umount");

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

/// The user who asked for the format: pkexec names it; otherwise whoever runs us.
void invokingUser(uid_t* uid, gid_t* gid)
{
    *uid = ::getuid();
    // An unset or non-numeric variable leaves ok false, and the real user id stands.
    bool ok = false;
    const uint fromPkexec = qEnvironmentVariable("PKEXEC_UID").toUInt(&ok);
    if (ok)
        *uid = fromPkexec;
    // An id without a passwd entry gives null; the group of this process is used then.
    const passwd* entry = ::getpwuid(*uid);
    *gid = entry ? entry->pw_gid : ::getgid();
}

QStringList mountPointsOf(const QString& deviceNumber)
{
    QStringList points;
    for (const MountEntry& entry : MountTable::parse(MountTable::readMountInfo())) {
        // Prepending turns the table's order round: entries /a then /b give /b, /a.
        if (entry.deviceNumber == deviceNumber)
            points.prepend(entry.mountPoint);
    }
    return points;
}

} // namespace

int run(const QString& device, const QString& mountPoint)
{
    if (!CardDeviceSafety::isValidDeviceIdentifier(device)) {
        err() << "refused: \"" << device << "\" is not a device name" << Qt::endl;
        return 1;
    }
    const QString reason = CardDeviceProbe::refusalReason(device, mountPoint);
    if (!reason.isEmpty()) {
        err() << "refused: " << reason << Qt::endl;
        return 2;
    }

    const FatFormat::Target target {device, 0, 0};
    // Must come before mkfs, which overwrites the old label.
    const QString label = FatFormat::readLabel(target);

    // Newest mount first, so that stacked mounts come off in order.
    const QString number = CardDeviceProbe::facts(device).deviceNumber;
    for (const QString& point : mountPointsOf(number)) {
        const ToolRun unmount = ToolProcess::run(umountProgram, {QStringLiteral("--"), point});
        if (!unmount.succeeded()) {
            err() << "unable to lock " << device << ": " << unmount.standardError.trimmed() << Qt::endl;
            return 3;
        }
    }
    // Comes after the unmounting, so that the card's own mounts are gone by then; an empty answer
    // means the device is free.
    const QString busy = DeviceLock::probeExclusive(device);
    if (!busy.isEmpty()) {
        err() << "unable to lock " << device << ": " << busy << Qt::endl;
        return 3;
    }

    // fatLabel() turns a label FAT cannot hold, say one of 12 characters, into an empty one, so
    // mkfsArguments() gets a storable label or none.
    const ToolRun mkfs = ToolProcess::run(QString::fromLatin1(FatFormat::mkfsProgram),
                                          FatFormat::mkfsArguments(target, FatFormat::fatLabel(label)));
    out() << mkfs.standardOutput;
    if (!mkfs.succeeded()) {
        // This word test relies on ToolProcess running mkfs in the C locale, where messages are
        // untranslated.
        if (mkfs.standardError.contains(QLatin1String("busy")))
            err() << "unable to lock " << device << Qt::endl;
        err() << mkfs.standardError << Qt::endl;
        return 4;
    }

    // Mounted again where it was, for its user, so that the program finds it there.
    if (!mountPoint.isEmpty()) {
        const QString point = QDir::cleanPath(mountPoint);
        uid_t uid = 0;
        gid_t gid = 0;
        invokingUser(&uid, &gid);
        QDir().mkpath(point);
        // FAT stores no owners, so uid and gid decide whom the files belong to.
        const ToolRun mount = ToolProcess::run(
            mountProgram, {QStringLiteral("-t"), QStringLiteral("vfat"), QStringLiteral("-o"),
                           QStringLiteral("uid=%1,gid=%2,shortname=mixed,utf8,flush").arg(uid).arg(gid),
                           QStringLiteral("--"), device, point});
        // The format has succeeded by now, so a failed mount is only reported and the exit code
        // stays 0.
        if (!mount.succeeded())
            out() << "Formatted; not mounted again at " << point << ": " << mount.standardError.trimmed() << Qt::endl;
    }
    out() << "Formatted " << device << " as FAT32" << Qt::endl;
    return 0;
}

} // namespace FormatTool
