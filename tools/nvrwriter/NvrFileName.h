#pragma once

#include <QDateTime>
#include <QString>

/// The 54-character recording name: channel field, date, start and end time and the
/// twelve code characters k0..k11, then ".nvr". Every field has a plain default so
/// that a default-constructed name (with valid times) is a well-formed name.
class NvrFileName
{
public:
    /// Channel text, digits only (e.g. "1234"); written right-aligned in a 16-character
    /// field padded with '0'. Longer texts are cut to their last 16 characters.
    QString channels;
    /// Local start and end time; the end is written with the start's date (no roll-over).
    QDateTime start;
    QDateTime end;

    char k0 = '1';          ///< not interpreted
    char resolution = 'H';  ///< k1: 'H' HD, '0' D1, '1' HalfD1, '2' CIF, '3' QCIF
    int fps = 25;           ///< k2, written as one base-62 digit (0-61)
    int recordType = 2;     ///< k3: digit value; 6 critical, 7 pre/post
    char k4 = '0';          ///< not interpreted
    int channelIndex = 0;   ///< k5, written with channelToChar()
    int eventFlags = 0;     ///< k6 bits: 1 speed, 2 acceleration, 3 video loss, 4 motion, 5 temp/volt
    bool ignitionOn = true; ///< k7: '0' when on, '1' when off
    int inputs = 0;         ///< k8 bits: 0-3 sensor inputs, 4 driver event 4, 5 driver event 5
    int mobileyeFlags = 0;  ///< k9 bits 0-3
    char k10 = '0';         ///< not interpreted
    int videoSource = 1;    ///< k11: digit value; 2 plays alone

    /// The full name, always 54 characters when start and end are valid.
    QString toString() const;
    /// The 12 code characters k0..k11.
    QString code() const;

    /// Base-62 digit: 0-9 '0'-'9', 10-35 'A'-'Z', 36-61 'a'-'z'; other values give '0'.
    static char base62Digit(int value);
    /// Inverse of the name's k5 rule: 0-8 '1'-'9', 9-34 'A'-'Z', 35-60 'a'-'z', else '0'.
    static char channelToChar(int channelIndex);
};
