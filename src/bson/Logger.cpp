/*
 * Prints coloured text to the console. The printf-style methods expand their arguments through
 * formatted() first, and both debug variants end in printDebugLine, which adds the thread name and
 * colour codes. Every print is flushed, so output shows at once even when the stream is buffered.
 */
#include "Logger.h"

#include "QBson.h"

#include <QByteArray>
#include <QThread>

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

// The order must match AnsiColor::Enum: BoldRed is 10 and picks "31;1".
const char* const colourParameters[AnsiColor::Count] = {
    "",     "30",   "31",   "32",   "33",   "34",   "35",   "36",   "37",
    "30;1", "31;1", "32;1", "33;1", "34;1", "35;1", "36;1", "37;1", "1",
};

const char* colourParameter(AnsiColor::Enum colour)
{
    const int index = int(colour);
    return colourParameters[index >= 0 && index < AnsiColor::Count ? index : 0];
}

// Formats into a buffer of the size the text needs.
std::vector<char> formatted(const char* format, va_list args)
{
    // The measuring pass uses up its argument list, so it works on a copy and leaves args for the
    // second pass.
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // A format that cannot be expanded gives an empty message.
    if (length < 0)
        return std::vector<char>(1, '\0');
    // One extra byte holds the terminator vsnprintf writes.
    std::vector<char> text(size_t(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    return text;
}

void printDebugLine(AnsiColor::Enum colour, const char* message)
{
    const QByteArray thread = QThread::currentThread()->objectName().toLatin1();
    std::fprintf(stdout, "[%s] \033[%sm%s%s", thread.constData(), colourParameter(colour), message,
                 "\033[0m\n");
    std::fflush(stdout);
}

} // namespace

void Logger::PrintDebug(AnsiColor::Enum colour, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::vector<char> message = formatted(format, args);
    va_end(args);
    printDebugLine(colour, message.data());
}

void Logger::PrintDebug(AnsiColor::Enum colour, const QString& message)
{
    constexpr int maxLength = 1000;
    // A message of 1200 characters prints as its first 1000 plus "...", while one of exactly 1000
    // stays whole.
    const QString text =
        message.size() > maxLength ? message.left(maxLength) + QStringLiteral("...") : message;
    printDebugLine(colour, text.toLocal8Bit().constData());
}

void Logger::PrintError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::vector<char> message = formatted(format, args);
    va_end(args);
    std::fprintf(stderr, "%s%s%s%s", "\033[0m\033[41;1mERROR:\033[0m", "\033[41m ", message.data(),
                 "\033[0m\n");
    std::fflush(stderr);
}

void Logger::PrintBson(const QBson& tree)
{
    const QByteArray text = tree.toString(0).toLocal8Bit();
    // Written by length, so percent signs in the tree's text are not taken as a format.
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
