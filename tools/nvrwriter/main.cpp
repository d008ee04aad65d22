// nvrgen: writes one ".nvr" recording made from ffmpeg/libopus media, for tests,
// benchmarks and trying the program without a recorder.

#include "NvrWriter.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

namespace {

// One stream serves the whole program. It is created at the first call, and its text stays in the
// stream's buffer until a flush or until static objects are destroyed at exit.
QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

// Base 0 lets the prefix choose the number base: "25" is 25, "0x19" is also 25, and a leading zero
// means octal, so "010" is 8. A failed conversion still overwrites *value with 0, so callers must
// test the result before using the number.
bool parseInt(const QString& text, qint64* value)
{
    bool ok = false;
    *value = text.toLongLong(&ok, 0);
    return ok;
}

// Case and surrounding blanks are ignored, so " AAC" is accepted. An unknown or empty name returns
// false and leaves *codec as it was.
bool parseAudio(const QString& text, NvrRecordingPlan::AudioCodec* codec)
{
    const QString name = text.trimmed().toLower();
    if (name == QLatin1String("none"))
        *codec = NvrRecordingPlan::AudioCodec::None;
    else if (name == QLatin1String("mulaw"))
        *codec = NvrRecordingPlan::AudioCodec::MuLaw;
    else if (name == QLatin1String("aac"))
        *codec = NvrRecordingPlan::AudioCodec::Aac;
    else if (name == QLatin1String("opus"))
        *codec = NvrRecordingPlan::AudioCodec::Opus;
    else
        return false;
    return true;
}

// Splits one --damage argument at its colons. "huge-data-size:3:500" gives record 3 and value 500;
// "huge-data-size:3" leaves value at the default the struct came with; "truncate-file:4096" gives
// value 4096 and no record. On false the struct may already be partly filled, so the caller has to
// drop it.
bool parseDamage(const QString& text, NvrRecordingPlan::Damage* damage)
{
    using D = NvrRecordingPlan::Damage;
    // These keys are the words users type and are repeated in the help text of --damage, so a new
    // kind has to be added in both places. Matching is case-sensitive.
    static const QHash<QString, D::Kind> kinds{
        {QStringLiteral("huge-data-size"), D::HugeDataSize},
        {QStringLiteral("negative-data-size"), D::NegativeDataSize},
        {QStringLiteral("huge-metadata-size"), D::HugeMetadataSize},
        {QStringLiteral("bad-metadata-document"), D::BadMetadataDocument},
        {QStringLiteral("truncated-record"), D::TruncatedRecord},
        {QStringLiteral("bad-id"), D::BadId},
        {QStringLiteral("garbage-before"), D::GarbageBefore},
        {QStringLiteral("audio-length"), D::AudioLength},
        {QStringLiteral("truncate-file"), D::TruncateFile},
    };
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.isEmpty() || !kinds.contains(parts[0]))
        return false;
    damage->kind = kinds.value(parts[0]);
    qint64 number = 0;
    // Cutting the file concerns no single record, so this kind takes exactly one number, and that
    // number goes into value instead of record.
    if (damage->kind == D::TruncateFile) {
        if (parts.size() != 2 || !parseInt(parts[1], &number))
            return false;
        damage->value = number;
        return true;
    }
    // The record number is required and the value after it is optional. More than three parts are
    // refused rather than ignored.
    if (parts.size() < 2 || parts.size() > 3 || !parseInt(parts[1], &number))
        return false;
    damage->record = int(number);
    if (parts.size() == 3) {
        if (!parseInt(parts[2], &number))
            return false;
        damage->value = number;
    }
    return true;
}

