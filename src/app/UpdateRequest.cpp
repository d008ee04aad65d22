/*
 * Builds the update checker's requests and judges their replies. A request from makeRequest
 * carries the shared header and redirect rules; limitSize is then attached to the running reply,
 * and succeeded is meaningful once that reply has ended.
 */
#include "UpdateRequest.h"

#include <QNetworkReply>
#include <QPointer>

#include <memory>

namespace UpdateRequest {

QString userAgent()
{
    return QStringLiteral("Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
                          "Chrome/42.0.2311.152 Safari/537.36");
}

QNetworkRequest makeRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(maximumRedirects);
    return request;
}

void limitSize(QNetworkReply* reply, qint64 limit, std::function<void()> exceeded)
{
    // The guard turns to null when the reply is deleted, and the shared flag lets both connections
    // report an excess only once, even if abort() emits further signals.
    QPointer<QNetworkReply> guarded(reply);
    auto fired = std::make_shared<bool>(false);
    auto check = [guarded, limit, exceeded, fired](qint64 received) {
        if (*fired || !guarded)
            return;
        const QVariant header = guarded->header(QNetworkRequest::ContentLengthHeader);
        const qint64 announced = header.isValid() ? header.toLongLong() : -1;
        // Without a length header announced is -1 and only limit counts. With limit 100 and 50
        // announced, 51 received bytes already end the transfer.
        if (announced > limit || received > limit || (announced >= 0 && received > announced)) {
            *fired = true;
            exceeded();
            guarded->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [check] { check(0); });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [check](qint64 received, qint64) { check(received); });
}

bool succeeded(const QNetworkReply* reply)
{
    if (reply->error() != QNetworkReply::NoError)
        return false;
    // A reply without an HTTP status yields 0 here and so counts as failed.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status <= 299;
}

} // namespace UpdateRequest
