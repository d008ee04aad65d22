#pragma once

#include <QDateTime>
#include <QObject>

/// A gap in a recording's time line, for the diagnostics pane.
class NvrFileGap : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QDateTime startTime READ getStartTime WRITE setStartTime)
    Q_PROPERTY(QDateTime endTime READ getEndTime WRITE setEndTime)
    Q_PROPERTY(qint32 position READ getPosition WRITE setPosition)

public:
    explicit NvrFileGap(QObject* parent = nullptr);
    /// Copies other's values; the copy gets the given parent.
    NvrFileGap(const NvrFileGap& other, QObject* parent);

    QDateTime getStartTime() const { return m_startTime; }
    QDateTime getEndTime() const { return m_endTime; }
    qint32 getPosition() const { return m_position; }
    void setStartTime(const QDateTime& value) { m_startTime = value; }
    void setEndTime(const QDateTime& value) { m_endTime = value; }
    void setPosition(qint32 value) { m_position = value; }

private:
    QDateTime m_startTime;
    QDateTime m_endTime;
    qint32 m_position = 0;
};
