/*
 * Reads a disk's partition table as sfdisk script text and feeds that same text back to sfdisk on
 * standard input. Nothing is written unless the dump succeeded and is of MBR type; the error text
 * tells which step stopped it.
 */
#include "PartitionTable.h"

#include "ToolProcess.h"

#include <QRegularExpression>

namespace PartitionTable {

Result rewrite(const QString& disk)
{
    Result result;
    const QString sfdisk = QString::fromLatin1(sfdiskProgram);
    const ToolRun dump = ToolProcess::run(sfdisk, {QStringLiteral("--dump"), QStringLiteral("--"), disk});
    if (!dump.succeeded()) {
        result.error = dump.standardError.isEmpty() ? QStringLiteral("No partition table on ") + disk : dump.standardError;
        return result;
    }
    // The multiline option lets ^ and $ match at each line of the dump, so a "label: dos" line
    // passes and "label: gpt" does not.
    static const QRegularExpression dosLabel(QStringLiteral("^label:\\s*dos\\s*$"), QRegularExpression::MultilineOption);
    if (!dosLabel.match(dump.standardOutput).hasMatch()) {
        result.error = disk + QStringLiteral(" has no MBR partition table.");
        return result;
    }
    const ToolRun write = ToolProcess::run(sfdisk,
                                           {QStringLiteral("--no-reread"), QStringLiteral("--wipe"), QStringLiteral("never"),
                                            QStringLiteral("--wipe-partitions"), QStringLiteral("never"),
                                            QStringLiteral("--"), disk},
                                           dump.standardOutput.toUtf8());
    result.ok = write.succeeded();
    if (!result.ok)
        result.error = write.standardError;
    return result;
}

} // namespace PartitionTable
