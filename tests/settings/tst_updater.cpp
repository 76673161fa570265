/*
 * Runs the updater against a local HTTP peer and follows an update from the feed through the
 * version check, the offer, the download and the signature check to the opening of the installer.
 * Before each test init() sets up a working feed, release notes, installer and signature, and a
 * test then breaks one of them before it starts the updater. Opened addresses are caught by a
 * replacement opener and collected in a list behind a mutex. checkForUpdates() and startUpdate()
 * are expected to return only when their network work is over, so most results are compared right
 * after the call, and only the end of an installation is polled.
 */
#include "FolderBytes.h"
#include "HttpPeer.h"
#include "KVTest.h"

#include "WebEngineEnvironment.h"
#include "settings/Updater.h"

#include "download/KVDownloadLimits.h"

#include "plugins/ui/WebEngineView.h"

#include "KVCommon/src/SettingsFile.h"
#include "KVCommon/src/Utilities.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "catalogue/KVCoreConfiguration.h"

#include "KVLibrary/PlatformSimulation.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMutex>
#include <QPushButton>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>

namespace {

// The browser engine needs these before the application object exists.
const bool engineReady = [] {
    // The constant is initialised with the other globals, ahead of main(), which is what gets
    // these calls in before the application object. Its value only gives initTestCase() something
    // to check.
    WebEngineEnvironment::apply();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// This is the last part of the feed's fileURL, while the bytes come from an address ending in
// installer.bin. Finding this name on disk proves that the updater takes the name from fileURL.
const QString kInstallerName = QStringLiteral("Keyvane-3.10.190.500.dmg");

// A key pair made for the test run.
class KeyPair
{
public:
    // Each object makes a new key, so a second KeyPair gives signatures that are well formed but
    // do not match the first one's public key.
    KeyPair() : m_key(EVP_RSA_gen(2048), &EVP_PKEY_free) {}

    // Writes the public half as PEM text, the form in which init() stores it in the settings.
    QByteArray publicPem() const
    {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
        PEM_write_bio_PUBKEY(bio.get(), m_key.get());
        char *data = nullptr;
        const long size = BIO_get_mem_data(bio.get(), &data);
        // The pointer leads into the BIO's own buffer, which is released on return. QByteArray
        // copies the bytes before that happens.
        return QByteArray(data, int(size));
    }

    // Makes an SHA-256 signature of the content with the private key. The first EVP_DigestSign()
    // call has no buffer and only asks for the size, the second one signs. If the preparation
    // fails the result is empty.
    QByteArray sign(const QByteArray &content) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        size_t size = 0;
        if (EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, m_key.get()) != 1 ||
            EVP_DigestSign(context.get(), nullptr, &size,
                           reinterpret_cast<const unsigned char *>(content.constData()), size_t(content.size())) != 1)
            return QByteArray();
        QByteArray signature(int(size), '\0');
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &size,
                       reinterpret_cast<const unsigned char *>(content.constData()), size_t(content.size()));
        // The first call reports an upper limit and the second the true length, so the buffer is
        // cut to what was written. With a 2048-bit RSA key both are 256 bytes.
        signature.truncate(int(size));
        return signature;
    }

private:
    // Holds the key and frees it with the OpenSSL function that belongs to it. The unique pointer
    // also makes KeyPair impossible to copy, so a key has one owner.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key;
};

// Guards openedUrls. The opener, opened() and init() all take it before they touch the list, and
// new code has to do the same.
QMutex openedMutex;
QList<QUrl> openedUrls;

// Returns a copy made under the lock, so the caller can look through it while the opener adds
// more.
QList<QUrl> opened()
{
    QMutexLocker lock(&openedMutex);
    return openedUrls;
}

// Looks up the expected wording by key and fallback text. The comparisons then do not depend on
// which language is loaded.
QString translation(const char *key, const char *defaultText)
{
    return LanguageUtilities::instance()->getTranslation(QString::fromUtf8(key), QString::fromUtf8(defaultText));
}

