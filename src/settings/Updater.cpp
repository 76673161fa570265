/*
 * Looks up the newest version in an online feed, offers it with its release notes, downloads the
 * installer and opens it once its signature has been verified. checkForUpdates() stores the feed
 * in m_feed, from which startUpdate() and downloadCompleted() later take the addresses, so a check
 * must come before them. The downloader's signals then drive the label and the bar, and
 * downloadCompleted() hands the verification and the opening to a worker thread. m_busy keeps
 * checks from overlapping; m_stopped, set by cancelling or closing and cleared by startUpdate(),
 * keeps a finished download from being installed.
 */
#include "settings/Updater.h"

#include "download/Downloader.h"
#include "plugins/ui/WebEngineView.h"

#include "KVCommon/src/SettingsFile.h"
#include "KVCommon/src/Utilities.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "catalogue/KVCoreConfiguration.h"

#include "KVLibrary/CustomMessageBox.h"
#include "KVLibrary/ZipManager.h"
#include "KVCommon/src/WindowPlacement.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QMetaEnum>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineSettings>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <limits>
#include <memory>

const QString Updater::programVersion = QStringLiteral(KEYVANE_SOFTWARE_VERSION);

namespace {

// Empty means that the configured address is used. The local static is built at the first call,
// whatever the order of static initialisation.
QString &feedAddressOverride()
{
    static QString address;
    return address;
}

const char *const kStyle =
    "QWidget { background-color: rgb(212, 208, 200); }"
    "QLabel { background-color: rgb(212, 208, 200); }"
    "QPushButton { background-color: rgb(212, 208, 200); border: 1px solid rgb(122, 122, 122);"
    " border-top-left-radius: 5px; border-top-right-radius: 5px;"
    " border-bottom-left-radius: 0px; border-bottom-right-radius: 0px; }"
    "QPushButton:hover { background-color: rgb(225, 225, 225); }";

// One dotted version part as a number; anything else counts as 0.
qint64 versionPart(const QStringList &parts, int index)
{
    if (index >= parts.size())
        return 0;
    bool ok = false;
    const QString &text = parts.at(index);
    // toInt() would accept a sign or surrounding spaces, as in "-1"; this loop turns such a part
    // into 0. Empty text passes the loop but fails the conversion, which also gives 0.
    for (const QChar c : text) {
        if (!c.isDigit())
            return 0;
    }
    // The first three parts must fit an int, the fourth may use 64 bits: 3000000000 counts as 0 in
    // third place but keeps its value in fourth.
    const qint64 value = index < 3 ? qint64(text.toInt(&ok)) : text.toLongLong(&ok);
    return ok ? value : 0;
}

// Written by the worker thread and read in the window's thread after the worker has finished, so
// it needs no lock.
struct InstallResult
{
    bool opened = false;
    QString reason;
};

} // namespace

Updater::Updater(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(translated("AppUpdates", "应用更新"));
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint);
    setMinimumSize(480, 320);

    m_messageLabel = new QLabel(translated("HaveNewVersion_", "检测到新版本：V"), this);
    m_messageLabel->setObjectName("messageLabel");
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setAlignment(Qt::AlignCenter);

    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName("progressBar");
    m_progressBar->setAlignment(Qt::AlignCenter);
    m_progressBar->setMinimum(0);
    m_progressBar->hide();

    // The width is fixed before the text is set, since setDisplayText() shortens the text to the
    // button's current width. Buttons start hidden; isShowUpdateWidget() and startUpdate() choose
    // which appear.
    auto makeButton = [this](const char *name, int width, const QString &text) {
        auto *button = new QPushButton(this);
        button->setObjectName(QLatin1String(name));
        button->setFixedSize(width, 24);
        setDisplayText(button, text);
        button->hide();
        return button;
    };
    m_okButton = makeButton("okButton", 40, translated("Ok", "确定"));
    m_startUpdateButton = makeButton("startUpdateButton", 80, translated("StartUpdate", "开始更新"));
    m_notUpdateButton = makeButton("notUpdateButton", 80, translated("NotUpdate", "暂不更新"));
    m_cancelButton = makeButton("cancelButton", 40, translated("Cancel", "取消"));
    connect(m_okButton, &QPushButton::clicked, this, &Updater::doNotUpdate);
    connect(m_notUpdateButton, &QPushButton::clicked, this, &Updater::doNotUpdate);
    connect(m_startUpdateButton, &QPushButton::clicked, this, &Updater::startUpdate);
    connect(m_cancelButton, &QPushButton::clicked, this, &Updater::cancelUpdate);

    m_topLayout = new QVBoxLayout;
    m_topLayout->setContentsMargins(0, 0, 0, 0);
    m_topLayout->addWidget(m_messageLabel);
    m_topLayout->addSpacing(5);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_startUpdateButton);
    buttons->addWidget(m_notUpdateButton);
    buttons->addWidget(m_cancelButton);
    buttons->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(m_topLayout);
    layout->addSpacing(5);
    layout->addWidget(m_progressBar);
    layout->addSpacing(5);
    layout->addLayout(buttons);

    setStyleSheet(QLatin1String(kStyle));
}

