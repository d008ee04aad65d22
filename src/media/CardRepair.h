#pragma once

#include <QString>

class DiskUtility;

/// Finds a card that macOS cannot read (an exFAT partition typed as NTFS) and has
/// the repair tool rewrite its partition table.
namespace CardRepair {

struct PartitionInfo
{
    QString mounted;
    QString personality;
    QString protocol;
    QString blockSize;
};

/// The identifier of the last "Windows_NTFS" line of "diskutil list", or empty.
QString findNtfsPartition(const QString& listOutput);

PartitionInfo parseInfo(const QString& infoOutput);

/// An unmounted exFAT partition of 512-byte blocks on an SD or USB card.
bool needsRepair(const PartitionInfo& info);

/// The disk of a partition identifier ("disk4s1" -> "disk4"); empty without "s1".
QString diskOf(const QString& partition);

/// True only when a card was repaired.
bool repair(DiskUtility& utility);

} // namespace CardRepair
