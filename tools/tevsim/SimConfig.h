#pragma once

#include "SimFaults.h"

#include <QByteArray>
#include <QString>

/// What the command line gives one tevsim run.
struct SimConfig
{
    QString folder;
    QString uploadFolder;
    QByteArray key;
    QByteArray iv;
    QString serverId;
    QByteArray shareKey;
    quint16 port = 0;
    QString portFile;
    QString logFile;
    SimFaults faults;
};
