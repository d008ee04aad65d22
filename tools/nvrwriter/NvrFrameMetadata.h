#pragma once

#include <QByteArray>
#include <QDateTime>

/// The values of one video record's metadata document, before encoding. The writer
/// fills them from the frame's channel and index (see NvrWriter::defaultMetadata) and
/// encodes them with toBson() into the document layout of the recording format:
/// meta.ts, meta.gps{dir,lat,lon,speed}, meta.acc{x,y,z}, meta.temp, meta.volt,
/// meta.meye.signals{rTurn,lTurn,brakes,hiBeam,loBeam,wipers} and
/// meta.meye.warn{hw,headwayWarningLevel,speedWarning,fcw,ldw,ldwLeft,ldwRight,pedDZ,
/// pedForward,tamper,failsafe,error}. Groups whose has* flag is false are left out.
class NvrFrameMetadata
{
public:
    bool hasTimestamp = true;
    QDateTime timestamp; ///< written as a UTC date-time (milliseconds); a recorder's is its clock reading

    bool hasGps = false;
    int gpsDir = 0;       ///< int32
    double gpsLat = 0.0;  ///< double
    double gpsLon = 0.0;  ///< double
    double gpsSpeed = 0.0; ///< double

    bool hasAcc = true;
    double accX = 0.0, accY = 0.0, accZ = 0.0; ///< doubles

    bool hasTemp = true;
    double temp = 0.0;  ///< double
    bool hasVolt = true;
    double volt = 0.0;  ///< double

    bool hasMeye = true;
    bool rTurn = false, lTurn = false, brakes = false, hiBeam = false, loBeam = false, wipers = false;
    int hw = 0, headwayWarningLevel = 0, speedWarning = 0; ///< int32
    bool fcw = false, ldw = false, ldwLeft = false, ldwRight = false;
    bool pedDZ = false, pedForward = false, tamper = false, failsafe = false;
    int error = 0; ///< int32

    /// The document as raw BSON (libbson), first four bytes its length.
    QByteArray toBson() const;
};