// Builds the same bytes on every call, so the served file, its signature and the expected download
// can each be made afresh.
QByteArray installerBytes()
{
    // The length is 3145745 bytes. The odd 17 at the end leaves a short last piece when the file
    // is fetched in parts of a round size.
    QByteArray bytes(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    // i * 7 alone repeats every 256 bytes, so all blocks of 1024 bytes would be equal. Adding i >>
    // 10 shifts the pattern from one block to the next: byte 0 is 0 and byte 1024 is 1. A part
    // written to the neighbouring block is then noticed.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7 + (i >> 10)) & 0xff);
    return bytes;
}

} // namespace

// Holds one key pair for the whole run and a new peer for each test. The settings and the update
// folder are shared with the updater, so init() and cleanup() bring both back to a known state.
class TestUpdater : public QObject
{
    Q_OBJECT

private:
    KeyPair key;
    // Created in init() and dropped in cleanup(). Helpers that ask it for addresses, such as
    // serveFeed(), work only in between.
    std::unique_ptr<HttpPeer> peer;

    // Replaces the feed with one that offers the given version. Tests call it again after init()
    // to change the offer, as long as no check has been made yet.
    void serveFeed(const QString &version)
    {
        // The query behind the file name must not end up in the name on disk. The address in
        // fileURL serves only for the name, and the peer delivers the installer from downloadURL.
        const QJsonObject current{
            {"Version", version},
            {"ReleaseNotes", QJsonObject{{"en", peer->url("/notes/en.html")}}},
            {"fileURL", "http://127.0.0.1/dl/" + kInstallerName + "?channel=stable"},
            {"downloadURL", peer->url("/files/installer.bin")}};
        peer->setBody("/feed.json", QJsonDocument(QJsonObject{{"CurrentVersion", current}}).toJson());
    }

    QString installerPath() const { return Utilities::getKeyvaneUpdatePath() + "/" + kInstallerName; }

    // Lists everything left in the update folder, so a forgotten part or signature file makes the
    // comparison fail. A missing folder gives an empty list as well.
    QStringList updateFolderFiles() const
    {
        return QDir(Utilities::getKeyvaneUpdatePath()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(engineReady);
        // Stays in place for the whole run, so no test opens anything on the desktop. Returning
        // true reports the opening as successful, which the updater needs to go on.
        Utilities::setDesktopOpener([](const QUrl &url) {
            QMutexLocker lock(&openedMutex);
            openedUrls << url;
            return true;
        });
    }

    // Takes back the two overrides, which are static and would otherwise outlast this class.
    void cleanupTestCase()
    {
        Utilities::setDesktopOpener({});
        Updater::setUpdateInformationUrlForTesting(QString());
    }

    // Builds a complete working update, so each test has to change only the one thing it is about.
    // The peer must come first, because the feed and the settings contain its address.
    void init()
    {
        peer = std::make_unique<HttpPeer>();
        // The script would change the page title if it ran, which is how userCheck() finds out
        // whether scripts are off.
        peer->setBody("/notes/en.html", "<html><body><p>Faster downloads</p>"
                                        "<script>document.title = 'script ran';</script></body></html>");
        const QByteArray installer = installerBytes();
        peer->setBody("/files/installer.bin", installer);
        // The signature lies at the installer's address with .sig added, and covers exactly the
        // bytes served there.
        peer->setBody("/files/installer.bin.sig", key.sign(installer));
        serveFeed("3.10.190.500");
        Updater::setUpdateInformationUrlForTesting(peer->url("/feed.json"));
        SettingsFile::setValue("KeyvaneUpdate/PublicKey", QString::fromUtf8(key.publicPem()));
        // The network check asks this host. Pointing it at this machine makes the updater count as
        // online without any outside connection.
        SettingsFile::setValue("KeyvaneServices/OnlineProbeHost", "127.0.0.1");
        PlatformSimulation::instance()->reset();
        QMutexLocker lock(&openedMutex);
        openedUrls.clear();
    }

    void cleanup()
    {
        QDir(Utilities::getKeyvaneUpdatePath()).removeRecursively();
        peer.reset();
        // Undoes the cap of endlessInstallerStopsAtTheCap(). At 2 MiB it would also stop the
        // ordinary installer, which is a little over 3 MiB.
        KVDownloadLimits::setMaximumFileSize(0);
    }

    void versionRule_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("newer");
        QTest::newRow("next build") << "3.10.188.403" << true;
        QTest::newRow("same") << "3.10.188.402" << false;
        QTest::newRow("next minor") << "3.11.0.0" << true;
        QTest::newRow("older minor") << "3.9.999.999" << false;
        QTest::newRow("next major") << "4.0.0.0" << true;
        // A part that is not a number makes the whole version unusable, and an unusable version
        // never counts as newer.
        QTest::newRow("letter in build") << "3.10.188.4x2" << false;
        QTest::newRow("fifth part ignored") << "3.10.188.402.7" << false;
        QTest::newRow("empty part") << "3..188.402" << false;
        QTest::newRow("empty") << "" << false;
        // The last part may exceed 32 bits and still be compared, while the same kind of value in
        // the second part is refused in the next row. The parts do not share one range.
        QTest::newRow("big build number") << "3.10.188.9999999999" << true;
        QTest::newRow("minor beyond 32 bits") << "3.99999999999.0.0" << false;
        // Three parts are enough when the third already decides: 189 is greater than 188.
        QTest::newRow("three parts, newer") << "3.10.189" << true;
        QTest::newRow("negative") << "3.10.188.-1" << false;
    }

