#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

class MetadataAdapter;
class NvrFileManager;

/// What the player view tests need from C++: recordings made by the writer, the
/// library's playing file, metadata documents for the current-metadata object, a
/// guard that turns unexpected Qt messages into failures, and a folder for artifacts.
class PlayerTestSupport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString artifactDir READ artifactDir CONSTANT)

public:
    PlayerTestSupport(NvrFileManager* library, MetadataAdapter* metadata, QObject* parent = nullptr);

    QString artifactDir() const;

    /// Puts the shared message guard in front of the current handler. Called by the
    /// test cases once Qt Test's own handler is in place.
    Q_INVOKABLE void installMessageGuard();
    /// The messages collected since the last call.
    Q_INVOKABLE QStringList takeMessages();

    /// Writes a recording into a temporary folder; returns its path ("" on failure).
    /// options: channels, duration, fps, width, height, gop, audio ("mulaw", "aac",
    /// "opus"), start (Date), vehicle, driver, driverId, serial, appVersion,
    /// mobileye, sensors ([name]), alarms ([{type, start, end, value}] with start and
    /// end in seconds from the start; a missing one is left out), inputs (name bits),
    /// endAtStart (the name's end time equals its start time), folder (a folder name).
    Q_INVOKABLE QString writeRecording(const QVariantMap& options);
    /// Makes the recording at path the library's playing file and returns it.
    Q_INVOKABLE QObject* playRecording(const QString& path);
    /// Hands one metadata document to the current metadata. values: ts (Date, the
    /// local clock reading the recorder would store), and
    /// any of lat, lon, dir, speed, accX, accY, accZ, temp, volt, hw,
    /// headwayWarningLevel, speedWarning, fcw, ldw, ldwLeft, ldwRight, pedDZ,
    /// pedForward, tamper, failsafe, error; filePosition.
    Q_INVOKABLE void feedMetadata(const QVariantMap& values, bool mainChannel);

private:
    NvrFileManager* m_library;
    MetadataAdapter* m_metadata;
    QTemporaryDir m_recordings;
};
