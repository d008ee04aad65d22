#pragma once

#include <QObject>
#include <QString>

/// One mounted volume that may be a recorder card, as the format window lists it.
class DriveInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString path READ path CONSTANT)
    Q_PROPERTY(QString device READ device CONSTANT)
    Q_PROPERTY(QString displayName READ displayName CONSTANT)
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(qlonglong size READ size CONSTANT)

public:
    explicit DriveInfo(QObject* parent = nullptr);
    DriveInfo(const QString& path, const QString& device, const QString& label, qlonglong size,
              QObject* parent = nullptr);

    /// The volume's root path.
    QString path() const { return m_path; }
    /// The device node the system reports for the volume.
    QString device() const { return m_device; }
    /// The root path again.
    QString displayName() const { return m_path; }
    /// The file system's label; empty when it has none.
    QString label() const { return m_label; }
    /// The volume's size in bytes.
    qlonglong size() const { return m_size; }

private:
    QString m_path;
    QString m_device;
    QString m_label;
    qlonglong m_size = 0;
};
