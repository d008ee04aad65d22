/*
 * Turns one frame's metadata into a BSON document with the single root key "meta". The has flags
 * decide which parts appear, so an absent reading has no key at all rather than a zero. With no
 * flag set, "meta" is an empty sub-document.
 */
#include "NvrFrameMetadata.h"

#include "BsonBuilder.h"

QByteArray NvrFrameMetadata::toBson() const
{
    BsonBuilder b;
    b.beginDocument("meta");
    // The member's declared type picks the add() overload, so changing it can change the BSON type
    // written.
    if (hasTimestamp)
        b.add("ts", timestamp);
    if (hasGps) {
        b.beginDocument("gps");
        b.add("dir", gpsDir);
        b.add("lat", gpsLat);
        b.add("lon", gpsLon);
        b.add("speed", gpsSpeed);
        b.end();
    }
    if (hasAcc) {
        b.beginDocument("acc");
        b.add("x", accX);
        b.add("y", accY);
        b.add("z", accZ);
        b.end();
    }
    if (hasTemp)
        b.add("temp", temp);
    if (hasVolt)
        b.add("volt", volt);
    if (hasMeye) {
        // Holds two sub-documents, "signals" and "warn"; of the two end() calls after "error", the
        // first closes "warn" and the second "meye".
        b.beginDocument("meye");
        b.beginDocument("signals");
        b.add("rTurn", rTurn);
        b.add("lTurn", lTurn);
        b.add("brakes", brakes);
        b.add("hiBeam", hiBeam);
        b.add("loBeam", loBeam);
        b.add("wipers", wipers);
        b.end();
        b.beginDocument("warn");
        b.add("hw", hw);
        b.add("headwayWarningLevel", headwayWarningLevel);
        b.add("speedWarning", speedWarning);
        b.add("fcw", fcw);
        b.add("ldw", ldw);
        b.add("ldwLeft", ldwLeft);
        b.add("ldwRight", ldwRight);
        b.add("pedDZ", pedDZ);
        b.add("pedForward", pedForward);
        b.add("tamper", tamper);
        b.add("failsafe", failsafe);
        b.add("error", error);
        b.end();
        b.end();
    }
    b.end();
    return b.finish();
}
