#pragma once

#include <QObject>
#include <QString>

/// The translation context of the status texts of a scheduled download.
class ScheduledStatus : public QObject
{
    Q_OBJECT
public:
    explicit ScheduledStatus(QObject* parent = nullptr);

    static QString statusToString(int status);
};
