#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

/// Stands in for the export manager under the same QML name: records what the export
/// window asks of it and emits the manager's signals when a test tells it to.
class FakeAvExportManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList calls READ calls NOTIFY called)
    Q_PROPERTY(bool ffmpegMissing READ ffmpegMissing NOTIFY ffmpegMissingChanged)
    Q_PROPERTY(QString ffmpegMessage READ ffmpegMessage NOTIFY ffmpegMissingChanged)

public:
    explicit FakeAvExportManager(QObject* parent = nullptr);
    ~FakeAvExportManager() override;

    /// The managers alive, oldest first.
    static QList<FakeAvExportManager*> instances();

    QVariantList calls() const { return m_calls; }
    bool ffmpegMissing() const { return m_ffmpegMissing; }
    QString ffmpegMessage() const { return m_ffmpegMessage; }
    /// What a manager that found no ffmpeg reports.
    Q_INVOKABLE void setFfmpegMissing(bool missing, const QString& message);

    Q_INVOKABLE void startExportAsync(const QList<QObject*>& files, const QList<int>& channelsVideo,
                                      const QList<int>& channelsAudio, const QString& outputDirectory,
                                      bool combineFiles, bool combineChannels, bool mp4);
    Q_INVOKABLE void openFolder(const QString& path);

signals:
    void called();
    void exportStarted();
    void exportSetStarted(QString filename, int completedSets, int totalSets);
    void exportProgress(QString currentStep, double currentProgress, double totalProgress);
    void exportComplete();
    void exportFailed(QString message);
    void exportRefused(QString message);
    void ffmpegMissingChanged();

private:
    QVariantList m_calls;
    bool m_ffmpegMissing = false;
    QString m_ffmpegMessage;
};
