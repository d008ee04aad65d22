/*
 * Imitates a card formatter for tests: a call from QML touches no card, but adds its name and any
 * arguments to that object's own call list. The drive specs and the repair answer are static, so a
 * test can set them before QML creates a formatter, and they carry over to later ones until set
 * again. The test reaches the live objects through the list that constructor and destructor
 * maintain.
 */
#include "FakeFormatter.h"

#include <QQmlEngine>

namespace {
QList<FakeSdFormatter*>& live()
{
    static QList<FakeSdFormatter*> list;
    return list;
}
QVariantList& driveSpecs()
{
    static QVariantList specs;
    return specs;
}
bool& fixAnswer()
{
    static bool fixed = false;
    return fixed;
}
} // namespace

FakeSdFormatter::FakeSdFormatter(QObject* parent)
    : QObject(parent)
{
    live().append(this);
}

FakeSdFormatter::~FakeSdFormatter()
{
    // Without this, instances() would return a dangling pointer. The drives have no parent, so
    // they are freed here and must not be used afterwards.
    live().removeAll(this);
    qDeleteAll(m_drives);
}

QList<FakeSdFormatter*> FakeSdFormatter::instances()
{
    return live();
}

void FakeSdFormatter::setDrives(const QVariantList& drives)
{
    driveSpecs() = drives;
}

void FakeSdFormatter::setFixResult(bool fixed)
{
    fixAnswer() = fixed;
}

QList<QObject*> FakeSdFormatter::getRemovableDrives()
{
    m_calls.append(QVariantMap{{QStringLiteral("call"), QStringLiteral("getRemovableDrives")}});
    QList<QObject*> list;
    // Builds new objects on each call, so setDrives affects later calls only. A key absent from a
    // spec gives an empty string or size 0.
    for (const QVariant& spec : qAsConst(driveSpecs())) {
        const QVariantMap map = spec.toMap();
        auto* drive = new FakeDriveInfo;
        drive->path = map.value(QStringLiteral("path")).toString();
        drive->displayName = drive->path;
        drive->device = map.value(QStringLiteral("device")).toString();
        drive->label = map.value(QStringLiteral("label")).toString();
        drive->size = map.value(QStringLiteral("size")).toLongLong();
        // Kept by the formatter, so that a drive the window still holds stays valid.
        QQmlEngine::setObjectOwnership(drive, QQmlEngine::CppOwnership);
        m_drives.append(drive);
        list.append(drive);
    }
    return list;
}

void FakeSdFormatter::delayStartFormat(QObject* drive, bool keepConfig, int delay)
{
    // The delay is recorded, not waited for; a null drive leaves path and device as invalid
    // variants.
    m_calls.append(QVariantMap{{QStringLiteral("call"), QStringLiteral("delayStartFormat")},
                               {QStringLiteral("path"), drive ? drive->property("path") : QVariant()},
                               {QStringLiteral("device"), drive ? drive->property("device") : QVariant()},
                               {QStringLiteral("keepConfig"), keepConfig},
                               {QStringLiteral("delay"), delay}});
}

void FakeSdFormatter::startFormat(QObject* drive, bool keepConfig)
{
    m_calls.append(QVariantMap{{QStringLiteral("call"), QStringLiteral("startFormat")},
                               {QStringLiteral("path"), drive ? drive->property("path") : QVariant()},
                               {QStringLiteral("keepConfig"), keepConfig}});
}

bool FakeSdFormatter::fixDrivesForMac()
{
    m_calls.append(QVariantMap{{QStringLiteral("call"), QStringLiteral("fixDrivesForMac")}});
    return fixAnswer();
}
