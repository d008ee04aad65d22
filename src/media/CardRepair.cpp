/*
 * Picks a partition out of the disk utility's text output, checks that it is the kind of card to
 * repair, and runs the repair tool on its disk. repair() is the one function here that drives the
 * DiskUtility; the others work on text and can be called without it. Each step needs the result of
 * the one before: the list gives the partition, its details confirm it, and its name gives the
 * disk. The outputs go to the debug log before they are judged.
 */
#include "CardRepair.h"

#include "CardDeviceSafety.h"
#include "DiskUtility.h"
#include "LogManager.h"

#include <QStringList>

namespace CardRepair {

namespace {

// Counts all runs of the tool, the first one included.
constexpr int repairAttempts = 3;

QStringList linesOf(const QString& text)
{
    return text.split(QLatin1Char('\n'));
}

QString valueAfterColon(const QString& line)
{
    // Cuts at the first colon, so later colons stay in the value: "   Protocol:   USB" gives
    // "USB". A line without a colon comes back whole, since indexOf() then gives -1.
    return line.mid(line.indexOf(QLatin1Char(':')) + 1).trimmed();
}

} // namespace

QString findNtfsPartition(const QString& listOutput)
{
    QString identifier;
    for (QString line : linesOf(listOutput)) {
        // Otherwise a carriage return would stay attached to the identifier, which is the last
        // word of the line.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.contains(QLatin1String("Windows_NTFS")))
            continue;
        const int space = line.lastIndexOf(QLatin1Char(' '));
        if (space < 0)
            continue;
        // A line ending in "64.0 GB disk4s1" gives "disk4s1". The loop goes on, so a later match
        // replaces this one.
        identifier = line.mid(space + 1);
    }
    return identifier;
}

PartitionInfo parseInfo(const QString& infoOutput)
{
    // A label that does not occur leaves its field empty, and needsRepair() then answers no.
    PartitionInfo info;
    for (const QString& line : linesOf(infoOutput)) {
        if (line.contains(QLatin1String("Mounted:")))
            info.mounted = valueAfterColon(line);
        else if (line.contains(QLatin1String("File System Personality:")))
            info.personality = valueAfterColon(line);
        else if (line.contains(QLatin1String("Protocol:")))
            info.protocol = valueAfterColon(line);
        else if (line.contains(QLatin1String("Device Block Size:")))
            info.blockSize = valueAfterColon(line);
    }
    return info;
}

bool needsRepair(const PartitionInfo& info)
{
    // The texts must match exactly, case included; one differing or missing value rules the
    // partition out.
    return info.mounted == QLatin1String("No")
        && info.personality == QLatin1String("ExFAT")
        && (info.protocol == QLatin1String("Secure Digital") || info.protocol == QLatin1String("USB"))
        && info.blockSize == QLatin1String("512 Bytes");
}

QString diskOf(const QString& partition)
{
    // In "disk4s1" the suffix starts at index 5, which leaves "disk4". "disk4s2" has no "s1" and
    // gives an empty string, on which repair() stops.
    const int suffix = partition.indexOf(QLatin1String("s1"));
    return suffix < 0 ? QString() : partition.left(suffix);
}

bool repair(DiskUtility& utility)
{
    if (!utility.isAvailable())
        return false;

    const QString list = utility.run({QStringLiteral("list")});
    LogManager::writeDebug(list);
    const QString partition = findNtfsPartition(list);
    if (partition.isEmpty())
        return false;

    const QString info = utility.run({QStringLiteral("info"), partition});
    LogManager::writeDebug(info);
    if (!needsRepair(parseInfo(info)))
        return false;

    const QString disk = diskOf(partition);
    const QString device = QStringLiteral("/dev/") + disk;
    // The identifier comes from the utility's output; nothing else reaches the tool.
    if (disk.isEmpty() || !CardDeviceSafety::isValidDeviceIdentifier(device)) {
        LogManager::writeError(QStringLiteral("Card repair: \"%1\" is not a disk identifier").arg(partition));
        return false;
    }

    if (!utility.retriesRepair()) {
        const DiskUtility::ToolOutput output = utility.runRepairTool(device);
        LogManager::writeDebug(output.standardOutput);
        LogManager::writeDebug(output.standardError);
        return true;
    }

    // A wrong password uses up one attempt, and so does output that matches none of the tests
    // below.
    for (int attempt = 0; attempt < repairAttempts; ++attempt) {
        const DiskUtility::ToolOutput output = utility.runRepairTool(device);
        LogManager::writeDebug(output.standardOutput);
        LogManager::writeDebug(output.standardError);
        // A run that printed nothing at all ends the repair without another attempt.
        if (output.standardOutput.isEmpty() && output.standardError.isEmpty())
            return false;
        // This message of the tool is the sign of success. It is tested before the error texts, so
        // it outweighs them.
        if (output.standardOutput.contains(QLatin1String("Writing current MBR to disk")))
            return true;
        if (output.standardError.contains(QLatin1String("incorrect password attempt"))) {
            utility.warn(QStringLiteral("The provided password is incorrect"), 0);
            continue;
        }
        if (output.standardError.contains(QLatin1String("Operation not permitted"))) {
            utility.warn(QStringLiteral("Quellar 5 does not have permission\nTo allow permission navigate to System "
                                        "Preferences->Security & Privacy->Files and Folders->Quellar-5 and check "
                                        "Removable Volumes"),
                         300);
            // Unlike a wrong password, this is not tried again, as the permission has to be
            // changed in the system settings first.
            return false;
        }
    }
    return false;
}

} // namespace CardRepair
