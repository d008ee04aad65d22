/*
 * Keeps the schedule in one in-memory list and answers paged queries over it. Rows are appended
 * without a check for duplicates, and remove takes out every row that matches. A query filters
 * into a separate list, sorts that and cuts the page from it, so the stored order never changes.
 */
#include "SimScheduleBook.h"

#include <algorithm>

void SimScheduleBook::seed(const QList<SimRecording>& recordings)
{
    for (const SimRecording& recording : recordings)
        m_rows.append({recording.vehicle, recording.startTime, recording.endTime, 1, recording.serverPath});
}

void SimScheduleBook::add(const Row& row)
{
    m_rows.append(row);
}

int SimScheduleBook::remove(const Row& row)
{
    const int before = m_rows.size();
    m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(), [&](const Row& r) {
        // The path counts only for status 1; rows of another status are matched without it.
        return r.vehicle == row.vehicle && r.startTime == row.startTime && r.endTime == row.endTime
            && r.status == row.status && (row.status != 1 || r.path == row.path);
    }), m_rows.end());
    return before - m_rows.size();
}

QList<SimScheduleBook::Row> SimScheduleBook::page(const Query& query, int* total) const
{
    QList<Row> matching;
    for (const Row& row : m_rows) {
        if (query.byVehicle && !query.vehicle.isEmpty() && row.vehicle != query.vehicle)
            continue;
        // Rows whose window overlaps the one asked for.
        if (query.startTime.isValid() && row.endTime < query.startTime)
            continue;
        if (query.endTime.isValid() && row.startTime > query.endTime)
            continue;
        if (query.status != -1 && row.status != query.status)
            continue;
        matching.append(row);
    }
    // Stable, so rows with equal start times keep their insertion order from one page request to
    // the next.
    std::stable_sort(matching.begin(), matching.end(),
                     [](const Row& a, const Row& b) { return a.startTime < b.startTime; });
    *total = matching.size();
    // With 5 matches, a firstResult of 9 is clamped to 5, which gives an empty page while *total
    // still says 5.
    const int first = qBound(0, int(query.firstResult), int(matching.size()));
    const int count = query.rowsPerPage > 0 ? qMin(int(query.rowsPerPage), int(matching.size()) - first)
                                            : int(matching.size()) - first;
    return matching.mid(first, count);
}
