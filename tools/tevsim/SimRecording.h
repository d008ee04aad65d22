#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

/// One recording served: where it lies here, the server path it is listed under,
/// and what the file list, the filters and the reports need from its name and header.
struct SimRecording
{
    QString localPath;
    QString fileName;
    QString location;     ///< "D:\Recordings\<vehicle>"
    QString serverPath;   ///< location + "\" + fileName
    QString vehicle;
    QString driver;
    QString description;
    QString firmware;
    QDateTime startTime;
    QDateTime endTime;
    qint64 fileSize = 0;
    QList<qint32> classificationIds;
    bool ignitionOn = true;
    bool hasAccelEvent = false;
    bool hasDriverEvent = false;
    bool hasSpeedEvent = false;
    int speedEvents = 0;
    int accelEvents = 0;
    int buttonEvents = 0;
};
