/*
 * Holds search criteria as plain values, reachable from C++ and through Qt's property system. The
 * setters store what they are given without checking it and send no change signal, so a user of
 * the filter reads the values when it needs them. The status and the download-only switch share
 * one field, so setting either changes the other.
 */
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

/// The query of the scheduled-download list.
class SDSearchFilter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QDateTime startTime READ getStartTime WRITE setStartTime)
    Q_PROPERTY(QDateTime endTime READ getEndTime WRITE setEndTime)
    Q_PROPERTY(QString dvrName READ getDvrName WRITE setDvrName)
    Q_PROPERTY(bool dlOnly READ getDlOnly WRITE setDlOnly)
    Q_PROPERTY(qint32 firstResult READ getFirstResult WRITE setFirstResult)
    Q_PROPERTY(qint32 resultsPerPage READ getResultsPerPage WRITE setResultsPerPage)

public:
    explicit SDSearchFilter(QObject* parent = nullptr);

    /// Empty name, no dates, any status, first result 1; the page size is kept.
    Q_INVOKABLE void clear();

    QDateTime getStartTime() const { return m_startTime; }
    QDateTime getEndTime() const { return m_endTime; }
    QString getDvrName() const { return m_dvrName; }
    /// True once a name was written (even an empty one), until clear().
    bool isDvrNameSet() const { return m_dvrNameSet; }
    // True for status 1 alone; statuses such as -1, 0 or 3 read as false.
    bool getDlOnly() const { return m_status == 1; }
    qint32 getStatus() const { return m_status; }
    qint32 getFirstResult() const { return m_firstResult; }
    qint32 getResultsPerPage() const { return m_resultsPerPage; }

    void setStartTime(const QDateTime& value) { m_startTime = value; }
    void setEndTime(const QDateTime& value) { m_endTime = value; }
    void setDvrName(const QString& value);
    // Switching off does not bring back an earlier status: 3, then true, then false ends at -1,
    // any status.
    void setDlOnly(bool value) { m_status = value ? 1 : -1; }
    void setStatus(qint32 value) { m_status = value; }
    void setFirstResult(qint32 value) { m_firstResult = value; }
    void setResultsPerPage(qint32 value) { m_resultsPerPage = value; }

private:
    QDateTime m_startTime;
    QDateTime m_endTime;
    QString m_dvrName;
    bool m_dvrNameSet = false;
    qint32 m_status = -1;
    qint32 m_firstResult = 1;
    // Stays 0 until a caller sets it, since clear() does not touch it.
    qint32 m_resultsPerPage = 0;
};
