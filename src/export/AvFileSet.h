#pragma once

#include <QList>
#include <QObject>
#include <QString>

class NvrPlaybackFile;

/// Recordings exported as one time span under one name. Owns its recording copies.
class AvFileSet : public QObject
{
    Q_OBJECT

public:
    AvFileSet(int maxLength, bool combineChannels, QObject* parent = nullptr);
    ~AvFileSet() override;

    bool addFile(NvrPlaybackFile* file);
    /// The first recording of a set is taken whatever its length.
    void addFirstFile(NvrPlaybackFile* file);
    bool fileAllowed(NvrPlaybackFile* file);
    static bool compareFps(NvrPlaybackFile* first, NvrPlaybackFile* other);

    QList<NvrPlaybackFile*> getFiles() const { return m_files; }
    bool getCombineChannels() const { return m_combineChannels; }
    int getDuration() const { return m_duration; }
    /// Vehicle, start and end time, ".nvr"; the vehicle number is made safe for file names.
    QString getFileName() const;

private:
    void append(NvrPlaybackFile* file);

    QList<NvrPlaybackFile*> m_files;
    int m_maxLength;
    int m_duration = 0;
    bool m_combineChannels;
};
