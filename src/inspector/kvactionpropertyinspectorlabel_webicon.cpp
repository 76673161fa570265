/*
 * Finds an icon for a web address by trying a chain of requests and puts the result on the bound
 * key. The two public entry points number a new chain and remember the typed host, and
 * startIconRequest then fetches one address. onIconReply either hands the body to decodeIconReply
 * or schedules the next address, moving from the page stage to the favicon stage. Replies and
 * follow-ups carry their chain number and are dropped once iconChain has moved on. A chain that
 * ends without a decodable picture goes to resetFetchedImage.
 */
#include "inspector/kvactionpropertyinspectorlabel.h"

#include "KVCommon/src/KVClock.h"
#include "download/Downloader.h"
#include "download/KVReplyTimeout.h"
#include "keys/KVActionCanvasLabel.h"

#include <QBuffer>
#include <QHostAddress>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace {

const QString kHttp = QStringLiteral("http://");
const QString kHttps = QStringLiteral("https://");

// The four link tags that name a page's icon, in equal rank.
const QStringList &iconLinkTags()
{
    static const QStringList tags{QStringLiteral("link rel=\"shortcut icon\""), QStringLiteral("link rel=\"icon\""),
                                  QStringLiteral("link rel=\"apple-touch-icon\""),
                                  QStringLiteral("link data-rh=\"true\" rel=\"apple-touch-icon\"")};
    return tags;
}

QString schemeOf(const QString &address)
{
    if (address.startsWith(kHttp))
        return kHttp;
    if (address.startsWith(kHttps))
        return kHttps;
    return QString();
}

// The first icon link of a page, or empty.
QString firstIconLink(const QString &page)
{
    // Splitting at "<" makes each piece begin with its tag name, which is compared literally, so
    // attribute order and letter case matter. For link rel="icon" href="/a.png" the text after
    // href= splits at the quotes into an empty part, /a.png and the rest, and part 1 is the link.
    // A tag without a quoted href is passed over and the search goes on.
    const QStringList pieces = page.split(QLatin1Char('<'));
    for (const QString &piece : pieces) {
        bool tagged = false;
        for (const QString &tag : iconLinkTags())
            tagged = tagged || piece.startsWith(tag);
        if (!tagged)
            continue;
        const QStringList href = piece.split(QStringLiteral("href="));
        if (href.size() < 2)
            continue;
        const QStringList quoted = href.at(1).split(QLatin1Char('"'));
        if (quoted.size() < 2)
            continue;
        return quoted.at(1);
    }
    return QString();
}

// Loopback, private and link-local addresses, and the local host names.
bool isLocalHost(const QString &host)
{
    const QString name = host.toLower();
    if (name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost")))
        return true;
    const QHostAddress address(host);
    if (address.isNull())
        return false;
    if (address.isLoopback() || address.isLinkLocal() || address.isUniqueLocalUnicast() || address.isSiteLocal())
        return true;
    bool ok = false;
    const quint32 ip4 = address.toIPv4Address(&ok);
    if (!ok)
        return false;
    return (ip4 >> 24) == 10 || (ip4 >> 20) == ((172u << 4) | 1u) || (ip4 >> 16) == ((192u << 8) | 168u)
        || (ip4 >> 24) == 0;
}

// Host and port of an address that may lack its scheme.
QString authorityOf(const QString &address)
{
    QUrl url(address);
    if (url.host().isEmpty())
        url = QUrl(kHttp + address);
    QString authority = url.host(QUrl::FullyDecoded);
    if (url.port() != -1)
        authority += QLatin1Char(':') + QString::number(url.port());
    return authority;
}

} // namespace

void KVActionPropertyInspectorLabel::tryToGetWebUrlIconUseLink(QString webUrl, QString prePrefix)
{
    // A new address: follow-ups of an earlier chain are dropped.
    ++iconChain;
    iconChainHost = QUrl(kHttp + webUrl.section(QStringLiteral("://"), -1)).host(QUrl::FullyDecoded).toLower();
    startIconRequest(webUrl, prePrefix, IconStage::Page);
}

void KVActionPropertyInspectorLabel::tryToGetWebUrlIcon(QString webUrl, QString prePrefix, bool addIco)
{
    ++iconChain;
    iconChainHost = QUrl(kHttp + webUrl.section(QStringLiteral("://"), -1)).host(QUrl::FullyDecoded).toLower();
    // With addIco false the address is taken as the icon itself; the favicon stage does not search
    // a reply for links.
    startIconRequest(addIco ? webUrl + QStringLiteral("/favicon.ico") : webUrl, prePrefix, IconStage::Favicon);
}

bool KVActionPropertyInspectorLabel::mayFollow(const QUrl &url) const
{
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return false;
    const QString host = url.host(QUrl::FullyDecoded).toLower();
    return !isLocalHost(host) || host == iconChainHost;
}

