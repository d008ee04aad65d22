#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

/// A drive as the formatter lists it.
class FakeDriveInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString path MEMBER path CONSTANT)
    Q_PROPERTY(QString device MEMBER device CONSTANT)
    Q_PROPERTY(QString displayName MEMBER displayName CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(qint64 size MEMBER size CONSTANT)

public:
    using QObject::QObject;

    QString path;
    QString device;
    QString displayName;
    QString label;
    qint64 size = 0;
};

/// The card formatter under its QML name: lists the drives a test set, records
/// every call and answers the repair as the test chose. Its signals are emitted by
/// the test.
class FakeSdFormatter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList calls READ calls)

public:
    explicit FakeSdFormatter(QObject* parent = nullptr);
    ~FakeSdFormatter() override;

    static QList<FakeSdFormatter*> instances();
    /// Each entry: path, device, label, size.
    static void setDrives(const QVariantList& drives);
    static void setFixResult(bool fixed);

    QVariantList calls() const { return m_calls; }

    Q_INVOKABLE QList<QObject*> getRemovableDrives();
    Q_INVOKABLE void delayStartFormat(QObject* drive, bool keepConfig, int delay);
    Q_INVOKABLE void startFormat(QObject* drive, bool keepConfig);
    Q_INVOKABLE bool fixDrivesForMac();

signals:
    void formatStarted();
    void formatFinished();
    void formatError(QString errorMessage);

private:
    QVariantList m_calls;
    QList<QObject*> m_drives;
};
