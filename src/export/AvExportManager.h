#pragma once

#include "ExportEnvironment.h"
#include "ExportSettings.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QThread>

class AvExporter;
class AvFileSet;
class NvrPlaybackFile;

/// One export run: builds the sets from copies of the chosen recordings and has
/// the exporter convert them one after another on its own worker thread.
/// One run at a time per program; a second request is refused with a message.
class AvExportManager : public QObject
{
    Q_OBJECT
    /// No ffmpeg program was found (neither beside the executable nor on the PATH).
    Q_PROPERTY(bool ffmpegMissing READ ffmpegMissing NOTIFY ffmpegMissingChanged)
    /// The text to show when ffmpeg is missing; empty otherwise.
    Q_PROPERTY(QString ffmpegMessage READ ffmpegMessage NOTIFY ffmpegMissingChanged)
    /// A run of this manager is in progress.
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

public:
    struct ExportParamaters
    {
        QList<QObject*> files;
        QList<int> channelsVideo;
        QList<int> channelsAudio;
        QString outputDirectory;
        bool combineFiles = false;
        bool combineChannels = false;
        bool mp4 = true;
    };

    explicit AvExportManager(QObject* parent = nullptr);
    /// Tests and tools hand their own environment (program, folders, encoders).
    explicit AvExportManager(const ExportEnvironment& environment, QObject* parent = nullptr);
    ~AvExportManager() override;

    /// The environment managers made from QML start with; set once by start-up.
    static void setDefaultEnvironment(const ExportEnvironment& environment);
    static ExportEnvironment defaultEnvironment();

    bool ffmpegMissing() const;
    QString ffmpegMessage() const;
    bool running() const;

    Q_INVOKABLE void startExportAsync(const QList<QObject*>& files, const QList<int>& channelsVideo,
                                      const QList<int>& channelsAudio, const QString& outputDirectory,
                                      bool combineFiles, bool combineChannels, bool mp4);
    Q_INVOKABLE void openFolder(const QString& path);

    /// Stops the running ffmpeg and drops the remaining sets; nothing half-written
    /// is left under a final name. Called when the program closes.
    Q_INVOKABLE void abort();

signals:
    void exportStarted();
    void exportSetStarted(QString filename, int completedSets, int totalSets);
    void exportProgress(QString currentStep, double currentProgress, double totalProgress);
    void exportComplete();
    /// The run stopped; message names the failed step (or says no encoder works).
    void exportFailed(QString message);
    /// The request was not started (another export runs, nothing to export).
    void exportRefused(QString message);
    void ffmpegMissingChanged();
    void runningChanged();

public slots:
    void onProgressUpdated(QString filename, QString currentStep, double progress);
    void onExportComplete();
    void onExportFailed(QString message);

private:
    void startExport(ExportParamaters parameters, QList<NvrPlaybackFile*> copies);
    void convertNextFileSet();
    void finishRun();
    void clearSets();

    QThread m_workerThread;
    QList<AvFileSet*> m_fileSets;
    QMap<QString, double> m_setProgress;
    AvExporter* m_exporter = nullptr;
    ExportEnvironment m_environment;
    bool m_running = false;
    QFuture<void> m_start;
};
