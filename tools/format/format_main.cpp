// format DEVICE [MOUNTPOINT]: makes FAT32 on a recorder card's partition, keeping its
// label. Runs with administrator rights; checks the device itself.
#include "FormatTool.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 2 || arguments.size() > 3) {
        QTextStream(stderr) << "usage: format DEVICE [MOUNTPOINT]" << Qt::endl;
        return 1;
    }
    return FormatTool::run(arguments.at(1), arguments.value(2));
}
