/*
 * Checks whether a block device is in use; the claim ends before the function returns.
 */
#include "DeviceLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace DeviceLock {

QString probeExclusive(const QString& device)
{
    const QByteArray name = QFile::encodeName(device);
    // On Linux, O_EXCL without O_CREAT refuses a busy block device.
    const int descriptor = ::open(name.constData(), O_RDWR | O_EXCL | O_CLOEXEC);
    if (descriptor < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    ::close(descriptor);
    return QString();
}

} // namespace DeviceLock
