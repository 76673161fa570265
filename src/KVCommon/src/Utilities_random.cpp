/*
 * Draws random text and compares hashed sign-in values. The getRandomString overloads end in the
 * four-argument one, which picks characters from the set alphabet() assembles; the range overload
 * chooses a length first. The server port and the salt are drawn through them, while the secret
 * and the authentication check share one SHA-256 helper.
 */
#include "KVCommon/src/Utilities.h"

#include <QCryptographicHash>
#include <QRandomGenerator64>

namespace {

// Digits 0-5 appear three times and 6-9 twice when letters are included.
const char *const kLetterDigits = "00011122233344455566778899";
const char *const kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char *const kLower = "abcdefghijklmnopqrstuvwxyz";
const char *const kDigits = "0123456789";
const char *const kExtension = "/+=";

// Digits are added in every case, so the set is never empty and bounded() always gets a positive
// limit. Both cases plus the extension give 26 + 26 + 26 + 3 = 81 entries.
QByteArray alphabet(bool upper, bool lower, bool extend)
{
    QByteArray entries;
    if (upper)
        entries += kUpper;
    if (lower)
        entries += kLower;
    entries += (upper || lower) ? kLetterDigits : kDigits;
    if (extend)
        entries += kExtension;
    return entries;
}

QString base64Sha256(const QString &first, const QString &second)
{
    const QByteArray digest = QCryptographicHash::hash(first.toUtf8() + second.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64());
}

} // namespace

QString Utilities::getRandomString(unsigned int length, bool upper, bool lower)
{
    return getRandomString(length, upper, lower, false);
}

QString Utilities::getRandomString(unsigned int length, bool upper, bool lower, bool extend)
{
    const QByteArray entries = alphabet(upper, lower, extend);
    QString result;
    result.reserve(int(length));
    auto *generator = QRandomGenerator64::global();
    for (unsigned int i = 0; i < length; ++i)
        result.append(QLatin1Char(entries.at(int(generator->bounded(quint32(entries.size()))))));
    return result;
}

// Both bounds are inclusive: 4 and 5 give two choices, so 0 or 1 is added to 4. A maximum below
// the minimum is itself the length: 5 and 3 give 3 characters.
QString Utilities::getRandomString(unsigned int minimum, unsigned int maximum, bool upper, bool lower, bool extend)
{
    unsigned int length = maximum;
    if (maximum >= minimum) {
        const quint32 choices = maximum - minimum + 1;
        // A full 32-bit range (0 .. UINT_MAX) has 2^32 choices, which wraps to 0.
        length = choices == 0 ? QRandomGenerator64::global()->generate()
                              : minimum + QRandomGenerator64::global()->bounded(choices);
    }
    return getRandomString(length, upper, lower, extend);
}

quint16 Utilities::getsARandomServerPort()
{
    // "70000" overflows ushort and clears ok, and "00080" parses to 80; both are drawn again until
    // the value lies in 1024 to 65535.
    for (;;) {
        bool ok = false;
        const ushort port = getRandomString(4, 5, false, false, false).toUShort(&ok);
        if (ok && port > 1023)
            return port;
    }
}

QString Utilities::generateSalt()
{
    return getRandomString(32, true, true);
}

QString Utilities::generateSecret(const QString &password, const QString &salt)
{
    return base64Sha256(password, salt);
}

bool Utilities::checkAuthenticationString(const QString &secret, const QString &challenge,
                                          const QString &authentication)
{
    // The secret is hashed before the challenge, and the Base64 texts must match exactly, case and
    // padding included.
    return base64Sha256(secret, challenge) == authentication;
}
