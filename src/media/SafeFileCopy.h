#pragma once

#include <QString>

/// Copies one file without ever leaving a partial file under the target's name and
/// without replacing anything: the bytes go to a hidden temporary file beside the
/// target, which is synced to disk, checked for size and then renamed. The source
/// is only read.
class SafeFileCopy
{
public:
    enum Result {
        Copied,              ///< the target was written
        AlreadyPresent,      ///< a file of the same size is there already; left untouched
        DifferentFileExists, ///< something else of that name is there; left untouched
        Failed               ///< nothing was written under the target's name
    };

    static constexpr qint64 ChunkSize = 1024 * 1024;

    /// *error says why for DifferentFileExists and Failed.
    static Result copy(const QString& source, const QString& target, QString* error = nullptr);
};
