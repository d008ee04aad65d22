#pragma once

#include <QHash>
#include <QSet>
#include <QString>

/// The fault switches of the command line. Names are request names; "*" stands for every request.
class SimFaults
{
public:
    /// Takes one --fault switch; false with a reason when it is not one.
    bool add(const QString& plan, QString* error);

    int delayFor(const QString& request) const;   ///< ms, 0 for none
    bool drops(const QString& request) const;
    bool closesOn(const QString& request) const;
    /// Whether the packet-th ImportPacket of a connection (from 1) is answered with
    /// success false; the upload stays open.
    bool refusesPacket(int packet) const;

    bool silent = false;
    bool wrongId = false;
    bool authFalse = false;
    bool byteByByte = false;
    bool coalesce = false;
    bool oversize = false;
    bool malformed = false;
    bool unknownName = false;

private:
    static bool listed(const QSet<QString>& names, const QString& request);

    QHash<QString, int> m_delays;
    QSet<QString> m_drops;
    QSet<QString> m_closes;
    QSet<int> m_refusedPackets;
};