void KVActionPropertyInspectorLabel::startIconRequest(const QString &address, const QString &prePrefix,
                                                      IconStage stage)
{
    if (!actionCanvasLabel || !actionCanvasLabel->isSupportGetWebIcon())
        return;
    {
        Downloader probe;
        if (!probe.checkIsNetworkOnline())
            return;
    }
    // The online test runs an event loop: the key may have gone meanwhile.
    if (!actionCanvasLabel)
        return;
    // Deleting the manager also deletes the replies it owns, so an earlier request cannot finish
    // into this one. It must therefore not happen while such a reply is still delivering its
    // finished signal.
    delete iconDownload;
    iconDownload = new QNetworkAccessManager(this);
    QNetworkRequest request{QUrl(address)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(KVReplyTimeout::maximumRedirects);
    QNetworkReply *reply = iconDownload->get(request);
    KVReplyTimeout::watch(reply, iconReplyTimeoutMs);
    const quint64 chain = iconChain;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        // The total is -1 while the size is unknown, so the received count is tested too. The
        // abort makes the reply finish with an error, and the chain continues as after any failed
        // request.
        if (received > maximumIconReplySize || total > maximumIconReplySize) {
            qWarning().noquote() << "Website icon reply too large:" << reply->url().toString();
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, prePrefix, stage, chain] { onIconReply(reply, prePrefix, stage, chain); });
}

void KVActionPropertyInspectorLabel::onIconReply(QNetworkReply *reply, const QString &prePrefix, IconStage stage,
                                                 quint64 chain)
{
    reply->deleteLater();
    if (chain != iconChain)
        return;
    const QString address = reply->url().toString();
    const QString scheme = schemeOf(address);
    const bool failed = reply->error() != QNetworkReply::NoError;
    // Reading one byte beyond the limit is enough to tell a body of exactly 4 MiB, which is
    // accepted, from a longer one.
    const QByteArray body = failed ? QByteArray() : reply->read(maximumIconReplySize + 1);
    if (body.size() > maximumIconReplySize) {
        qWarning().noquote() << "Website icon reply too large:" << address;
        return;
    }
    QPointer<KVActionPropertyInspectorLabel> self(this);
    // Follow-ups run from a later event loop turn because startIconRequest deletes the manager
    // that owns the reply being handled. The label and the chain number are checked again at that
    // point.
    const auto schedule = [self, chain](const QString &next, const QString &nextPrefix, IconStage nextStage) {
        KVClock::singleShot(0, self, [self, chain, next, nextPrefix, nextStage] {
            if (self && chain == self->iconChain)
                self->startIconRequest(next, nextPrefix, nextStage);
        });
    };

    if (stage == IconStage::Page) {
        if (!failed) {
            const QString page = QString::fromUtf8(body);
            // A body without a closing html tag is tried as a picture. This is how a followed icon
            // link, requested in the page stage as well, gets decoded.
            if (!page.contains(QLatin1String("</html>"))) {
                decodeIconReply(reply->url(), body);
                return;
            }
            const QString link = firstIconLink(page);
            if (!link.isEmpty()) {
                const QUrl icon = link.startsWith(kHttp) || link.startsWith(kHttps) ? QUrl(link)
                                                                                     : reply->url().resolved(QUrl(link));
                if (mayFollow(icon)) {
                    schedule(icon.toString(), scheme, IconStage::Page);
                    return;
                }
                qWarning().noquote() << "Website icon link not followed:" << icon.toString();
            }
        }
        if (scheme.isEmpty())
            schedule(kHttps + address, QString(), IconStage::Page);
        else if (scheme == kHttps && prePrefix != kHttps)
            schedule(kHttp + address.mid(8), kHttps, IconStage::Page);
        else
            schedule(authorityOf(address) + QStringLiteral("/favicon.ico"), scheme, IconStage::Favicon);
        return;
    }

    if (!failed) {
        decodeIconReply(reply->url(), body);
        return;
    }
    if (scheme.isEmpty())
        schedule(kHttps + address, QString(), IconStage::Favicon);
    else if (scheme == kHttps && prePrefix != kHttps)
        schedule(kHttp + address.mid(8), kHttps, IconStage::Favicon);
    else
        decodeIconReply(reply->url(), QByteArray());
}

void KVActionPropertyInspectorLabel::decodeIconReply(const QUrl &address, const QByteArray &body)
{
    QImage picture;
    if (address.toString().endsWith(QLatin1String(".ico"))) {
        QBuffer buffer;
        buffer.setData(body);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setDecideFormatFromContent(true);
        const int count = reader.imageCount();
        if (count > 0) {
            // An .ico file can hold several images and the last one is used: with three images the
            // reader jumps to index 2.
            if (count > 1)
                reader.jumpToImage(count - 1);
            picture = reader.read();
        }
    } else {
        picture.loadFromData(body);
    }
    if (picture.isNull()) {
        resetFetchedImage();
        return;
    }
    loadPixmap(QPixmap::fromImage(picture), QStringLiteral("png"), false);
    // Remembering the saved name lets a later failed fetch replace this picture, while pictures
    // from other sources are kept.
    if (!lastSavedImageName.isEmpty())
        fetchedImageNames.insert(lastSavedImageName);
}

void KVActionPropertyInspectorLabel::resetFetchedImage()
{
    KVActionCanvasLabel *key = actionCanvasLabel;
    if (!key)
        return;
    // Only the action's default or a picture an earlier fetch set gives way.
    const QString current = key->getImage(key->getState());
    if (key->canResetImage() && !fetchedImageNames.contains(current))
        return;
    key->resetImage();
    fetchedImageNames.remove(current);
}
