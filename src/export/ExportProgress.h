#pragma once

#include <QMap>
#include <QString>

/// The progress of one set: extraction per recording and ffmpeg runs per output
/// file, each 0 to 1, turned into one total.
class ExportProgress
{
public:
    enum Kind { Frames, Convert, Combine };

    void reset(bool combineChannels);
    void addFrameKey(const QString& key) { m_frames.insert(key, 0); }
    void addConvertKey(const QString& key)
    {
        if (!m_convert.contains(key))
            m_convert.insert(key, 0);
    }

    /// Records the value; true when the total is due to be reported (the first
    /// report of a new step, or a rise of more than 0.01).
    bool update(int task, Kind kind, const QString& key, double value);
    double total() const { return m_lastTotal; }
    int task() const { return m_task; }

private:
    static double mean(const QMap<QString, double>& map);

    QMap<QString, double> m_frames;
    QMap<QString, double> m_convert;
    double m_combine = 0;
    double m_lastTotal = 0;
    int m_task = 0;
    bool m_combineChannels = false;
};
