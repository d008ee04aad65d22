/*
 * Sets a volume's values once, at construction; the default constructor leaves the texts empty and
 * the size 0.
 */
#include "DriveInfo.h"

DriveInfo::DriveInfo(QObject* parent)
    : QObject(parent)
{
}

DriveInfo::DriveInfo(const QString& path, const QString& device, const QString& label, qlonglong size,
                     QObject* parent)
    : QObject(parent)
    , m_path(path)
    , m_device(device)
    , m_label(label)
    , m_size(size)
{
}