// The switch has no default, so compilers that check enum switches can point out a newly added
// kind. Garbage leaves the switch and shares the final return with any value outside the enum.
const char* kindName(NvrWrittenRecord::Kind kind)
{
    switch (kind) {
    case NvrWrittenRecord::Video:
        return "video";
    case NvrWrittenRecord::Audio:
        return "audio";
    case NvrWrittenRecord::Garbage:
        break;
    }
    return "garbage";
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nvrgen"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Writes one .nvr recording: header, H.264 video from ffmpeg on 1-4 channels, "
        "optional audio and metadata, optionally damaged. Prints the path written."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("output"),
                                 QStringLiteral("Folder (the file gets its 54-character name) or file path."));
    // An option with a value name takes an argument; one without is a plain switch. Where a fourth
    // text is given it is the default that value() returns, so the code below can parse those
    // options without asking isSet. Options with no default are guarded by isSet, which leaves the
    // plan's own initial value in place when they are absent.
    const QList<QCommandLineOption> options{
        {{QStringLiteral("c"), QStringLiteral("channels")}, QStringLiteral("Video channels 0..n-1 (1-4)."), QStringLiteral("n"), QStringLiteral("1")},
        {QStringLiteral("size"), QStringLiteral("Picture size."), QStringLiteral("WxH"), QStringLiteral("640x360")},
        {QStringLiteral("fps"), QStringLiteral("Frames per second."), QStringLiteral("n"), QStringLiteral("25")},
        {QStringLiteral("gop"), QStringLiteral("Frames per GOP (default: fps)."), QStringLiteral("n"), QStringLiteral("0")},
        {QStringLiteral("duration"), QStringLiteral("Seconds of video."), QStringLiteral("s"), QStringLiteral("2")},
        {QStringLiteral("luma"), QStringLiteral("Flat pictures whose luma is 16 + (n*8 mod 224) for frame n.")},
        {QStringLiteral("source-frames"), QStringLiteral("Encode only n frames and repeat them."), QStringLiteral("n"), QStringLiteral("0")},
        {QStringLiteral("audio"), QStringLiteral("Audio per channel: none, mulaw, aac or opus, comma-separated; the last repeats."), QStringLiteral("list"), QStringLiteral("none")},
        {QStringLiteral("audio-digit"), QStringLiteral("Codec digit of the audio ids (0-9)."), QStringLiteral("d")},
        {QStringLiteral("start"), QStringLiteral("Local start time, yyyy-MM-ddThh:mm:ss."), QStringLiteral("time")},
        {QStringLiteral("start-pts"), QStringLiteral("Time stamp of the first frame in microseconds."), QStringLiteral("us"), QStringLiteral("1000000")},
        {QStringLiteral("no-metadata"), QStringLiteral("No metadata document on the video records.")},
        {QStringLiteral("unit"), QStringLiteral("Unit id."), QStringLiteral("n")},
        {QStringLiteral("serial"), QStringLiteral("Serial number."), QStringLiteral("text")},
        {QStringLiteral("company"), QStringLiteral("Company name."), QStringLiteral("text")},
        {QStringLiteral("vehicle"), QStringLiteral("Vehicle number."), QStringLiteral("text")},
        {QStringLiteral("driver"), QStringLiteral("Driver name."), QStringLiteral("text")},
        {QStringLiteral("driver-id"), QStringLiteral("Driver id number."), QStringLiteral("text")},
        {QStringLiteral("app-version"), QStringLiteral("Recorder application version."), QStringLiteral("text")},
        {QStringLiteral("no-mobileye"), QStringLiteral("meye.enabled false.")},
        {QStringLiteral("sensor"), QStringLiteral("Sensor name:shortName:alarm(0/1); repeatable, replaces the defaults."), QStringLiteral("fields")},
        {QStringLiteral("alarm"), QStringLiteral("Alarm type:startSeconds:endSeconds:value (seconds from the start); repeatable."), QStringLiteral("fields")},
        {QStringLiteral("version-field"), QStringLiteral("Format version at offset 8."), QStringLiteral("n"), QStringLiteral("20110401")},
        {QStringLiteral("signature"), QStringLiteral("The 4 signature bytes."), QStringLiteral("text"), QStringLiteral("OLMS")},
        {QStringLiteral("resolution"), QStringLiteral("Name code k1 (H, 0-3)."), QStringLiteral("c")},
        {QStringLiteral("record-type"), QStringLiteral("Name code k3 (6 critical, 7 pre/post)."), QStringLiteral("n")},
        {QStringLiteral("event-flags"), QStringLiteral("Name code k6 bits."), QStringLiteral("n")},
        {QStringLiteral("inputs"), QStringLiteral("Name code k8 bits."), QStringLiteral("n")},
        {QStringLiteral("mobileye-flags"), QStringLiteral("Name code k9 bits."), QStringLiteral("n")},
        {QStringLiteral("ignition-off"), QStringLiteral("Name code k7 '1'.")},
        {QStringLiteral("video-source"), QStringLiteral("Name code k11."), QStringLiteral("n")},
        {QStringLiteral("damage"), QStringLiteral("kind:record[:value] or truncate-file:value; kinds: huge-data-size, negative-data-size, huge-metadata-size, bad-metadata-document, truncated-record, bad-id, garbage-before, audio-length, truncate-file. Repeatable."), QStringLiteral("fields")},
        {QStringLiteral("pad-to"), QStringLiteral("Pad the file with zeros up to this size."), QStringLiteral("bytes")},
        {QStringLiteral("list"), QStringLiteral("Print the records written (kind, channel, digit, index, pts, offset, size).")},
    };
    parser.addOptions(options);
    // Handles --help and unknown options itself by printing a message and ending the process, so
    // the code below sees only a command line that parsed.
    parser.process(app);

    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        err() << "nvrgen: give one output folder or file\n";
        return 2;
    }

    // Prints the message and yields exit status 2, so that each check can end main with a single
    // return statement. The flush puts the message out before main returns.
    auto fail = [](const QString& message) {
        err() << "nvrgen: " << message << "\n";
        err().flush();
        return 2;
    };

    NvrRecordingPlan plan;
    // Scratch variable for several options below; each parse overwrites it, so a result has to be
    // copied out before the next one.
    qint64 number = 0;
    if (!parseInt(parser.value(QStringLiteral("channels")), &number) || number < 1 || number > 4)
        return fail(QStringLiteral("channels must be 1 to 4"));
    const int channels = int(number);
    // "640x360" splits into "640" and "360". The separator is a lower-case x, so "640X360" stays
    // in one piece and is refused. The part count is tested first because the parses after it
    // index into the list.
    const QStringList size = parser.value(QStringLiteral("size")).split(QLatin1Char('x'));
    qint64 width = 0, height = 0, fps = 0, gop = 0, sourceFrames = 0;
    if (size.size() != 2 || !parseInt(size[0], &width) || !parseInt(size[1], &height) || width < 16
        || height < 16 || width % 2 || height % 2)
        return fail(QStringLiteral("bad size"));
    if (!parseInt(parser.value(QStringLiteral("fps")), &fps) || fps < 1 || fps > 61)
        return fail(QStringLiteral("fps must be 1 to 61"));
    // Zero is let through as the "not given" value, which the help text describes as one GOP per
    // fps frames. Only negative or unreadable numbers are refused.
    if (!parseInt(parser.value(QStringLiteral("gop")), &gop) || gop < 0)
        return fail(QStringLiteral("bad gop"));
    if (!parseInt(parser.value(QStringLiteral("source-frames")), &sourceFrames) || sourceFrames < 0)
        return fail(QStringLiteral("bad source-frames"));
    bool ok = false;
    plan.duration = parser.value(QStringLiteral("duration")).toDouble(&ok);
    if (!ok || plan.duration <= 0)
        return fail(QStringLiteral("bad duration"));
    QList<NvrRecordingPlan::AudioCodec> audio;
    // split keeps empty entries and returns at least one part, so the list holds at least one
    // codec after this loop. The channel loop below relies on that when it indexes the last entry.
    // An empty entry, as in "aac,,opus", fails in parseAudio.
    for (const QString& name : parser.value(QStringLiteral("audio")).split(QLatin1Char(','))) {
        NvrRecordingPlan::AudioCodec codec;
        if (!parseAudio(name, &codec))
            return fail(QStringLiteral("unknown audio codec %1").arg(name));
        audio.append(codec);
    }
    // The value 0 means that no digit was asked for. It differs from the character '0', which
    // --audio-digit 0 produces.
    char audioDigit = 0;
    if (parser.isSet(QStringLiteral("audio-digit"))) {
        const QString digit = parser.value(QStringLiteral("audio-digit"));
        if (digit.size() != 1 || !digit[0].isDigit())
            return fail(QStringLiteral("audio-digit must be one digit"));
        audioDigit = digit[0].toLatin1();
    }
    // The channels share every setting except their number and their audio codec, which is picked
    // by position.
    for (int i = 0; i < channels; ++i) {
        NvrRecordingPlan::Channel channel;
        channel.channel = i;
        channel.size = QSize(int(width), int(height));
        channel.fps = int(fps);
        channel.gop = int(gop);
        channel.lumaCoded = parser.isSet(QStringLiteral("luma"));
        channel.sourceFrames = int(sourceFrames);
        // Channels beyond the end of the list take its last codec: with "mulaw,aac" and four
        // channels, channel 0 gets mulaw and channels 1 to 3 get aac.
        channel.audio = audio[std::min(i, audio.size() - 1)];
        channel.audioDigit = audioDigit;
        plan.channels.append(channel);
    }
    // Without --start the plan's time is left untouched here. A time typed without a zone offset
    // is taken as local time.
    if (parser.isSet(QStringLiteral("start"))) {
        plan.startTime = QDateTime::fromString(parser.value(QStringLiteral("start")), Qt::ISODate);
        if (!plan.startTime.isValid())
            return fail(QStringLiteral("bad start time"));
    }
    if (!parseInt(parser.value(QStringLiteral("start-pts")), &plan.startPts))
        return fail(QStringLiteral("bad start-pts"));
    plan.metadata = !parser.isSet(QStringLiteral("no-metadata"));

    // A reference into the plan, so the assignments below change the plan itself.
    NvrRecordingPlan::Header& header = plan.header;
    if (parser.isSet(QStringLiteral("unit"))) {
        if (!parseInt(parser.value(QStringLiteral("unit")), &number))
            return fail(QStringLiteral("bad unit"));
        header.unitId = int(number);
    }
    // Copies an option's text only when it was given, which keeps the header's default otherwise.
    // An option given with an empty text does replace the default.
    auto text = [&parser](const char* option, QString* target) {
        if (parser.isSet(QLatin1String(option)))
            *target = parser.value(QLatin1String(option));
    };
    text("serial", &header.serialNumber);
    text("company", &header.companyName);
    text("vehicle", &header.vehicleNumber);
    text("driver", &header.driverName);
    text("driver-id", &header.driverIdNumber);
    text("app-version", &header.appVersion);
    header.mobileye = !parser.isSet(QStringLiteral("no-mobileye"));
    // The first use of --sensor drops the whole default list, so the header then holds just the
    // sensors named on the command line, in the order given.
    if (parser.isSet(QStringLiteral("sensor"))) {
        header.sensors.clear();
        for (const QString& item : parser.values(QStringLiteral("sensor"))) {
            const QStringList parts = item.split(QLatin1Char(':'));
            // Three fields are required, so a name cannot contain a colon. The alarm field counts
            // as set for the exact text "1" and as clear for anything else.
            if (parts.size() != 3)
                return fail(QStringLiteral("bad sensor %1").arg(item));
            header.sensors.append({parts[0], parts[1], parts[2] == QLatin1String("1")});
        }
    }
    // Alarm times are given relative to the start of the recording, so a start is needed even when
    // --start is absent; a fixed local time stands in then. It is used here for the alarms and is
    // not stored in plan.startTime.
    const QDateTime start = plan.startTime.isValid()
        ? plan.startTime
        : QDateTime(QDate(2019, 3, 5), QTime(8, 15, 0), Qt::LocalTime);
    for (const QString& item : parser.values(QStringLiteral("alarm"))) {
        const QStringList parts = item.split(QLatin1Char(':'));
        qint64 type = 0, from = 0, to = 0, value = 0;
        // All four fields must be integers. With a start at 08:15:00, "2:10:20:90" makes an alarm
        // of type 2 from 08:15:10 to 08:15:20 with value 90. A negative number of seconds lies
        // before the start.
        if (parts.size() != 4 || !parseInt(parts[0], &type) || !parseInt(parts[1], &from)
            || !parseInt(parts[2], &to) || !parseInt(parts[3], &value))
            return fail(QStringLiteral("bad alarm %1").arg(item));
        header.alarms.append({int(type), start.addSecs(from), start.addSecs(to), QVariant(int(value))});
    }
    // The option has a default, so this parse runs on every start. Hexadecimal input works too,
    // since parseInt honours the 0x prefix.
    if (!parseInt(parser.value(QStringLiteral("version-field")), &number))
        return fail(QStringLiteral("bad version-field"));
    header.version = quint32(number);
    header.signature = parser.value(QStringLiteral("signature")).toLatin1();

    NvrFileName& name = plan.name;
    if (parser.isSet(QStringLiteral("resolution"))) {
        const QString code = parser.value(QStringLiteral("resolution"));
        if (code.size() != 1)
            return fail(QStringLiteral("resolution is one character"));
        name.resolution = code[0].toLatin1();
    }
    // Returns true when the option is absent, leaving *target alone, and also when a value inside
    // low..high was stored. False means unreadable or out of range, again with *target unchanged.
    auto code = [&](const char* option, int* target, int low, int high) {
        if (!parser.isSet(QLatin1String(option)))
            return true;
        qint64 value = 0;
        if (!parseInt(parser.value(QLatin1String(option)), &value) || value < low || value > high)
            return false;
        *target = int(value);
        return true;
    };
    // The chain stops at the first bad option, and one message covers all five. The bounds are
    // inclusive; 0 to 15 for the mobileye flags is the range of four bits.
    if (!code("record-type", &name.recordType, 0, 9) || !code("event-flags", &name.eventFlags, 0, 61)
        || !code("inputs", &name.inputs, 0, 61) || !code("mobileye-flags", &name.mobileyeFlags, 0, 15)
        || !code("video-source", &name.videoSource, 0, 9))
        return fail(QStringLiteral("bad name code value"));
    // The switch is phrased negatively, so a command line without it means ignition on.
    name.ignitionOn = !parser.isSet(QStringLiteral("ignition-off"));

    // values() returns each use of --damage in the order typed, and the plan keeps that order.
    for (const QString& item : parser.values(QStringLiteral("damage"))) {
        NvrRecordingPlan::Damage damage;
        if (!parseDamage(item, &damage))
            return fail(QStringLiteral("bad damage %1").arg(item));
        plan.damages.append(damage);
    }
    // pad-to has no default, so its value would be an empty text and fail to parse when absent.
    // The isSet test has to come first.
    if (parser.isSet(QStringLiteral("pad-to")) && !parseInt(parser.value(QStringLiteral("pad-to")), &plan.padToSize))
        return fail(QStringLiteral("bad pad-to"));

    // The plan must be complete at this point; no option is read into it afterwards.
    NvrWriter writer(plan);
    const QString output = positional.first();
    QString path;
    // An existing folder lets the writer choose the file name and report the path. Anything else,
    // including a folder that does not exist yet, is taken as the path of the file itself. In both
    // branches an empty path marks failure, and the test below depends on that.
    if (QFileInfo(output).isDir()) {
        path = writer.writeInto(output);
    } else if (writer.writeTo(output)) {
        path = output;
    }
    if (path.isEmpty())
        return fail(writer.error());

    QTextStream out(stdout);
    // The records go out before the path, so the path is the last line on stdout with or without
    // --list.
    if (parser.isSet(QStringLiteral("list"))) {
        for (const NvrWrittenRecord& r : writer.records()) {
            // One line per record with fields separated by blanks; the word "damaged" follows as
            // an extra field only on records a damage entry touched.
            out << kindName(r.kind) << ' ' << r.channel << ' ' << r.digit << ' ' << r.frameIndex << ' '
                << r.pts << ' ' << r.offset << ' ' << r.size << (r.damaged ? " damaged" : "") << '\n';
        }
    }
    out << path << '\n';
    return 0;
}
