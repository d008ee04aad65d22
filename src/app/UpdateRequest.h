#pragma once

#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkReply;

/// How every request of the update checker is made and bounded.
namespace UpdateRequest {

/// The "User-Agent" every request carries.
QString userAgent();

/// Redirects are followed at most this many times, never from https to http.
constexpr int maximumRedirects = 5;

/// A GET request for url with the update checker's headers and redirect rules.
QNetworkRequest makeRequest(const QUrl& url);

/// Calls exceeded, then aborts the reply, once it announces a length over limit
/// or delivers more than limit bytes or more than it announced.
void limitSize(QNetworkReply* reply, qint64 limit, std::function<void()> exceeded);

/// Whether the reply ended without error and with a status of 200 to 299.
bool succeeded(const QNetworkReply* reply);

} // namespace UpdateRequest
