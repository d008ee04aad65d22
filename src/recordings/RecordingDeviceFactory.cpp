#include "RecordingDeviceFactory.h"

#include "FullReadDevice.h"
#include "RecordingFileDevice.h"

#include <QFileDevice>
#include <QHash>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QWriteLocker>

namespace {
// Read-mostly: a folder scan opens thousands of recordings on many threads at once.
QReadWriteLock& creatorLock()
{
    static QReadWriteLock lock;
    return lock;
}

QHash<int, RecordingDeviceFactory::Creator>& creators()
{
    static QHash<int, RecordingDeviceFactory::Creator> table;
    return table;
}
}

void RecordingDeviceFactory::setCreator(NvrPlaybackFile::FileSource source, Creator creator)
{
    QWriteLocker locker(&creatorLock());
    if (creator)
        creators().insert(source, std::move(creator));
    else
        creators().remove(source);
}

QIODevice* RecordingDeviceFactory::open(NvrPlaybackFile::FileSource source, const QString& path)
{
    Creator creator;
    {
        QReadLocker locker(&creatorLock());
        const auto it = creators().constFind(source);
        if (it != creators().constEnd())
            creator = it.value();
    }

    QIODevice* device = nullptr;
    if (creator)
        device = creator(path);
    else if (source == NvrPlaybackFile::Local)
        device = new RecordingFileDevice(path);

    if (!device)
        return nullptr;
    // A plugged-in device may split its data (a network stream does); the scanner
    // must never take a short read for the end of the stream.
    if (creator && !qobject_cast<QFileDevice*>(device))
        device = new FullReadDevice(device);
    if (!device->isOpen() && !device->open(QIODevice::ReadOnly)) {
        delete device;
        return nullptr;
    }
    if (!device->isReadable()) {
        delete device;
        return nullptr;
    }
    return device;
}
