/*
 * Keeps the sign-in token, the user info and the package files enciphered with one data key, and
 * reads them back. User info and packages pass through writeWrappedCipherFile and
 * readWrappedCipherFile, which put filler around the cipher text; the token carries its filler
 * inside the plain text and lives in an INI store. The manifest and icon readers prefer an
 * enciphered file to plain JSON. decryptImageGif undoes a byte layout of its own without using the
 * key.
 */
#include "KVCommon/src/Utilities.h"

#include "KVCommon/src/SettingsFile.h"
#include "KVLibrary/QtAESHandler.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace {

const char *const kDefaultDataKey = "3K8p2w5r7t1y6u04";
// Writers and readers both cut by these two lengths, so changing one makes tokens or files that
// are already stored unreadable.
const int kTokenFillerLength = 16;
const int kFileFillerLength = 32;

const char *const kTokenStoreFile = "Brightwell/KeyvaneAccount.conf";
const char *const kTokenKey = "BrightwellAccount/KeyvaneToken";

// ".mbg" layout: the head is the first kMbgSplitOffset bytes; head and body
// each end with kMbgTailFiller filler bytes; the head starts with
// kMbgLeadFiller filler bytes; the next kMbgMaskedCount bytes are XOR-ed.
const int kMbgSplitOffset = 128;
const int kMbgTailFiller = 8;
const int kMbgLeadFiller = 16;
const int kMbgMaskedCount = 32;
const char kMbgMask = char(0x6B);

// Must draw only characters that isFiller() accepts, or getUserToken() would reject tokens that
// were saved correctly.
QString filler(int length)
{
    return Utilities::getRandomString(unsigned(length), true, true, true);
}

// Whether the text could be one: ASCII letters, digits and "/+=" only.
bool isFiller(const QString &text)
{
    for (const QChar c : text) {
        // isLetterOrNumber() also accepts letters outside ASCII, such as accented ones, which the
        // code point limit shuts out.
        const bool letterOrDigit = c.unicode() < 0x80 && c.isLetterOrNumber();
        if (!letterOrDigit && c != u'/' && c != u'+' && c != u'=')
            return false;
    }
    return true;
}

QString tokenStorePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/" + kTokenStoreFile;
}

QString userInfoPath()
{
    return QDir::toNativeSeparators(Utilities::getAppDataLocation() + "/" + "space" + "/" + "user.info");
}

// Filler, cipher text of the plain text, filler; written atomically.
bool writeWrappedCipherFile(const QString &path, const QString &plain)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(filler(kFileFillerLength).toUtf8());
    file.write(QtAESHandler::encryptECB(plain, Utilities::getDataKey()).toUtf8());
    file.write(filler(kFileFillerLength).toUtf8());
    // commit() also returns false when an earlier write failed, so the three writes need no checks
    // of their own. The previous file stays in place until the commit succeeds.
    return file.commit();
}

// The deciphered text of a filler-wrapped cipher file; empty when the file
// is missing, too short or not enciphered with the data key.
QString readWrappedCipherFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    file.close();
    // The filler is ASCII, so 32 characters are 32 bytes and cutting by bytes is exact. A file of
    // 100 bytes leaves 36 bytes of cipher text; 64 bytes or fewer leave nothing to decipher.
    if (bytes.size() <= 2 * kFileFillerLength)
        return {};
    const QByteArray body = bytes.mid(kFileFillerLength, bytes.size() - 2 * kFileFillerLength);
    return QtAESHandler::decryptECB(QString::fromUtf8(body), Utilities::getDataKey());
}

// A parse error leaves a null document, whose compact form is empty text; *valid is what tells the
// caller that this happened.
QString compactJson(const QByteArray &json, bool *valid)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    *valid = error.error == QJsonParseError::NoError;
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

QString packageFileName(const QString &target)
{
    return target.endsWith(QLatin1String(".loadingPackage")) ? target : target + ".loadingPackage";
}

bool writePackageFile(const QString &plain, const QString &target)
{
    const QString folder = QFileInfo(target).absolutePath();
    // QSaveFile does not create missing folders, so the whole path to the target is made first.
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        return false;
    return writeWrappedCipherFile(packageFileName(target), plain);
}

} // namespace

// ---- protected user data ----------------------------------------------------

QString Utilities::getDataKey()
{
    // The same key enciphers and deciphers, so after this setting changes, tokens and files
    // written earlier can no longer be read.
    return SettingsFile::value("KeyvaneDataKey/DataKey", QString::fromLatin1(kDefaultDataKey)).toString();
}

void Utilities::saveUserToken(const QString &token)
{
    const QString plain = filler(kTokenFillerLength) + token + filler(kTokenFillerLength);
    const QByteArray cipher = QtAESHandler::encryptECB(plain, getDataKey()).toUtf8();

    // Owner-only from the first byte: the settings layer keeps the
    // permissions of an existing file when it rewrites it.
    const QString path = tokenStorePath();
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!QFileInfo::exists(path)) {
        // This object closes the file at the end of the block, before QSettings opens the same
        // path.
        QFile create(path);
        if (!create.open(QIODevice::WriteOnly, ownerOnly)) {
            qWarning().noquote() << "Unable to create the token store" << path;
            return;
        }
    }
    {
        QSettings store(path, QSettings::IniFormat);
        store.setValue(kTokenKey, cipher);
        store.sync();
        if (store.status() != QSettings::NoError)
            qWarning().noquote() << "Unable to write the token store" << path;
    }
    // Covers a store that already existed with wider permissions, for which the creation branch
    // above was skipped.
    QFile::setPermissions(path, ownerOnly);
}

