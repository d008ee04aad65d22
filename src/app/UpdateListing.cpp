/*
 * Pure text functions that build an installer's file name and find one in a listing. Building and
 * searching use the same "-Setup-" marker and platform suffix, so a version cut out by findVersion
 * leads back to the same name through installerFileName. isWellFormedVersion stands between the
 * raw listing and the caller.
 */
#include "UpdateListing.h"

#include <QStringList>

namespace UpdateListing {

namespace {
// Nine digits at most keep every part inside a 32-bit int (999999999 is below 2147483647), so
// getRevision can convert the last one without overflow.
constexpr int maximumDigits = 9;
constexpr int versionParts = 4;
} // namespace

QString installerSuffix()
{
#ifdef Q_OS_WIN
    return QStringLiteral(".exe");
#else
    return QStringLiteral(".run");
#endif
}

QString installerFileName(const QString& productName, const QString& version)
{
    return productName + QStringLiteral("-Setup-") + version + installerSuffix();
}

bool isWellFormedVersion(const QString& version)
{
    // Refuses text over 40 characters before it is split; the longest valid version has 4 * 9
    // digits and 3 dots, 39 characters.
    if (version.size() > versionParts * (maximumDigits + 1))
        return false;
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() != versionParts)
        return false;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > maximumDigits)
            return false;
        // Not QChar::isDigit: that also takes the digits of other scripts.
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
    }
    return true;
}

int getRevision(const QString& version)
{
    const int dot = version.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return 0;
    bool ok = false;
    const int revision = version.mid(dot + 1).toInt(&ok, 10);
    return ok ? revision : 0;
}

QString findVersion(const QString& listing, const QString& productName)
{
    const QString prefix = productName + QStringLiteral("-Setup-");
    const int start = listing.indexOf(prefix);
    if (start < 0)
        return QString();
    const int versionStart = start + prefix.size();
    const int end = listing.indexOf(installerSuffix(), versionStart);
    if (end < 0)
        return QString();
    const QString version = listing.mid(versionStart, end - versionStart);
    return isWellFormedVersion(version) ? version : QString();
}

} // namespace UpdateListing
