/*
 * Turns the kernel's mount and swap tables into lists that can be searched by device. Reading and
 * parsing are separate: the read functions return raw text, and an unreadable file gives empty
 * text and so an empty list. Escapes are decoded only after a line has been split into fields,
 * because a decoded space would otherwise cut a name in two.
 */
#include "MountTable.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace {

QString readProcFile(const QString& path)
{
    QFile file(path);
    // Files of /proc have no size; read until the end.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

namespace MountTable {

QString decodeEscapes(const QString& field)
{
    QByteArray in = field.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (int i = 0; i < in.size(); ++i) {
        if (in[i] == '\\' && i + 3 < in.size()) {
            const QByteArray digits = in.mid(i + 1, 3);
            bool ok = false;
            const int value = digits.toInt(&ok, 8);
            // "\040" is 4 * 8 = 32, a space. A value such as "\777" (511) does not fit a byte, so
            // its backslash is copied as it stands.
            if (ok && digits.size() == 3 && value < 256) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(in[i]);
    }
    return QString::fromUtf8(out);
}

QList<MountEntry> parse(const QString& mountInfo)
{
    QList<MountEntry> mounts;
    const QStringList lines = mountInfo.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The number of optional fields varies, so type and source are found from the "-". With
        // none of them it has index 6, the type 7 and the source 8.
        const int separator = fields.indexOf(QStringLiteral("-"));
        // id, parent, major:minor, root, mount point, options, [optional...], -, type, source
        if (fields.size() < 10 || separator < 6 || separator + 2 >= fields.size())
            continue;
        MountEntry entry;
        entry.deviceNumber = fields.at(2);
        entry.mountPoint = decodeEscapes(fields.at(4));
        entry.fileSystem = decodeEscapes(fields.at(separator + 1));
        entry.source = decodeEscapes(fields.at(separator + 2));
        mounts.append(entry);
    }
    return mounts;
}

QString readMountInfo()
{
    return readProcFile(QStringLiteral("/proc/self/mountinfo"));
}

QString mountPointOf(const QList<MountEntry>& mounts, const QString& deviceNumber)
{
    QString found;
    for (const MountEntry& entry : mounts) {
        // The loop runs on after a match, so that a later mount of the device replaces an earlier
        // one.
        if (entry.deviceNumber == deviceNumber)
            found = entry.mountPoint;
    }
    return found;
}

QStringList parseSwaps(const QString& swaps)
{
    QStringList names;
    const QStringList lines = swaps.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines.at(i).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (!fields.isEmpty())
            names.append(decodeEscapes(fields.first()));
    }
    return names;
}

QString readSwaps()
{
    return readProcFile(QStringLiteral("/proc/swaps"));
}

} // namespace MountTable
