/*
 * Holds one table of recorder configuration keys with their defaults, and answers from it what the
 * default of a key is, whether a value equals it and what a full set of defaults looks like. The
 * table is built on first use and not changed afterwards. The hash for lookups and the settings
 * map are both derived from it, so a key added to the table reaches them all. The type of a
 * default counts as much as its value, since the comparison goes by type.
 */
#include "RecorderConfigKeys.h"

#include <QHash>

#include <cmath>

namespace {

QVector<RecorderConfigKey> buildKeys()
{
    QVector<RecorderConfigKey> keys;
    // The literal passed in sets the stored type: 60 becomes an int, 112.65f a float and true a
    // bool. QarnConfigFormat chooses the written form by that type, so turning 60 into 60.0f would
    // change the text from "60" to "60.00".
    auto add = [&keys](const QString& key, const QVariant& value) { keys.append({key, value}); };
    // Shared by the three cloud server entries below, so that their Host defaults stay the same.
    const QString host = RecorderConfigKeys::cloudHost();

    // General page with its ID and System sections.
    add(QStringLiteral("General.IgnitionShutdownDelay"), 60);
    // Entries are grouped by page and not by key prefix, which is why a Servers key stands here
    // and System.SpeedUnit among the events.
    add(QStringLiteral("Servers.Tev.ShutdownDelay"), 0);
    add(QStringLiteral("General.TimeZone"), QStringLiteral("US/Eastern"));
    add(QStringLiteral("IdInfo.DvrName"), QString());
    add(QStringLiteral("IdInfo.DriverName"), QString());
    add(QStringLiteral("IdInfo.DriverId"), QString());
    add(QStringLiteral("System.BacklightHigh"), 800);
    add(QStringLiteral("System.BacklightLow"), 100);
    add(QStringLiteral("System.DisplaySpeed"), true);
    add(QStringLiteral("Overlay.ShowSpeed"), false);

    // Channel page.
    for (int n = 0; n < 4; ++n) {
        const QString channel = QStringLiteral("Channels.%1").arg(n);
        // Channels 0 and 1 start enabled. For n = 1 this gives Enabled true, Record 1 and Audio 3;
        // for n = 2 it gives false, 0 and 3. Record follows Enabled, while Audio differs only for
        // channel 0.
        const bool enabled = n < 2;
        add(channel + QStringLiteral(".Enabled"), enabled);
        add(channel + QStringLiteral(".Record"), enabled ? 1 : 0);
        add(channel + QStringLiteral(".MainFPS"), 7);
        add(channel + QStringLiteral(".MainQuality"), 0);
        add(channel + QStringLiteral(".ParkingFPS"), 1);
        add(channel + QStringLiteral(".ParkingQuality"), 0);
        add(channel + QStringLiteral(".Audio"), n == 0 ? 0 : 3);
    }

    // Event page.
    add(QStringLiteral("Event.PanicButton.Enabled"), true);
    // Sensors 8 and 4 are listed by hand because their sets of keys differ from those of sensors 0
    // to 3: neither has a Name or ShortName, and 8 has no Enabled key either.
    add(QStringLiteral("Event.Sensor.8.TriggerOutput"), -1);
    add(QStringLiteral("Event.Sensor.8.SendToCloud"), false);
    add(QStringLiteral("Event.Sensor.4.Enabled"), false);
    add(QStringLiteral("Event.Sensor.4.TriggerOutput"), -1);
    add(QStringLiteral("Event.Sensor.4.SendToCloud"), false);
    add(QStringLiteral("Event.HighSpeed.Enabled"), false);
    add(QStringLiteral("Event.HighSpeed.Threshold"), 112.65f);
    add(QStringLiteral("System.SpeedUnit"), 1);
    add(QStringLiteral("Event.HighSpeed.TriggerOutput"), -1);
    add(QStringLiteral("Event.HighSpeed.SendToCloud"), false);
    for (int n = 0; n < 4; ++n) {
        const QString sensor = QStringLiteral("Event.Sensor.%1").arg(n);
        add(sensor + QStringLiteral(".Enabled"), false);
        // Keys count from 0 but the names from 1: Event.Sensor.0 is called "Sensor #1" and "S1".
        add(sensor + QStringLiteral(".Name"), QStringLiteral("Sensor #%1").arg(n + 1));
        add(sensor + QStringLiteral(".ShortName"), QStringLiteral("S%1").arg(n + 1));
        add(sensor + QStringLiteral(".TriggerOutput"), -1);
        add(sensor + QStringLiteral(".SendToCloud"), false);
    }
    add(QStringLiteral("Event.BuzzerEnabled"), true);
    add(QStringLiteral("Event.Accelerometer.Enabled"), true);
    // The four arrays run in parallel, one position per axis, and must keep the same length and
    // order. For a = 2 the Z axis gets the thresholds 2.0, 1.2 and 2.6.
    const char* const axes[] = {"X", "Y", "Z"};
    const float basic[] = {0.8f, 0.8f, 2.0f};
    const float parking[] = {0.2f, 0.2f, 1.2f};
    const float fatal[] = {1.0f, 1.0f, 2.6f};
    for (int a = 0; a < 3; ++a) {
        const QString axis = QString::fromLatin1(axes[a]);
        add(QStringLiteral("Event.Accelerometer.Enable.") + axis, true);
        add(QStringLiteral("Event.Accelerometer.Threshold.") + axis, basic[a]);
        add(QStringLiteral("Event.Accelerometer.ParkingThreshold.") + axis, parking[a]);
        add(QStringLiteral("Event.Accelerometer.FatalThreshold.") + axis, fatal[a]);
    }
    // Outputs and cloud flags exist once for all axes, in a normal and a Fatal form, so they stay
    // outside the loop.
    add(QStringLiteral("Event.Accelerometer.TriggerOutput"), -1);
    add(QStringLiteral("Event.Accelerometer.FatalTriggerOutput"), -1);
    add(QStringLiteral("Event.Accelerometer.SendToCloud"), false);
    add(QStringLiteral("Event.Accelerometer.FatalSendToCloud"), false);
    add(QStringLiteral("Recording.LockEventFiles"), false);
    add(QStringLiteral("Peripherals.Mobileye.Enabled"), false);
    add(QStringLiteral("Event.Adas.LaneDeparture.Enabled"), false);
    add(QStringLiteral("Event.Adas.LaneDeparture.SendToCloud"), false);
    add(QStringLiteral("Event.Adas.ForwardCollision.Enabled"), false);
    add(QStringLiteral("Event.Adas.ForwardCollision.SendToCloud"), false);
    add(QStringLiteral("Event.Adas.Pedestrian.Enabled"), false);
    add(QStringLiteral("Event.Adas.Pedestrian.SendToCloud"), false);
    add(QStringLiteral("Event.Adas.SpeedThreshold"), 0);

    // Network page.
    add(QStringLiteral("Servers.Tev.Enabled"), false);
    add(QStringLiteral("Servers.Tev.Host"), QString());
    add(QStringLiteral("Servers.Tev.Port"), 5601);
    add(QStringLiteral("Servers.Tev.DisableRecording"), false);
    add(QStringLiteral("Servers.Tev.EnableAutoUpgrade"), false);
    add(QStringLiteral("Servers.KestrowLive.Enabled"), true);
    add(QStringLiteral("Servers.KestrowLive.Host"), host);
    add(QStringLiteral("Servers.KestrowLive.Port"), 5600);
    add(QStringLiteral("Servers.KestrowLive.AssetId"), 0);
    add(QStringLiteral("Servers.KestrowLive.ReportInterval"), 5);
    add(QStringLiteral("Servers.KestrowLive.AlarmReportInterval"), 5);
    add(QStringLiteral("Servers.CloudTev.Enabled"), true);
    add(QStringLiteral("Servers.CloudTev.Host"), host);
    add(QStringLiteral("Servers.CloudTev.Port"), 5601);
    add(QStringLiteral("Servers.CloudTev.FleetToken"), 0);
    add(QStringLiteral("Servers.CloudTev.SendLocalEvents"), true);
    add(QStringLiteral("Servers.LiveVideo.Enabled"), true);
    add(QStringLiteral("Servers.LiveVideo.Host"), host);
    add(QStringLiteral("Servers.LiveVideo.Port"), 5604);
    // Written only: all four follow "Live Video Enabled".
    for (int n = 0; n < 4; ++n)
        add(QStringLiteral("Channels.%1.Substream").arg(n), true);
    add(QStringLiteral("Network.Wifi.Enabled"), false);
    // Only entry 0 of the Wi-Fi list has defaults; for the keys of a further entry pageDefault()
    // finds nothing.
    add(QStringLiteral("Network.Wifi.Configs.0.SSID"), QStringLiteral("QARN4"));
    add(QStringLiteral("Network.Wifi.Configs.0.AuthMode"), 5);
    add(QStringLiteral("Network.Wifi.Configs.0.Password"), QString());
    add(QStringLiteral("Network.Wifi.Configs.0.IpAddrType"), 2);
    add(QStringLiteral("Network.Wifi.Configs.0.IpAddress"), QStringLiteral("0.0.0.0"));
    add(QStringLiteral("Network.Wifi.Configs.0.Netmask"), QStringLiteral("0.0.0.0"));
    add(QStringLiteral("Network.Wifi.Configs.0.Gateway"), QStringLiteral("0.0.0.0"));
    add(QStringLiteral("Network.Mobile.Enabled"), true);
    add(QStringLiteral("Network.Mobile.Apn"), QString());
    add(QStringLiteral("Network.Lan.IpAddrType"), 2);
    add(QStringLiteral("Network.Lan.IpAddress"), QStringLiteral("0.0.0.0"));
    add(QStringLiteral("Network.Lan.Netmask"), QStringLiteral("0.0.0.0"));
    add(QStringLiteral("Network.Lan.Gateway"), QStringLiteral("0.0.0.0"));
    add(QStringLiteral("Network.Lan.DnsAddress"), QStringLiteral("8.8.8.8"));
    return keys;
}

// Bool is left out on purpose: QVariant would convert true to 1, and a flag could then pass for a
// number.
bool isNumber(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

} // namespace

QString RecorderConfigKeys::cloudHost()
{
    return QStringLiteral("live.kestrow.com");
}

const QVector<RecorderConfigKey>& RecorderConfigKeys::all()
{
    // Built on the first call, which C++ makes thread-safe for a static local. The returned
    // reference stays valid until the program ends.
    static const QVector<RecorderConfigKey> keys = buildKeys();
    return keys;
}

QVariant RecorderConfigKeys::pageDefault(const QString& key)
{
    // Indexed once, so that a lookup need not walk the table. If a key were listed twice, the
    // later default would win here and in factorySettings(), while all() would hold both.
    static const QHash<QString, QVariant> defaults = [] {
        QHash<QString, QVariant> byKey;
        for (const RecorderConfigKey& entry : all())
            byKey.insert(entry.key, entry.pageDefault);
        return byKey;
    }();
    // An unknown key yields an invalid QVariant, which isPageDefault() relies on to answer false.
    return defaults.value(key);
}

bool RecorderConfigKeys::isPageDefault(const QString& key, const QVariant& value)
{
    const QVariant expected = pageDefault(key);
    if (!expected.isValid() || !value.isValid())
        return false;
    // Decided before the numbers, so that a bool matches only a bool: the default 1 of
    // Channels.0.Record is not equal to true.
    if (expected.userType() == QMetaType::Bool || value.userType() == QMetaType::Bool)
        return expected.userType() == value.userType() && expected.toBool() == value.toBool();
    // An int may match a float here. The tolerance absorbs float rounding and the two decimals of
    // the file: for a default of 0.8, 0.805 still matches and 0.82 does not. Whole numbers one
    // apart stay distinct.
    if (isNumber(expected) && isNumber(value))
        return std::fabs(expected.toDouble() - value.toDouble()) <= 0.01;
    if (expected.userType() == QMetaType::QString && value.userType() == QMetaType::QString)
        return expected.toString() == value.toString();
    // Mixed types end here, and so does an UnparsedValue: US/Eastern read from a file without
    // quotes does not match the default string of the same text.
    return false;
}

QSettings::SettingsMap RecorderConfigKeys::factorySettings()
{
    // A new map on each call, which the caller may change without touching the table. It sorts by
    // key, so the page order of the table is lost.
    QSettings::SettingsMap map;
    for (const RecorderConfigKey& entry : all())
        map.insert(entry.key, entry.pageDefault);
    return map;
}