// A running QThread must not be destroyed, so this blocks until the signature check and the
// opening of the installer are over. The downloader was created without a parent and has to be
// released here.
Updater::~Updater()
{
    releaseWebView();
    if (m_installer) {
        m_installer->wait();
        delete m_installer.data();
    }
    if (m_downloader)
        m_downloader->deleteLater();
}

void Updater::setUpdateInformationUrlForTesting(const QString &url)
{
    feedAddressOverride() = url;
}

QString Updater::translated(const QString &key, const QString &defaultText) const
{
    return LanguageUtilities::instance()->getTranslation(key, defaultText);
}

// A background check stays silent when offline or already up to date; only a newer version opens
// the window. The m_busy flag must be cleared on each way out, or later checks would return at
// once.
void Updater::checkForUpdates(bool background)
{
    qInfo() << "checkForUpdates";
    if (m_busy || (m_downloader && m_downloader->isDownloading()))
        return;
    m_busy = true;
    if (!checkIsNetworkOnline()) {
        if (!background)
            CustomMessageBox::showError(LanguageUtilities::instance(), nullptr, translated("Error", "错误"),
                                        translated("NoNetwork", "无法连接到网络！"), QMessageBox::Ok,
                                        QMessageBox::NoButton);
        m_busy = false;
        return;
    }

    m_updateInformationUrl =
        feedAddressOverride().isEmpty() ? KVCoreConfiguration::getUpdateInformationUrl_Mac() : feedAddressOverride();
    // checkIsNetworkOnline() above created m_downloader, so it must run before this. A reply that
    // is not JSON gives an empty object and so an empty version, which needToUpdate() answers with
    // false.
    m_feed = QJsonDocument::fromJson(m_downloader->downloadAppInformation(m_updateInformationUrl, true)).object();
    const QJsonObject current = m_feed.value("CurrentVersion").toObject();
    const QString version = current.value("Version").toString();
    if (needToUpdate(version)) {
        const QString code = Utilities::getLanguageString(KVCoreConfiguration::getSoftwareUUID());
        const QJsonObject notes = current.value("ReleaseNotes").toObject();
        QString address = notes.value(code).toString();
        if (address.isEmpty())
            address = notes.value("en").toString();
        const QString html =
            address.isEmpty() ? QString() : QString::fromUtf8(m_downloader->downloadAppInformation(address, true));
        isShowUpdateWidget(true, version, html);
        WindowPlacement::placeIfHidden(this);
        raise();
        show();
    } else if (!background) {
        // The prefix is for display only; needToUpdate() compares the plain version.
        const QString shownVersion = KVCoreConfiguration::getSoftwareUUID() == QLatin1String("PELTRIX")
                                         ? QStringLiteral("P") + programVersion
                                         : programVersion;
        m_messageLabel->setText(translated("AlreadyIsLastVersion",
                                           "你当前使用的版本已经是最新版本了！\n%1 %2 是最新版本。")
                                    .arg(KVCoreConfiguration::getSoftwareName(), shownVersion));
        isShowUpdateWidget(false, QString(), QString());
        WindowPlacement::placeIfHidden(this);
        raise();
        show();
    }
    m_busy = false;
}

