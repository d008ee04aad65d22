#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

/// What the system says about one block device and the disk it belongs to, taken
/// from /dev and sysfs at one moment.
struct CardDeviceFacts
{
    enum Transport { OtherTransport, Usb, SdCard, BuiltInMmc };

    /// The device node exists and is a block device whose number matches sysfs.
    bool isBlockDevice = false;
    QString name;             // "sdb1"
    QString deviceNumber;     // "8:17"
    QString disk;             // "sdb"; the name itself for a whole disk
    QString diskNumber;       // "8:16"
    bool removable = false;   // the disk's removable flag
    Transport transport = OtherTransport;
    /// Every partition of the disk: name -> device number.
    QMap<QString, QString> partitions;
    /// Devices built on the disk or on one of its partitions, as "sdb1 -> md0".
    QStringList holders;
};

/// The tables the device check reads, so that it can run over fixtures.
struct CardDeviceSnapshot
{
    QString mountInfo;   // /proc/self/mountinfo
    QString swaps;       // /proc/swaps
    CardDeviceFacts facts;
};
