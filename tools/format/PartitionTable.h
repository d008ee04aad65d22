#pragma once

#include <QString>

/// Writing a disk's MBR partition table again, as it is, with sfdisk.
namespace PartitionTable {

const char* const sfdiskProgram = "/usr/sbin/sfdisk";

struct Result
{
    bool ok = false;
    QString error;
};

/// Reads the table with "sfdisk --dump" and writes the same table back, leaving
/// every file system signature in place. Only MBR ("dos") tables are written.
Result rewrite(const QString& disk);

} // namespace PartitionTable
