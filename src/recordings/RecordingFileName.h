#pragma once

#include <QDateTime>
#include <QString>

/// The recording file-name convention, decoded in one place:
/// "CCCCCCCCCCCCCCCC-yymmdd-hhmmss-hhmmss-kkkkkkkkkkkk.nvr", 54 characters, the
/// channel field, the date, the start and end time and the code characters k0..k11.
/// The fields are kept as texts; the accessors decode them.
class RecordingFileName
{
public:
    static constexpr int Length = 54;
    static constexpr int ChannelFieldOffset = 0;
    static constexpr int ChannelFieldLength = 16;
    static constexpr int DateOffset = 17;
    static constexpr int StartOffset = 24;
    static constexpr int EndOffset = 31;
    static constexpr int DateTimeLength = 6;
    static constexpr int CodeOffset = 38;
    static constexpr int CodeLength = 12;
    /// The code characters and the extension, the last dash-separated part.
    static constexpr int CodePartLength = 16;

    /// Positions within the code (k0..k11).
    enum CodeChar {
        ResolutionChar = 1,
        FpsChar = 2,
        RecordTypeChar = 3,
        ChannelIndexChar = 5,
        EventFlagsChar = 6,
        IgnitionChar = 7,
        InputsChar = 8,
        MobileyeChar = 9,
        VideoSourceChar = 11
    };

    /// Record-type digits (k3).
    enum RecordType { CriticalRecord = 6, PrePostRecord = 7 };
    /// Video-source digit (k11) of a recording that plays alone.
    static constexpr int PlaysAloneSource = 2;

    /// Event bits of k6.
    enum EventBit { SpeedEvent = 1, AccelEvent = 2, VideoLossEvent = 3, MotionEvent = 4, TempVoltEvent = 5 };
    /// Inputs of k8: bits up to LastSensorInput are sensor inputs, the two above
    /// them driver events.
    static constexpr int LastSensorInput = 3;
    static constexpr int ExternalDriverEvent = 4;
    static constexpr int InternalDriverEvent = 5;
    /// Mobileye bits of k9.
    static constexpr int MobileyeMask = 0x0F;

    /// A name of exactly Length characters, read at the fixed positions; the
    /// separators and the extension are not examined. Any other length decodes to
    /// nothing (isValid() false, no channel field).
    static RecordingFileName fromFixedPositions(const QString& name);
    /// A name read from its parts split at every "-": the channel field is part 0,
    /// whatever its length; parts 1-3 must have DateTimeLength characters and part 4
    /// CodePartLength; later parts are ignored. With fewer than five parts nothing is
    /// decoded; with five or more the channel field is taken even when the other
    /// parts do not fit.
    static RecordingFileName fromParts(const QString& name);

    /// All fields were found in the expected form.
    bool isValid() const { return m_valid; }
    /// The channel field was found (it may be the only field).
    bool hasChannelField() const { return m_hasChannelField; }

    QString channelField() const { return m_channelField; }
    /// The channel field with every "0" removed.
    QString channelText() const;
    QString dateField() const { return m_dateField; }
    QString startField() const { return m_startField; }
    QString endField() const { return m_endField; }
    QString code() const { return m_code; }

    /// The date with the start or end time, local time; invalid for fields that are
    /// not numbers or not a valid date or time.
    QDateTime startTime() const;
    QDateTime endTime() const;
    /// The day and clock startTime() or endTime() is made of, without making it (a
    /// local date-time costs a time-zone lookup); false where that time is invalid.
    bool startParts(QDate* day, QTime* clock) const;
    bool endParts(QDate* day, QTime* clock) const;
    /// The local date-time of parts that startParts() or endParts() gave.
    static QDateTime localTime(const QDate& day, const QTime& clock);

    char resolutionCode() const { return codeChar(ResolutionChar); }
    int fps() const { return fileCharToInt(codeChar(FpsChar)); }
    int recordType() const { return digitValue(RecordTypeChar); }
    int eventFlags() const { return fileCharToInt(codeChar(EventFlagsChar)); }
    bool hasEvent(EventBit bit) const { return eventFlags() & (1 << bit); }
    bool ignitionOn() const { return codeChar(IgnitionChar) == '0'; }
    int inputs() const { return fileCharToInt(codeChar(InputsChar)); }
    int mobileyeFlags() const { return fileCharToInt(codeChar(MobileyeChar)) & MobileyeMask; }
    int videoSource() const { return digitValue(VideoSourceChar); }

    /// Base-62 digit: "0"-"9" 0-9, "A"-"Z" 10-35, any other character its code minus 61.
    static int fileCharToInt(char c);
    /// The k5 channel index: up to "9" its code minus 49, up to "Z" minus 56, up to
    /// "z" minus 62, beyond 0.
    static int charToChannel(char c);
    /// Inverse of charToChannel: 0-8 "1"-"9", 9-34 "A"-"Z", 35-60 "a"-"z", else "0".
    static char channelToChar(int channel);
    /// Two decimal digits at a position of a text, or -1: a group that is not a
    /// number must not pass for 00.
    static int twoDigits(const QString& text, int at);

private:
    char codeChar(int index) const;
    int digitValue(int index) const;
    bool partsOn(const QString& clock, QDate* day, QTime* time) const;

    bool m_valid = false;
    bool m_hasChannelField = false;
    QString m_channelField;
    QString m_dateField;
    QString m_startField;
    QString m_endField;
    QString m_code;
};
