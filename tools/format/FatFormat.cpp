/*
 * Formats a partition, or a byte range inside a larger device or image, as FAT32 and carries its
 * old label over where FAT allows it. The label is read with one external tool, filtered, then
 * passed to a second tool that writes the file system. An unusable label is dropped with a note in
 * the output and does not stop the format.
 */
#include "FatFormat.h"

#include "ToolProcess.h"

namespace FatFormat {

namespace {

constexpr qint64 sectorSize = 512;

} // namespace

QString readLabel(const Target& target)
{
    QStringList arguments {QStringLiteral("-p"), QStringLiteral("-o"), QStringLiteral("value"),
                           QStringLiteral("-s"), QStringLiteral("LABEL")};
    // Zero means the start of the target here, and a zero size means no limit.
    if (target.offsetBytes > 0)
        arguments << QStringLiteral("-O") << QString::number(target.offsetBytes);
    if (target.sizeBytes > 0)
        arguments << QStringLiteral("-S") << QString::number(target.sizeBytes);
    arguments << target.path;
    const ToolRun run = ToolProcess::run(QString::fromLatin1(blkidProgram), arguments);
    if (!run.succeeded())
        return QString();
    QString label = run.standardOutput;
    while (label.endsWith(QLatin1Char('\n')))
        label.chop(1);
    return label.section(QLatin1Char('\n'), 0, 0);
}

QString fatLabel(const QString& label)
{
    static const QString forbidden = QStringLiteral("*?.,;:/\\|+=<>[]\"");
    // Eleven characters is the size of the FAT label field, and "NO NAME" marks an unlabelled
    // volume.
    const QString trimmed = label.trimmed();
    if (trimmed.size() > 11 || trimmed == QLatin1String("NO NAME"))
        return QString();
    for (const QChar c : trimmed) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e || forbidden.contains(c))
            return QString();
    }
    return trimmed;
}

QStringList mkfsArguments(const Target& target, const QString& label)
{
    QStringList arguments {QStringLiteral("-F"), QStringLiteral("32")};
    if (!label.isEmpty())
        arguments << QStringLiteral("-n") << label;
    // Counted in sectors: 1048576 bytes become 2048.
    if (target.offsetBytes > 0)
        arguments << QStringLiteral("--offset=%1").arg(target.offsetBytes / sectorSize);
    // An option-like path must not be read as an option.
    arguments << QStringLiteral("--") << target.path;
    // The block count is in KiB, rounded down: 1536 bytes give 1.
    if (target.sizeBytes > 0)
        arguments << QString::number(target.sizeBytes / 1024);
    return arguments;
}

Result formatFat32(const Target& target)
{
    Result result;
    // mkfsArguments drops the remainder of its division, so offset 1000 would silently become
    // sector 1.
    if (target.offsetBytes % sectorSize != 0 || target.offsetBytes < 0 || target.sizeBytes < 0) {
        result.error = QStringLiteral("The partition does not start on a sector.");
        return result;
    }
    // Must come before mkfs, which overwrites the old label.
    const QString found = readLabel(target);
    result.label = fatLabel(found);
    if (!found.isEmpty() && result.label.isEmpty())
        result.output = QStringLiteral("The label \"%1\" cannot be kept on FAT32.\n").arg(found);

    const ToolRun run = ToolProcess::run(QString::fromLatin1(mkfsProgram), mkfsArguments(target, result.label));
    result.output += run.standardOutput;
    result.error = run.standardError;
    result.ok = run.succeeded();
    return result;
}

} // namespace FatFormat
