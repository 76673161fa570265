/*
 * Builds requests to the account service and reports their outcome by signal. The public methods
 * store the interface path, and some also a request type and product ID, then call send(), which
 * sets the headers, starts the request and connects the reply. The stored fields are copied per
 * request, so overlapping requests on one object each report their own values.
 */
#include "KVStore/KVHttpRequest.h"

#include "download/KVReplyTimeout.h"

#include "KVCommon/src/SettingsFile.h"
#include "KVCommon/src/Utilities.h"
#include "catalogue/KVCoreConfiguration.h"

#include <QDebug>
#include <QNetworkRequest>
#include <QPointer>

KVHttpRequest::KVHttpRequest(QObject *parent) : QObject(parent) {}

KVHttpRequest::~KVHttpRequest() = default;

QString KVHttpRequest::accountServiceUrl()
{
    // Looked up for each request, so a changed setting takes effect with the next one.
    return SettingsFile::value(QStringLiteral("KeyvaneServices/AccountServiceUrl"), QStringLiteral("http://127.0.0.1"))
        .toString();
}

void KVHttpRequest::getHttpRequest(const QString &interfaceAddress)
{
    m_interfaceAddress = interfaceAddress;
    send(Method::Get, QString(), false, false);
}

// The token comes first here, while the one-argument overload takes the path; swapping the two
// would compile without complaint.
void KVHttpRequest::getHttpRequest(const QString &token, const QString &interfaceAddress)
{
    m_interfaceAddress = interfaceAddress;
    send(Method::Get, token, true, false);
}

void KVHttpRequest::postHttpRequest(const QString &token, const QString &interfaceAddress,
                                    const QString &requestType, const QString &protuctID)
{
    m_interfaceAddress = interfaceAddress;
    m_requestType = requestType;
    m_productID = protuctID;
    send(Method::Post, token, true, false);
}

void KVHttpRequest::tmpGetHttpRequest(const QString &interfaceAddress, const QString &requestType,
                                      const QString &productID)
{
    m_interfaceAddress = interfaceAddress;
    m_requestType = requestType;
    m_productID = productID;
    send(Method::Get, QString(), false, true);
}

void KVHttpRequest::send(Method method, const QString &token, bool withToken, bool withLanguage)
{
    const QString address = accountServiceUrl() + QStringLiteral("/interface") + m_interfaceAddress;
    QNetworkRequest request;
    if (withToken) {
        // The same token goes out under both header names, as given, with no scheme prefix added.
        request.setRawHeader("Authorization", token.toUtf8());
        request.setRawHeader("satoken", token.toUtf8());
    }
    request.setRawHeader("Content-Type", "application/json");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (withLanguage) {
        const QString code = Utilities::getLanguageString(KVCoreConfiguration::getSoftwareUUID());
        // Only zh_CN asks for Chinese; any other code, zh_HK included, asks for en-US.
        request.setRawHeader("lang", code == QLatin1String("zh_CN") ? "zh-CN" : "en-US");
    }
    request.setUrl(QUrl(address, QUrl::TolerantMode));
    // Redirects are followed from http to http or https, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(KVReplyTimeout::maximumRedirects);
    if (withLanguage)
        qInfo() << "url == " << address;

    // The POST body is empty; what the service needs must be in the address and headers.
    QNetworkReply *reply = method == Method::Post ? m_manager.post(request, QByteArray()) : m_manager.get(request);
    m_reply = reply;
    KVReplyTimeout::watch(reply);
    // Each reply answers with the fields of its own request, even when a
    // later request on this object has replaced them.
    const QString interfaceAddress = m_interfaceAddress;
    const QString requestType = m_requestType;
    const QString productID = m_productID;
    // Qt normally emits finished after errorOccurred, so a failed request usually raises
    // onHttpRequestReturnError and then onHttpRequestReturn as well. Receivers must not take the
    // second signal as proof of success.
    connect(reply, &QNetworkReply::errorOccurred, this, [this, reply, interfaceAddress](QNetworkReply::NetworkError) {
        emit onHttpRequestReturnError(interfaceAddress, KVReplyTimeout::error(reply),
                                      KVReplyTimeout::errorString(reply));
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, interfaceAddress, requestType, productID] {
        const QString body = QString::fromUtf8(reply->readAll());
        // The reply belongs to this handler once finished; deleteLater() defers the deletion until
        // Qt is done emitting its signals.
        reply->deleteLater();
        // m_reply tracks the latest request, so an older reply that finishes late must not clear
        // it.
        if (m_reply == reply)
            m_reply = nullptr;
        emit onHttpRequestReturn(interfaceAddress, requestType, productID, body);
    });
}
