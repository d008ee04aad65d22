#pragma once

#include "ExportEnvironment.h"
#include "ExportProgress.h"
#include "ExportSettings.h"
#include "RawStreamTiming.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

class AvFileSet;
class FfmpegJob;
class NvrPlaybackFile;
class OpusAudio;
class QFile;

/// Converts one export set into MP4 files with ffmpeg, on its manager's worker thread.
class AvExporter : public QObject
{
    Q_OBJECT

public:
    enum ExportTask { Init, DetectCodec, ExportFrames, Convert, CombineFiles, CombineChannels };
    Q_ENUM(ExportTask)

    explicit AvExporter(const ExportEnvironment& environment, QObject* parent = nullptr);
    ~AvExporter() override;

    void setExportParamaters(const ExportChannelMap& settings, const QString& outputDirectory);
    /// Takes over one set (probing the encoder first when none is known) and queues
    /// its conversion on the exporter's thread.
    void exportFileSet(AvFileSet* set);

    /// Thread-safe: stops the running ffmpeg; the set in hand fails.
    void abort() { m_abort = true; }
    /// Clears a stop request of an earlier run; called before a run's first set.
    void beginRun() { m_abort = false; }

    QString findBestEncoder();
    QString encoder() const { return m_encoder; }
    QString getTempPath() const;
    QString tempRoot() const;
    static QString getTaskDescription(ExportTask task);
    ExportChannelMap exportSettings() const { return m_exportSettings; }

signals:
    void progressUpdated(QString filename, QString currentStep, double progress);
    void exportComplete();
    void exportFailed(QString message);

public slots:
    void startExport();

private:
    void resetProgress();
    void sendProgressUpdate(ExportTask task, const QString& key, double value);
    void convertFiles();
    void exportRawFrames(NvrPlaybackFile* file);
    void getPtsBounds(NvrPlaybackFile* file, quint64& first, quint64& last);
    QFile* openOutputStream(const QString& name);
    void writePts(const QString& name, quint64 pts);
    void closeOutputStreams();
    void verifyOutputFiles(const QString& baseName);
    QMap<int, PtsInfo> processPtsFiles(const QString& baseName);
    void generateMP4s(NvrPlaybackFile* file, bool encode);
    void concatenateFiles(int duration);
    void generateCombinedFile(int duration);
    /// The number of files moved to the destination folder.
    int moveFilesToOutput();
    void removeMatching(const QStringList& patterns);
    void runStep(ExportTask task, const QStringList& args, const QString& key, int duration,
                 const QString& output);
    QString runInfo(const QStringList& args);
    qint64 timeoutMs(int duration) const;
    int codecOf(int channel) const;
    /// A recording's file name with ".nvr" removed, safe as a file name.
    static QString baseName(NvrPlaybackFile* file);

    ExportEnvironment m_environment;
    QList<NvrPlaybackFile*> m_files;
    QString m_outputDirectory;
    QString m_setName;
    bool m_combineChannels = false;
    int m_setDuration = 0;
    ExportChannelMap m_exportSettings;
    QHash<QString, QFile*> m_outputStreams;
    int m_audioCodec = 0;
    /// Codec digit per channel: one recording may carry mu-law on one channel and Opus on another.
    QMap<int, int> m_audioCodecs;
    QMap<int, OpusAudio*> m_opusDecoders;
    QString m_encoder;
    /// Why the latest encoder probe found none.
    QString m_probeProblem;
    ExportProgress m_progress;
    std::atomic_bool m_abort{false};
};