// The first part that differs decides, compared as numbers. With 2.9.0 installed, 2.10 is newer
// because 10 is above 9 in second place, while 2.8.9 is not; equal versions give false. Parts
// after the fourth are ignored.
bool Updater::needToUpdate(QString version)
{
    if (version.isEmpty())
        return false;
    const QStringList mine = programVersion.split(QLatin1Char('.'));
    const QStringList offered = version.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i) {
        const qint64 a = versionPart(offered, i);
        const qint64 b = versionPart(mine, i);
        if (a != b)
            return a > b;
    }
    return false;
}

// Switches between the offer with its release notes and a plain message with OK, for which the
// caller sets the label text. The old view is released first, so repeated checks do not stack
// views in the layout.
void Updater::isShowUpdateWidget(bool show, const QString &version, const QString &releaseNotesHtml)
{
    releaseWebView();
    if (!show) {
        m_progressBar->hide();
        m_okButton->show();
        m_startUpdateButton->hide();
        m_notUpdateButton->hide();
        m_cancelButton->hide();
        return;
    }
    m_messageLabel->setText(translated("HaveNewVersion_", "检测到新版本：V") + version);
    const QString iconPath = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QStringLiteral("/") +
                                                      KVCoreConfiguration::getSoftwareIcon());
    m_releaseNotesView = new WebEngineView(KVCoreConfiguration::getSoftwareUUID(),
                                           KVCoreConfiguration::getSoftwareName(), iconPath,
                                           LanguageUtilities::instance(), this);
    m_releaseNotesView->setBackgroundColor(QColor(212, 208, 200));
    // Release notes are documents: they run no script.
    m_releaseNotesView->page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    // Scripts are switched off before the content is loaded, so the setting already holds for it.
    // With an empty base URL, relative links in the notes have nothing to resolve against.
    m_releaseNotesView->setHtml(releaseNotesHtml, QUrl());
    m_releaseNotesView->setContextMenuPolicy(Qt::NoContextMenu);
    m_topLayout->addWidget(m_releaseNotesView, 1);
    m_releaseNotesView->show();
    m_progressBar->hide();
    m_okButton->hide();
    setDisplayText(m_startUpdateButton, translated("StartUpdate", "开始更新"));
    setDisplayText(m_notUpdateButton, translated("NotUpdate", "暂不更新"));
    m_startUpdateButton->show();
    m_notUpdateButton->show();
    m_cancelButton->hide();
}

bool Updater::checkIsNetworkOnline()
{
    if (!m_downloader) {
        m_downloader = new Downloader;
        connect(m_downloader, &Downloader::sigDownloadCompleted, this, &Updater::downloadCompleted);
        connect(m_downloader, &Downloader::sigGetContentLength, this, &Updater::updateTotalLength);
        connect(m_downloader, &Downloader::sigUpdateDownloadProgress, this, &Updater::updateDownloadProgress);
        connect(m_downloader, &Downloader::sigDownloadError, this, &Updater::downloadError);
    }
    return m_downloader->checkIsNetworkOnline();
}

// Builds the installer's local path from the last segment of the URL's path. The query is left out
// and escapes are decoded: "/pkg/Setup%202.dmg?x=1" gives "Setup 2.dmg". A URL ending in a slash,
// or in a name that means a folder, gives an empty string, which startUpdate() treats as no file.
QString Updater::getFileName(QString url)
{
    const QString path = QUrl(url, QUrl::TolerantMode).path(QUrl::FullyDecoded);
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    const QString folder = QDir::toNativeSeparators(Utilities::getKeyvaneUpdatePath() + QStringLiteral("/"));
    QDir().mkpath(folder);
    return folder + name;
}

bool Updater::isDownloading()
{
    return m_downloader && m_downloader->isDownloading();
}

void Updater::releaseWebView()
{
    if (!m_releaseNotesView)
        return;
    WebEngineView *view = m_releaseNotesView;
    // The member is cleared before the view is closed, so a nested call finds nothing left to
    // release. Disconnecting keeps the dying view from signalling the window.
    m_releaseNotesView = nullptr;
    view->disconnect();
    if (!view->url().isEmpty())
        view->stop();
    view->close();
    delete view;
}

