// fixmacsd DISK: writes a recorder card's MBR partition table again. Runs with
// administrator rights; checks the disk itself.
#include "CardDeviceProbe.h"
#include "CardDeviceSafety.h"
#include "PartitionTable.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

// Takes one disk, lets CardDeviceProbe refuse it, and hands it to PartitionTable::rewrite() only
// when no reason against it was found. Exits with 1 for bad arguments, 2 for a refusal and 4 when
// the table could not be read or written.
int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    QTextStream err(stderr);
    if (arguments.size() != 2 || !CardDeviceSafety::isValidDeviceIdentifier(arguments.at(1))) {
        err << "usage: fixmacsd /dev/DISK" << Qt::endl;
        return 1;
    }
    const QString disk = arguments.at(1);
    QString reason = CardDeviceProbe::refusalReason(disk, QString());
    const CardDeviceFacts facts = CardDeviceProbe::facts(disk);
    // The partition table belongs to the whole disk, so a name that differs from its disk's name
    // is turned down.
    if (reason.isEmpty() && facts.name != facts.disk)
        reason = disk + QStringLiteral(" is a partition, not a disk.");
    if (!reason.isEmpty()) {
        err << "refused: " << reason << Qt::endl;
        return 2;
    }
    const PartitionTable::Result result = PartitionTable::rewrite(disk);
    if (!result.ok) {
        err << result.error << Qt::endl;
        return 4;
    }
    QTextStream(stdout) << "Writing current MBR to disk" << Qt::endl;
    return 0;
}
