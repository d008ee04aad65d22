#pragma once

#include <QString>

/// Reading the update server's folder listing: the first installer name of this
/// product and the version it carries.
namespace UpdateListing {

/// The ending of this platform's installers: ".exe" on Windows, elsewhere a
/// self-extracting shell script, ".run".
QString installerSuffix();

/// productName + "-Setup-" + version + installerSuffix().
QString installerFileName(const QString& productName, const QString& version);

/// Exactly four dot-separated decimal numbers of at most nine ASCII digits each.
/// Only such a text is ever put into a URL, a file name or on screen.
bool isWellFormedVersion(const QString& version);

/// The integer after the last "." (0 when there is no "." or it is not a number).
int getRevision(const QString& version);

/// The version of the first installer name in the listing; empty when the listing
/// names none or the first one carries anything but a well-formed version.
QString findVersion(const QString& listing, const QString& productName);

} // namespace UpdateListing
