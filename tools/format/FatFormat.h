#pragma once

#include <QString>
#include <QStringList>

/// Making a FAT32 file system that keeps the volume's label. Works on a block device
/// or, for a partition inside an image file, at a byte offset of a file.
namespace FatFormat {

const char* const mkfsProgram = "/usr/sbin/mkfs.vfat";
const char* const blkidProgram = "/usr/sbin/blkid";

struct Target
{
    QString path;
    /// Where the file system starts; a multiple of 512.
    qint64 offsetBytes = 0;
    /// Its length; 0 for everything from the offset on (a whole block device).
    qint64 sizeBytes = 0;
};

struct Result
{
    bool ok = false;
    QString label;
    QString output;
    QString error;
};

/// The label of the file system there (FAT, exFAT, ...), empty when it has none or
/// none can be read.
QString readLabel(const Target& target);

/// The label as FAT stores it, or empty when FAT cannot hold it: at most 11
/// printable ASCII characters without the ones FAT forbids.
QString fatLabel(const QString& label);

QStringList mkfsArguments(const Target& target, const QString& label);

/// Reads the label, then makes FAT32 with it.
Result formatFat32(const Target& target);

} // namespace FatFormat
