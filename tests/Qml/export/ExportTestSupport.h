#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>
#include <QVariantMap>

/// What the export and route window tests need from C++: the export managers the
/// windows made, recordings with GPS tracks made by the writer, a guard that turns
/// unexpected Qt messages into failures, and a folder for screenshots.
class ExportTestSupport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString artifactDir READ artifactDir CONSTANT)

public:
    explicit ExportTestSupport(QObject* parent = nullptr);

    QString artifactDir() const;

    /// The newest export manager alive, or null.
    Q_INVOKABLE QObject* lastManager() const;
    Q_INVOKABLE int managerCount() const;

    /// Collects every warning and error of the toolkit from now on (idempotent).
    Q_INVOKABLE void installMessageGuard();
    Q_INVOKABLE QStringList takeMessages();

    /// Writes a one-channel recording with one key frame (and GPS point) a second and
    /// returns it as a recording object owned by this object (null on failure).
    /// options: start (Date), seconds, lat, lon (the first point; each later one lies
    /// 0.001 degrees further north), noFix ([key frame indexes written as 0, 0]).
    Q_INVOKABLE QObject* trackRecording(const QVariantMap& options);

private:
    QTemporaryDir m_recordings;
    int m_written = 0;
};
