/*
 * Blends fractions kept per key into one total and decides when it is worth reporting. After
 * reset, keys are registered at 0 so that work not yet begun holds the means down.
 */
#include "ExportProgress.h"

void ExportProgress::reset(bool combineChannels)
{
    m_frames.clear();
    m_convert.clear();
    m_combine = 0;
    m_lastTotal = 0;
    m_task = 0;
    m_combineChannels = combineChannels;
}

double ExportProgress::mean(const QMap<QString, double>& map)
{
    if (map.isEmpty())
        return 0;
    double sum = 0;
    for (double v : map)
        sum += v;
    return sum / map.size();
}

bool ExportProgress::update(int task, Kind kind, const QString& key, double value)
{
    const int previous = m_task;
    m_task = task;
    if (kind == Frames && !key.isEmpty())
        m_frames[key] = value;
    else if (kind == Convert && !key.isEmpty())
        m_convert[key] = value;
    else if (kind == Combine)
        m_combine = value;
    // Two recordings at 1 and 0 with no conversion yet give 0.25, or 0.125 when combining follows.
    double total = 0.5 * mean(m_convert) + 0.5 * mean(m_frames);
    if (m_combineChannels)
        total = 0.5 * total + 0.5 * m_combine;
    // Skipped rises leave m_lastTotal alone, so small steps add up until they pass 0.01.
    if (task == previous && total - m_lastTotal <= 0.01)
        return false;
    m_lastTotal = total;
    return true;
}
