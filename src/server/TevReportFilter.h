/*
 * Holds the criteria of an event report as plain values that QML can read and write as properties.
 * The setters store what they are given, with no range check and no link between fields, so a
 * ranking field can be set while the type is still FullDetail. The properties have no NOTIFY
 * signal, so a QML binding is not re-evaluated when a value changes, not even after reset().
 * TevProtocol::generateReport takes the filled filter by pointer.
 */
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

/// The request of an event report.
class TevReportFilter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ReportType reportType READ getReportType WRITE setReportType)
    Q_PROPERTY(ReportRankingField rankingField READ getRankingField WRITE setRankingField)
    Q_PROPERTY(ReportRankFilter rankFilter READ getRankFilter WRITE setRankFilter)
    Q_PROPERTY(QDateTime startTime READ getStartTime WRITE setStartTime)
    Q_PROPERTY(QDateTime endTime READ getEndTime WRITE setEndTime)
    Q_PROPERTY(QString dvrName READ getDvrName WRITE setDvrName)
    Q_PROPERTY(QString driverName READ getDriverName WRITE setDriverName)
    Q_PROPERTY(qint32 classificationId READ getClassificationId WRITE setClassificationId)
    Q_PROPERTY(QString description READ getDescription WRITE setDescription)

public:
    // The numbers are written out in all three enums, so a new enumerator does not shift the
    // existing ones.
    enum ReportType { FullDetail = 0, DriverRanking = 1 };
    Q_ENUM(ReportType)
    enum ReportRankingField { Unranked = 0, AllEvents = 1, SpeedEvents = 2, AccelEvents = 3, DriverEvents = 4 };
    Q_ENUM(ReportRankingField)
    enum ReportRankFilter { AllRanks = 0, TopTen = 1, BottomTen = 2 };
    Q_ENUM(ReportRankFilter)

    explicit TevReportFilter(QObject* parent = nullptr);

    /// Everything but the two dates back to its default.
    Q_INVOKABLE void reset();

    ReportType getReportType() const { return m_reportType; }
    ReportRankingField getRankingField() const { return m_rankingField; }
    ReportRankFilter getRankFilter() const { return m_rankFilter; }
    QDateTime getStartTime() const { return m_startTime; }
    QDateTime getEndTime() const { return m_endTime; }
    QString getDvrName() const { return m_dvrName; }
    QString getDriverName() const { return m_driverName; }
    qint32 getClassificationId() const { return m_classificationId; }
    QString getDescription() const { return m_description; }

    void setReportType(ReportType value) { m_reportType = value; }
    void setRankingField(ReportRankingField value) { m_rankingField = value; }
    void setRankFilter(ReportRankFilter value) { m_rankFilter = value; }
    // Start and end are stored independently; an end before the start is kept as given.
    void setStartTime(const QDateTime& value) { m_startTime = value; }
    void setEndTime(const QDateTime& value) { m_endTime = value; }
    void setDvrName(const QString& value) { m_dvrName = value; }
    void setDriverName(const QString& value) { m_driverName = value; }
    void setClassificationId(qint32 value) { m_classificationId = value; }
    void setDescription(const QString& value) { m_description = value; }

private:
    // These initial values match what reset() assigns, so a changed default has to be changed in
    // both places.
    ReportType m_reportType = FullDetail;
    ReportRankingField m_rankingField = Unranked;
    ReportRankFilter m_rankFilter = AllRanks;
    // Both dates are null until set, and they keep their last values through reset().
    QDateTime m_startTime;
    QDateTime m_endTime;
    QString m_dvrName;
    QString m_driverName;
    // The default is -1, so 0 stays distinct from an unset id.
    qint32 m_classificationId = -1;
    QString m_description;
};
