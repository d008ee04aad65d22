/*
 * Turns fault switches into flags, name sets and delays, and answers whether a fault applies to a
 * given request or packet. add runs once per switch and its results accumulate; the queries only
 * read them. The number of colon-separated parts decides which kinds are considered.
 */
#include "SimFaults.h"

#include <QStringList>

// Accepts "silent" and the other bare flags, "drop:NAME", "close:NAME", "refuse-packet:N" and
// "delay:NAME:MS". A known kind with the wrong number of parts, such as "silent:x", or with an
// empty name falls through to the unknown-fault error. error is written on failure alone.
bool SimFaults::add(const QString& plan, QString* error)
{
    const QStringList parts = plan.split(QLatin1Char(':'));
    const QString kind = parts.value(0);
    if (parts.size() == 1) {
        bool* flag = nullptr;
        if (kind == QLatin1String("silent")) flag = &silent;
        else if (kind == QLatin1String("wrong-id")) flag = &wrongId;
        else if (kind == QLatin1String("auth-false")) flag = &authFalse;
        else if (kind == QLatin1String("byte-by-byte")) flag = &byteByByte;
        else if (kind == QLatin1String("coalesce")) flag = &coalesce;
        else if (kind == QLatin1String("oversize")) flag = &oversize;
        else if (kind == QLatin1String("malformed")) flag = &malformed;
        else if (kind == QLatin1String("unknown-name")) flag = &unknownName;
        if (flag) {
            *flag = true;
            return true;
        }
    } else if (parts.size() == 2 && !parts[1].isEmpty()) {
        if (kind == QLatin1String("drop")) {
            m_drops.insert(parts[1]);
            return true;
        }
        if (kind == QLatin1String("close")) {
            m_closes.insert(parts[1]);
            return true;
        }
        if (kind == QLatin1String("refuse-packet")) {
            bool ok = false;
            const int packet = parts[1].toInt(&ok);
            if (ok && packet >= 1) {
                m_refusedPackets.insert(packet);
                return true;
            }
            *error = QStringLiteral("fault \"%1\": the packet number counts from 1").arg(plan);
            return false;
        }
    } else if (parts.size() == 3 && kind == QLatin1String("delay") && !parts[1].isEmpty()) {
        bool ok = false;
        const int ms = parts[2].toInt(&ok);
        if (ok && ms >= 0 && ms <= 600000) {
            // A repeated delay for the same name replaces the earlier one.
            m_delays.insert(parts[1], ms);
            return true;
        }
        *error = QStringLiteral("fault \"%1\": the delay must be 0..600000 ms").arg(plan);
        return false;
    }
    *error = QStringLiteral("unknown fault \"%1\"").arg(plan);
    return false;
}

bool SimFaults::listed(const QSet<QString>& names, const QString& request)
{
    return names.contains(request) || names.contains(QStringLiteral("*"));
}

// A delay for the name itself wins over "*", even when it is 0: with "delay:*:200" and
// "delay:Hello:0" Hello is answered at once and other requests wait 200 ms.
int SimFaults::delayFor(const QString& request) const
{
    return m_delays.value(request, m_delays.value(QStringLiteral("*"), 0));
}

bool SimFaults::drops(const QString& request) const
{
    return listed(m_drops, request);
}

bool SimFaults::closesOn(const QString& request) const
{
    return listed(m_closes, request);
}

// Exact numbers only; there is no "*" for packets.
bool SimFaults::refusesPacket(int packet) const
{
    return m_refusedPackets.contains(packet);
}