QString Utilities::getUserToken()
{
    const QString path = tokenStorePath();
    if (!QFileInfo::exists(path))
        return {};
    const QSettings store(path, QSettings::IniFormat);
    const QString cipher = QString::fromUtf8(store.value(kTokenKey).toByteArray());
    const QString plain = QtAESHandler::decryptECB(cipher, getDataKey());
    // A signed-out store holds only the two fillers. A wrong key can pass
    // the padding check by chance; its text does not start and end in fillers.
    if (plain.size() <= 2 * kTokenFillerLength || !isFiller(plain.left(kTokenFillerLength))
        || !isFiller(plain.right(kTokenFillerLength)))
        return {};
    // A token of 40 characters was stored as 16 + 40 + 16 = 72, so mid(16, 40) recovers it.
    return plain.mid(kTokenFillerLength, plain.size() - 2 * kTokenFillerLength);
}

void Utilities::saveLocalUserInfo(const QString &json)
{
    bool valid = false;
    writeWrappedCipherFile(userInfoPath(), compactJson(json.toUtf8(), &valid));
}

QString Utilities::getLocalUserInfo()
{
    return readWrappedCipherFile(userInfoPath());
}

// ---- package files ----------------------------------------------------------

bool Utilities::isEncryptedPackage(const QString &path)
{
    if (path.endsWith(QLatin1String(".kvIconPack")))
        return QFileInfo::exists(path + "/" + "manifest.loadingPackage")
               || QFileInfo::exists(path + "/" + "icons.loadingPackage");
    if (path.endsWith(QLatin1String("kvPlugin")) || path.endsWith(QLatin1String(".kvProfile")))
        return QFileInfo::exists(path + "/" + "manifest.loadingPackage");
    return false;
}

// An enciphered manifest wins by existing: if it cannot be deciphered the result is an empty
// object, and manifest.json is not tried. A root that is not an object also gives an empty one.
QJsonObject Utilities::getManifestJsonData(const QString &dir)
{
    const QString encrypted = QDir::toNativeSeparators(dir + "/" + "manifest.loadingPackage");
    if (QFileInfo::exists(encrypted))
        return decryptAsManifestJson(encrypted);
    QFile plain(QDir::toNativeSeparators(dir + "/" + "manifest.json"));
    if (!plain.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(plain.readAll()).object();
}

QJsonObject Utilities::decryptAsManifestJson(const QString &file)
{
    return QJsonDocument::fromJson(readWrappedCipherFile(file).toUtf8()).object();
}

// Follows the same precedence as the manifest, but expects an array at the root; an object there
// yields an empty array.
QJsonArray Utilities::getIconsJsonData(const QString &dir)
{
    const QString encrypted = QDir::toNativeSeparators(dir + "/" + "icons.loadingPackage");
    if (QFileInfo::exists(encrypted))
        return decryptAsIconsJson(encrypted);
    QFile plain(QDir::toNativeSeparators(dir + "/" + "icons.json"));
    if (!plain.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(plain.readAll()).array();
}

QJsonArray Utilities::decryptAsIconsJson(const QString &file)
{
    return QJsonDocument::fromJson(readWrappedCipherFile(file).toUtf8()).array();
}

// For a file of 200 bytes the head shrinks from 128 to 120 and then 104 bytes and the body from 72
// to 64, so 168 bytes come out. Files of 128 bytes or fewer give an empty result.
QByteArray Utilities::decryptImageGif(const QString &file)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = input.readAll();
    if (bytes.size() <= kMbgSplitOffset)
        return {};
    QByteArray head = bytes.left(kMbgSplitOffset);
    QByteArray body = bytes.mid(kMbgSplitOffset);
    body.chop(kMbgTailFiller);
    head.chop(kMbgTailFiller);
    head.remove(0, kMbgLeadFiller);
    // XOR with the same mask is its own inverse. The lead filler has to be removed first, because
    // the masked bytes are counted from the first byte after it.
    for (int i = 0; i < kMbgMaskedCount && i < head.size(); ++i)
        head[i] = char(head.at(i) ^ kMbgMask);
    return head + body;
}

bool Utilities::createLoadingPackageFile(const QJsonDocument &document, const QString &target)
{
    if (document.isEmpty())
        return false;
    return writePackageFile(QString::fromUtf8(document.toJson(QJsonDocument::Compact)), target);
}

bool Utilities::createLoadingPackageFile(const QByteArray &json, const QString &target)
{
    if (json.isEmpty())
        return false;
    bool valid = false;
    const QString plain = compactJson(json, &valid);
    // Invalid JSON would replace the package's content with nothing.
    if (!valid)
        return false;
    return writePackageFile(plain, target);
}

// A QString argument is the path of a file to read, while the QByteArray overload takes the JSON
// text itself, so the argument's type decides the meaning. An unreadable file returns false before
// the target is touched.
bool Utilities::createLoadingPackageFile(const QString &jsonFile, const QString &target)
{
    QFile file(jsonFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray json = file.readAll();
    file.close();
    return createLoadingPackageFile(json, target);
}