    void versionRule()
    {
        QFETCH(QString, version);
        QFETCH(bool, newer);
        Updater updater;
        QCOMPARE(updater.needToUpdate(version), newer);
    }

    // A user check shows the offered version with its release notes (no
    // script runs in them), or the up-to-date text.
    void userCheck_data()
    {
        // An empty version means that the feed answers 404. The user then sees the same text as
        // when the program is up to date.
        QTest::addColumn<QString>("feedVersion");
        QTest::addColumn<bool>("offered");
        QTest::newRow("newer") << "3.10.190.500" << true;
        QTest::newRow("same") << "3.10.188.402" << false;
        QTest::newRow("no feed") << QString() << false;
    }

    void userCheck()
    {
        QFETCH(QString, feedVersion);
        QFETCH(bool, offered);
        if (feedVersion.isEmpty())
            peer->setStatus("/feed.json", 404);
        else
            serveFeed(feedVersion);
        Updater updater;
        // false marks a check started by the user, which always ends with a visible window. The
        // widgets are examined right after the call, so the reply must be dealt with by then.
        updater.checkForUpdates(false);

        QVERIFY(updater.isVisible());
        auto *label = updater.findChild<QLabel *>("messageLabel");
        auto *ok = updater.findChild<QPushButton *>("okButton");
        auto *start = updater.findChild<QPushButton *>("startUpdateButton");
        auto *notNow = updater.findChild<QPushButton *>("notUpdateButton");
        // The view for the release notes exists only when an update is offered, so a null pointer
        // is the expected result in the other rows.
        auto *view = updater.findChild<WebEngineView *>();
        QCOMPARE(start->isVisible(), offered);
        QCOMPARE(notNow->isVisible(), offered);
        QCOMPARE(ok->isVisible(), !offered);
        QCOMPARE(view != nullptr, offered);
        if (!offered) {
            QVERIFY(label->text().contains(Updater::programVersion));
            return;
        }
        QCOMPARE(label->text(), translation("HaveNewVersion_", "检测到新版本：V") + feedVersion);
        QVERIFY(!view->page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));
        // The page answers later; the answer must not outlive what it writes to.
        const auto html = std::make_shared<QString>();
        connect(view, &QWebEngineView::loadFinished, view,
                [view, html] { view->page()->toHtml([html](const QString &text) { *html = text; }); });
        // Asks once without waiting for loadFinished. The page may have finished before the
        // connection was made, and then the signal would not come again.
        view->page()->toHtml([html](const QString &text) { *html = text; });
        QTRY_VERIFY_WITH_TIMEOUT(html->contains("Faster downloads"), 20000);
        // This is checked only after the notes have arrived, since an unloaded page would have a
        // different title anyway.
        QVERIFY(view->title() != QStringLiteral("script ran"));
    }

    // The up-to-date text names the brand's product and the program version,
    // with a "P" in front for the one brand that shows it so.
    void upToDateText_data()
    {
        // The expected version is built from the program's own constant, so these rows need no
        // change when that moves on.
        QTest::addColumn<QString>("brand");
        QTest::addColumn<QString>("shownVersion");
        QTest::newRow("default brand") << QString() << Updater::programVersion;
        QTest::newRow("PELTRIX") << "PELTRIX" << "P" + Updater::programVersion;
    }

    void upToDateText()
    {
        QFETCH(QString, brand);
        QFETCH(QString, shownVersion);
        KVCoreConfiguration::setBrandKeyForTesting(brand);
        // Offering the version that is already running leads to the up-to-date text.
        serveFeed("3.10.188.402");
        Updater updater;
        updater.checkForUpdates(false);
        const QString text = updater.findChild<QLabel *>("messageLabel")->text();
        const QString product = KVCoreConfiguration::getSoftwareName();
        // The brand is reset before the first comparison, because a failing one leaves the
        // function at once and would pass the brand on to later tests. The product name has to be
        // read before this line.
        KVCoreConfiguration::setBrandKeyForTesting(QString());
        QVERIFY(!product.isEmpty());
        QCOMPARE(text, translation("AlreadyIsLastVersion", "你当前使用的版本已经是最新版本了！\n%1 %2 是最新版本。")
                           .arg(product, shownVersion));
    }

    // A download error shows its text, or the numeric code without one.
    void downloadErrorText_data()
    {
        // With an empty text the number appears, so 3 gives "Download error: 3". With a text the
        // number is dropped, and 203 does not show up.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::newRow("code only") << 3 << QString() << "Download error: 3";
        QTest::newRow("with text") << 203 << "Not Found" << "Download error: Not Found";
    }

    void downloadErrorText()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(QString, label);
        Updater updater;
        // The slot is called by name, without any download. The argument types must match its
        // signature, or the call returns false and the check fails.
        QVERIFY(QMetaObject::invokeMethod(&updater, "downloadError",
                                          Q_ARG(QNetworkReply::NetworkError, QNetworkReply::NetworkError(code)),
                                          Q_ARG(QString, text)));
        QCOMPARE(updater.findChild<QLabel *>("messageLabel")->text(), label);
    }

    // A background check shows nothing unless a newer version exists; an
    // unreachable network is reported to the user only.
    void quietChecks_data()
    {
        // The last column counts message boxes. Being offline is silent in the background and
        // gives one box in a check by the user, and the window stays closed in all three rows.
        QTest::addColumn<bool>("background");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<int>("boxes");
        QTest::newRow("background, up to date") << true << true << false << 0;
        QTest::newRow("background, offline") << true << false << false << 0;
        QTest::newRow("user, offline") << false << false << false << 1;
    }

    void quietChecks()
    {
        QFETCH(bool, background);
        QFETCH(bool, online);
        QFETCH(bool, visible);
        QFETCH(int, boxes);
        // The feed offers nothing new, so an open window could not be explained by an offer.
        serveFeed("3.10.188.402");
        if (!online)
            SettingsFile::setValue("KeyvaneServices/OnlineProbeHost", "");
        Updater updater;
        updater.checkForUpdates(background);
        QCOMPARE(updater.isVisible(), visible);
        const auto shown = PlatformSimulation::instance()->messageBoxes();
        QCOMPARE(shown.size(), boxes);
        // first() needs a list with at least one entry, so the wording is checked only where a box
        // is expected.
        if (boxes) {
            QCOMPARE(shown.first().title, translation("Error", "错误"));
            QCOMPARE(shown.first().text, translation("NoNetwork", "无法连接到网络！"));
        }
        // Offline, the updater has to give up before it asks for the feed, so the peer sees no
        // GET. Online it sees exactly one.
        QCOMPARE(peer->requests("GET").size(), online ? 1 : 0);
    }

    // Only an installer whose signature verifies with the configured key is
    // opened, and only then is the quit signal sent.
    void install_data()
    {
        // The ranges column decides how the installer is fetched: "bytes" allows several parts, an
        // empty value leads to a single GET. Each flaw breaks one link of the signature check and
        // is put in place by install().
        QTest::addColumn<QString>("flaw");
        QTest::addColumn<QByteArray>("acceptRanges");
        QTest::addColumn<bool>("opens");
        QTest::newRow("signed, parts") << QString() << QByteArray("bytes") << true;
        QTest::newRow("signed, one GET") << QString() << QByteArray() << true;
        QTest::newRow("other key") << "other key" << QByteArray("bytes") << false;
        QTest::newRow("no signature") << "no signature" << QByteArray("bytes") << false;
        QTest::newRow("no public key") << "no key" << QByteArray("bytes") << false;
        QTest::newRow("tampered installer") << "tampered" << QByteArray() << false;
    }

    // Runs the whole update and checks that the outcome depends on the signature alone.
    void install()
    {
        QFETCH(QString, flaw);
        QFETCH(QByteArray, acceptRanges);
        QFETCH(bool, opens);
        peer->acceptRanges = acceptRanges;
        // Each flaw leaves the rest intact. The other key makes a proper signature that does not
        // match, and the altered installer keeps its length, so only the signature can give it
        // away.
        if (flaw == "other key")
            peer->setBody("/files/installer.bin.sig", KeyPair().sign(installerBytes()));
        else if (flaw == "no signature")
            peer->setStatus("/files/installer.bin.sig", 404);
        else if (flaw == "no key")
            SettingsFile::remove("KeyvaneUpdate/PublicKey");
        else if (flaw == "tampered")
            peer->setBody("/files/installer.bin", installerBytes().replace(100, 3, "bad"));

        Updater updater;
        QSignalSpy quit(&updater, &Updater::sigStartInstallNewVersion);
        // Keeps the number of opened files at the moment the quit signal arrives. The value 1
        // proves that the installer is opened first, and -1 would mean that the signal never came.
        int openedAtQuit = -1;
        connect(&updater, &Updater::sigStartInstallNewVersion, this, [&] { openedAtQuit = int(opened().size()); });
        updater.checkForUpdates(false);
        QVERIFY(QMetaObject::invokeMethod(&updater, "startUpdate"));

        // The download itself must be complete even when the installer is refused later. Only the
        // tampered row expects the altered bytes on disk.
        QCOMPARE(KVTest::readFile(installerPath()), opens || flaw != "tampered" ? installerBytes()
                                                                                 : installerBytes().replace(100, 3, "bad"));
        if (opens) {
            QTRY_COMPARE(quit.size(), 1);
            QCOMPARE(openedAtQuit, 1);
            QCOMPARE(opened().size(), 1);
            // Both paths are made canonical, because a symbolic link on the way to the folder
            // would make equal files look different.
            QCOMPARE(QFileInfo(opened().first().toLocalFile()).canonicalFilePath(),
                     QFileInfo(installerPath()).canonicalFilePath());
            QCOMPARE(PlatformSimulation::instance()->messageBoxes().size(), 0);
        } else {
            QTRY_COMPARE(PlatformSimulation::instance()->messageBoxes().size(), 1);
            const auto box = PlatformSimulation::instance()->messageBoxes().first();
            QCOMPARE(box.kind, QStringLiteral("Error"));
            QCOMPARE(box.title, translation("Error", "错误"));
            QVERIFY(box.text.startsWith("Download error: "));
            // Lets waiting events run first, so that a quit signal still in the queue would be
            // seen.
            QCoreApplication::processEvents();
            QCOMPARE(quit.size(), 0);
            QCOMPARE(opened().size(), 0);
            QVERIFY(updater.isVisible());
        }
        // The installer stays in the folder after a refusal too. Nothing else may remain, neither
        // parts nor the downloaded signature.
        QCOMPARE(updateFolderFiles(), QStringList{kInstallerName});
    }

    // Closing or cancelling (answered Ok) during the download stops it: no
    // installer, nothing opened, no quit. A cancel answered Cancel lets the
    // download go on.
    void stopDuringDownload_data()
    {
        // Each way of stopping is tried with both kinds of download, since several parts and a
        // single GET have different transfers to end.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QByteArray>("acceptRanges");
        QTest::addColumn<bool>("stopped");
        QTest::newRow("close, parts") << "close" << QByteArray("bytes") << true;
        QTest::newRow("close, one GET") << "close" << QByteArray() << true;
        QTest::newRow("cancel Ok, parts") << "cancel Ok" << QByteArray("bytes") << true;
        QTest::newRow("cancel Ok, one GET") << "cancel Ok" << QByteArray() << true;
        QTest::newRow("cancel answered Cancel") << "cancel Cancel" << QByteArray("bytes") << false;
    }

    void stopDuringDownload()
    {
        QFETCH(QString, how);
        QFETCH(QByteArray, acceptRanges);
        QFETCH(bool, stopped);
        peer->acceptRanges = acceptRanges;
        Updater updater;
        QSignalSpy quit(&updater, &Updater::sigStartInstallNewVersion);
        updater.checkForUpdates(false);
        // Holding back the GET answers keeps the download from finishing before it is stopped.
        // This is set after checkForUpdates(), whose own GET for the feed must be answered. The
        // row that goes on downloading needs its answers and is left out.
        if (stopped)
            peer->stallMethod = "GET";
        // Only the first GET triggers the action, although a download in parts sends several. The
        // check after startUpdate() makes sure that it was triggered at all.
        bool acted = false;
        connect(peer.get(), &HttpPeer::requestReceived, &updater, [&](const HttpPeer::Request &request) {
            // Other methods are passed over, so the action waits until the content itself is
            // requested.
            if (request.method != "GET" || acted)
                return;
            acted = true;
            // The action is queued for the updater's event loop, so the peer's signal handler
            // returns first. It then runs while startUpdate() is still waiting for the download.
            QMetaObject::invokeMethod(
                &updater,
                [&] {
                    if (how == "close") {
                        updater.close();
                    } else {
                        // cancelUpdate() asks for confirmation, so the answer has to be ready
                        // before the call.
                        PlatformSimulation::instance()->queueMessageBoxAnswer(
                            how == "cancel Ok" ? QMessageBox::Ok : QMessageBox::Cancel);
                        QMetaObject::invokeMethod(&updater, "cancelUpdate");
                    }
                },
                Qt::QueuedConnection);
        });
        QVERIFY(QMetaObject::invokeMethod(&updater, "startUpdate"));

        QVERIFY(acted);
        QCOMPARE(updater.isVisible(), !stopped);
        if (stopped) {
            // Gives late replies and queued signals a chance to do harm before the test states
            // that nothing was kept, opened or announced.
            QCoreApplication::processEvents();
            QCOMPARE(updateFolderFiles(), QStringList());
            QCOMPARE(opened().size(), 0);
            QCOMPARE(quit.size(), 0);
            QVERIFY(!updater.isDownloading());
        } else {
            // The refused cancel must leave the download whole, so it ends like an ordinary
            // installation.
            QTRY_COMPARE(quit.size(), 1);
            QCOMPARE(opened().size(), 1);
        }
    }

    // An installer whose body has no end stops at the download cap: the
    // window shows why, the file never grows past the cap, and nothing is
    // left in the update folder or opened.
    void endlessInstallerStopsAtTheCap_data()
    {
        // The cap has to hold for both kinds of download, so each row offers or withholds ranges.
        QTest::addColumn<QByteArray>("acceptRanges");
        QTest::newRow("ranges offered") << QByteArray("bytes");
        QTest::newRow("no ranges") << QByteArray();
    }

    void endlessInstallerStopsAtTheCap()
    {
        QFETCH(QByteArray, acceptRanges);
        // The cap is 2097152 bytes, and the same number must appear in the message shown to the
        // user.
        const qint64 cap = 2 << 20;
        KVDownloadLimits::setMaximumFileSize(cap);
        peer->acceptRanges = acceptRanges;
        peer->setEndlessBody("/files/installer.bin", 48 << 20);
        Updater updater;
        QSignalSpy quit(&updater, &Updater::sigStartInstallNewVersion);
        // The largest size seen in the update folder, measured each time the peer reports that it
        // has sent something. A look at the end would not do, because the folder is emptied by
        // then.
        qint64 largest = 0;
        connect(peer.get(), &HttpPeer::streamed, this,
                [&] { largest = qMax(largest, KVTest::bytesIn(Utilities::getKeyvaneUpdatePath())); });
        updater.checkForUpdates(false);
        auto *start = updater.findChild<QPushButton *>("startUpdateButton");
        QVERIFY(start->isVisible());

        QTest::mouseClick(start, Qt::LeftButton);

        QCOMPARE(updater.findChild<QLabel *>("messageLabel")->text(),
                 QString("Download error: The download passed the %1 bytes a file may take").arg(cap));
        // Shows that at least one measurement caught the file on disk. Without it the limit below
        // would hold for a file that was never seen.
        QVERIFY(largest > 0);
        QVERIFY2(largest <= cap, qPrintable(QString("the file grew to %1 bytes").arg(largest)));
        // 48 MiB is 24 times the cap. Staying below it shows that the transfer was broken off and
        // not read through and thrown away.
        QVERIFY(peer->streamedBytes() < 48 << 20);
        QCOMPARE(updateFolderFiles(), QStringList());
        QCOMPARE(KVTest::bytesIn(Utilities::getKeyvaneUpdatePath()), qint64(0));
        QCoreApplication::processEvents();
        QCOMPARE(opened().size(), 0);
        QCOMPARE(quit.size(), 0);
        QVERIFY(!updater.isDownloading());
    }

    void installerName_data()
    {
        // The name is the last part of the decoded path, and an empty name stands for a refused
        // address. The query does not count, even when it contains a slash.
        QTest::addColumn<QString>("fileURL");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "https://example.invalid/x/" + kInstallerName << kInstallerName;
        QTest::newRow("query") << "https://example.invalid/x/a.dmg?x=/b.dmg" << "a.dmg";
        QTest::newRow("no name") << "https://example.invalid/x/" << QString();
        QTest::newRow("dot dot") << "https://example.invalid/x/.." << QString();
        // The dots are decoded before the check, so this form is refused just like the plain one
        // above.
        QTest::newRow("encoded dot dot") << "https://example.invalid/x/%2E%2E" << QString();
        // After decoding, the path ends in ../../evil. Only what follows the last slash is kept,
        // so the file stays inside the update folder.
        QTest::newRow("encoded slash") << "https://example.invalid/x/..%2F..%2Fevil" << "evil";
    }

    void installerName()
    {
        QFETCH(QString, fileURL);
        QFETCH(QString, name);
        Updater updater;
        // Returns a full path in the update folder, not just the name, and an empty string when
        // the address gives no usable name.
        const QString path = updater.getFileName(fileURL);
        if (name.isEmpty()) {
            QCOMPARE(path, QString());
            return;
        }
        QCOMPARE(path, QDir::toNativeSeparators(Utilities::getKeyvaneUpdatePath() + "/" + name));
    }
};

KV_TEST_MAIN(TestUpdater)
#include "tst_updater.moc"