void Updater::unpackZIP(QFileInfo archive, QString targetFolder)
{
    // The local event loop makes the call wait until the archive is unpacked or fails. A failure
    // is only logged, so the caller gets no sign of it. The connections use the loop as context
    // and end with it.
    QEventLoop loop;
    auto *zip = new ZipManager(ZipManager::LibraryQuaZip, this);
    auto finish = [zip, &loop] {
        zip->deleteLater();
        loop.quit();
    };
    connect(zip, &ZipManager::unPackageFinish, &loop, finish);
    connect(zip, &ZipManager::unPackageError, &loop, [finish](const QString &message) {
        qWarning() << "Cannot unpack:" << message;
        finish();
    });
    zip->unPackage(archive.absoluteFilePath(), targetFolder, QByteArray(), QString(), false);
    loop.exec();
}

void Updater::setDisplayText(QPushButton *button, const QString &text)
{
    button->setText(button->fontMetrics().elidedText(text, Qt::ElideRight, button->width()));
    button->setToolTip(text);
}

void Updater::setDisplayText(QLabel *label, const QString &text)
{
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, label->width()));
    label->setToolTip(text);
}

void Updater::startUpdate()
{
    // An earlier cancel or close left the flag set; downloadCompleted() would then ignore the new
    // download.
    m_stopped = false;
    m_messageLabel->setText(translated("TryToConnectToServer", "尝试连接到服务器..."));
    m_progressBar->setValue(0);
    m_progressBar->show();
    m_okButton->hide();
    m_startUpdateButton->hide();
    m_notUpdateButton->hide();
    m_cancelButton->show();
    if (!m_downloader)
        return;
    const QJsonObject current = m_feed.value("CurrentVersion").toObject();
    const QString path = getFileName(current.value("fileURL").toString());
    if (path.isEmpty()) {
        qWarning() << "The update feed names no installer file";
        return;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    // fileURL served only to name the local file; the bytes come from downloadURL, and the
    // signature later from that address with .sig added.
    m_downloader->readyToDownload(current.value("downloadURL").toString(), path, 8, true);
}

void Updater::cancelUpdate()
{
    const int answer = CustomMessageBox::showCritical(
        LanguageUtilities::instance(), nullptr, translated("CancelDownload", "取消下载"),
        translated("SureCancelDownload", "确定要取消下载？"), QMessageBox::Ok | QMessageBox::Cancel,
        QMessageBox::NoButton);
    // The window may have been closed while the question was open; closeEvent() has then already
    // stopped the download.
    if (answer == QMessageBox::Ok && isVisible()) {
        stopDownload();
        close();
    }
}

void Updater::doNotUpdate()
{
    close();
}

void Updater::stopDownload()
{
    // Set before cancelling, so that a completion arriving during the cancel is already ignored.
    m_stopped = true;
    if (m_downloader)
        m_downloader->cancelDownload();
}

void Updater::updateTotalLength(qlonglong length)
{
    m_messageLabel->setText(translated("DwonloadingNewVersion", "正在下载新版本，请稍候..."));
    // The bar counts in int, so a length of 3000000000, above 2147483647, becomes 0, as does one
    // that is not positive. With minimum and maximum both 0 the bar shows a busy indicator.
    m_progressBar->setMaximum(length > 0 && length <= std::numeric_limits<int>::max() ? int(length) : 0);
}

void Updater::updateDownloadProgress(int value)
{
    m_progressBar->setValue(value);
}

void Updater::downloadError(QNetworkReply::NetworkError error, QString errorString)
{
    qCritical() << "downloadError" << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error)
                << errorString;
    if (errorString.isEmpty())
        m_messageLabel->setText(QStringLiteral("Download error: %1").arg(int(error)));
    else
        m_messageLabel->setText(QStringLiteral("Download error: ") + errorString);
}

