/*
 * Admits network devices that connect over TCP and routes them to the view of their model.
 * onTcpClientConnected first has fetchDeviceAllowList download the list, then requires an entry
 * matching VID, PID and device ID before it finds or creates the view that takes over the socket.
 * A failed fetch yields an empty document, which lists nobody, so the client is turned away. The
 * socket can drop or be destroyed during the download, hence the checks between the steps.
 */
#include "canvas/KVActionCanvasWidget.h"

#include "canvas/KVDeviceDisplayWidget.h"
#include "catalogue/KVCoreConfiguration.h"
#include "download/Downloader.h"
#include "KVCommon/src/KVTimer.h"
#include "KVCommon/src/Utilities.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>

namespace {

// An entry admits a client when all three members are texts equal to the client's.
bool isListed(const QByteArray &document, const QString &vid, const QString &pid, const QString &deviceID)
{
    // Empty or malformed JSON, or a missing DeviceList, turns into an empty array here, so the
    // loop finds nothing and the client is refused.
    const QJsonArray entries = QJsonDocument::fromJson(document).object().value(QStringLiteral("DeviceList")).toArray();
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        const QJsonValue entryVid = entry.value(QStringLiteral("VID"));
        const QJsonValue entryPid = entry.value(QStringLiteral("PID"));
        const QJsonValue entryId = entry.value(QStringLiteral("DeviceID"));
        if (entryVid.isString() && entryPid.isString() && entryId.isString() && entryVid.toString() == vid
            && entryPid.toString() == pid && entryId.toString() == deviceID)
            return true;
    }
    return false;
}

// Reads hexadecimal text, so "1A2B" gives 6699; text that does not parse gives 0 rather than an
// error.
int hexValue(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 16);
    return ok ? value : 0;
}

} // namespace

void KVActionCanvasWidget::onTcpClientConnected(QTcpSocket *socket, const QString &vid, const QString &pid,
                                                const QString &deviceID)
{
    if (!socket)
        return;
    // The fetch waits on the network, and the socket may be deleted meanwhile; the QPointer then
    // turns null instead of dangling.
    const QPointer<QTcpSocket> client(socket);
    const QByteArray allowList = fetchDeviceAllowList(socket);
    if (!client)
        return;
    if (client->state() != QAbstractSocket::ConnectedState) {
        emit sigPrintLog(QStringLiteral("Network device %1 left before it was admitted").arg(deviceID));
        client->close();
        return;
    }
    if (!isListed(allowList, vid, pid, deviceID)) {
        qWarning().noquote() << QStringLiteral("Network device %1 (%2:%3) is not allowed").arg(deviceID, vid, pid);
        emit sigPrintLog(QStringLiteral("Network device %1 is not allowed").arg(deviceID));
        client->close();
        return;
    }

    const QString model = KVCoreConfiguration::getDeviceByVidPid(hexValue(vid), hexValue(pid));
    KVDeviceDisplayWidget *view = nullptr;
    // Clients of a model share its existing view; one is created only when no view carries that
    // model.
    for (KVDeviceDisplayWidget *candidate : std::as_const(views)) {
        if (candidate->getCurrentDeviceUUID() == model) {
            view = candidate;
            break;
        }
    }
    if (!view) {
        view = createDeviceWidget(model, QString());
        if (!view) {
            qInfo().noquote() << QStringLiteral("No view for network device %1 of model %2").arg(deviceID, model);
            return;
        }
        if (Utilities::getCurrentDevice() != model)
            view->hide();
    }
    view->onTcpClientConnected(client, vid, pid, deviceID);
}

void KVActionCanvasWidget::onTcpClientDisconnected(QTcpSocket *socket)
{
    if (!socket)
        return;
    for (KVDeviceDisplayWidget *view : std::as_const(views)) {
        if (view->getCurrentTcpClient() == socket) {
            view->onTcpClientDisconnected();
            return;
        }
    }
}

QByteArray KVActionCanvasWidget::fetchDeviceAllowList(QTcpSocket *socket)
{
    // A socket that has already dropped will not emit disconnected again, so without this check
    // only the deadline could end the wait.
    if (socket->state() != QAbstractSocket::ConnectedState)
        return QByteArray();

    Downloader downloader;
    bool gaveUp = false;
    // Ends the online check or the download that is running.
    const auto giveUp = [&downloader, &gaveUp] {
        gaveUp = true;
        emit downloader.sigCancelSingleDownload();
    };
    KVTimer deadline;
    deadline.setSingleShot(true);
    // With the local downloader as context, both connections end when this method returns, and
    // giveUp cannot run later on references to dead locals.
    connect(&deadline, &KVTimer::timeout, &downloader, giveUp);
    connect(socket, &QAbstractSocket::disconnected, &downloader, giveUp);
    deadline.start(allowListWaitMs);

    if (!downloader.checkIsNetworkOnline() || gaveUp) {
        emit sigPrintLog(QStringLiteral("The device allow list cannot be reached"));
        return QByteArray();
    }
    const QString url = Downloader::deviceAllowListUrl();
    if (!Downloader::isTrustedDocumentUrl(QUrl(url))) {
        qWarning().noquote() << "The device allow list must come over HTTPS:" << url;
        return QByteArray();
    }
    const QByteArray document = downloader.downloadAppInformation(url, true);
    // Whatever was received before the deadline or the disconnect is discarded, so a cut-off list
    // is never evaluated.
    if (gaveUp) {
        emit sigPrintLog(QStringLiteral("The device allow list did not arrive in time"));
        return QByteArray();
    }
    return document;
}
