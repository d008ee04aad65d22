#pragma once

#include "AnsiColor.h"

#include <QString>

class QBson;

/// Console printing: coloured debug lines on standard output, prefixed with
/// the calling thread's name, error lines on standard error and tree dumps.
/// Independent of the application log.
class Logger
{
public:
    Logger() = delete;

    static void PrintDebug(AnsiColor::Enum colour, const char* format, ...)
        __attribute__((format(printf, 2, 3)));
    /// message is printed verbatim, cut to 1000 characters.
    static void PrintDebug(AnsiColor::Enum colour, const QString& message);
    static void PrintError(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void PrintBson(const QBson& tree);
};