void Updater::downloadCompleted(QString fileName)
{
    m_messageLabel->setText(translated("DownloadFinishedAndStartInstall", "新版本下载完成，开始安装..."));
    m_okButton->hide();
    m_startUpdateButton->hide();
    m_notUpdateButton->hide();
    m_cancelButton->show();
    if (m_stopped)
        return;

    QString urlText = QDir::toNativeSeparators(fileName.trimmed());
    if (!urlText.startsWith(QLatin1String("file:///")))
        urlText.prepend(QLatin1String("file:///"));

    // The detached signature lies beside the installer.
    const QString signatureUrl = m_feed.value("CurrentVersion").toObject().value("downloadURL").toString() +
                                 QStringLiteral(".sig");
    // A separate downloader, so that this fetch does not send its signals to the window's download
    // handlers.
    Downloader signatureFetch;
    const QByteArray signature = signatureFetch.downloadAppInformation(signatureUrl, true);
    // Asked again because a cancel or close may be handled while the signature is fetched.
    if (m_stopped)
        return;
    const QByteArray publicKey = SettingsFile::value(QStringLiteral("KeyvaneUpdate/PublicKey")).toString().toUtf8();

    const auto result = std::make_shared<InstallResult>();
    // The thread gets copies and no pointer to the window, so it touches none of its members.
    // Opening comes after verifySignature() has returned true; each refusal returns with opened
    // still false and a reason set.
    QThread *worker = QThread::create([fileName, urlText, signature, publicKey, result] {
        if (publicKey.isEmpty()) {
            result->reason = QStringLiteral("no public key to check the installer");
            return;
        }
        if (signature.isEmpty()) {
            result->reason = QStringLiteral("the installer has no signature");
            return;
        }
        if (!verifySignature(fileName, signature, publicKey, &result->reason))
            return;
        if (Utilities::openWithDesktop(QUrl(urlText, QUrl::TolerantMode)) ||
            Utilities::openWithDesktop(QUrl::fromLocalFile(fileName))) {
            result->opened = true;
            return;
        }
        qCritical() << "operator()" << "无法打开文件Url：" << urlText;
        result->reason = QStringLiteral("the installer could not be opened");
    });
    m_installer = worker;
    // With the window as context, this runs in the window's thread and is dropped if the window is
    // destroyed first; the destructor then deletes the worker. Connecting before start() means the
    // end cannot be missed.
    connect(worker, &QThread::finished, this, [this, worker, result] {
        worker->deleteLater();
        if (result->opened)
            emit sigStartInstallNewVersion();
        else
            installFailed(result->reason);
    });
    worker->start();
}

void Updater::installFailed(const QString &reason)
{
    qCritical() << "The installer is not opened:" << reason;
    CustomMessageBox::showError(LanguageUtilities::instance(), nullptr, translated("Error", "错误"),
                                QStringLiteral("Download error: ") + reason, QMessageBox::Ok,
                                QMessageBox::NoButton);
}

void Updater::closeEvent(QCloseEvent *event)
{
    releaseWebView();
    if (m_downloader)
        stopDownload();
    event->accept();
}

// Checks a detached signature over the file's bytes with a PEM public key. An unreadable key, an
// unreadable file and a mismatch all end in false with a text in reason, which may be null.
bool Updater::verifySignature(const QString &filePath, const QByteArray &signature, const QByteArray &publicKeyPem,
                              QString *reason)
{
    auto fail = [reason](const QString &text) {
        if (reason)
            *reason = text;
        return false;
    };
    // The BIO reads straight from publicKeyPem without copying, so the array must outlive it.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(publicKeyPem.constData(), int(publicKeyPem.size())),
                                                  &BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
    if (!key)
        return fail(QStringLiteral("the public key cannot be read"));
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("the installer cannot be read"));

    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    const auto *bytes = reinterpret_cast<const unsigned char *>(signature.constData());
    bool valid = false;
    if (EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_ED25519) {
        // OpenSSL verifies Ed25519 in one call and without a separate digest, so the whole file
        // has to be in memory.
        const QByteArray content = file.readAll();
        valid = context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
                EVP_DigestVerify(context.get(), bytes, size_t(signature.size()),
                                 reinterpret_cast<const unsigned char *>(content.constData()),
                                 size_t(content.size())) == 1;
    } else {
        bool fed = context && EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1;
        // A file of 2.5 MiB is fed in three pieces. An empty piece before the end means a failed
        // read and ends the loop with fed false, so a partly read file is not accepted.
        while (fed && !file.atEnd()) {
            const QByteArray chunk = file.read(1024 * 1024);
            fed = !chunk.isEmpty() && EVP_DigestVerifyUpdate(context.get(), chunk.constData(), size_t(chunk.size())) == 1;
        }
        // OpenSSL returns 0 for a mismatch and may return a negative value for other errors, so
        // the result is compared with 1 rather than tested for non-zero.
        valid = fed && EVP_DigestVerifyFinal(context.get(), bytes, size_t(signature.size())) == 1;
    }
    return valid ? true : fail(QStringLiteral("the installer's signature is not valid"));
}
