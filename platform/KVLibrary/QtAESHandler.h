#pragma once

#include <QByteArray>
#include <QString>

// AES-128 in ECB mode with PKCS#7 padding. Cipher texts are Base64 text, so
// they survive being stored as UTF-8 and read back.
class QtAESHandler
{
public:
    static QString encryptECB(const QString &plainText, const QString &key);
    // Returns an empty text when the input was not made with this key.
    static QString decryptECB(const QString &cipherText, const QString &key);

    static QByteArray encryptECBBytes(const QByteArray &plain, const QByteArray &key);
    static QByteArray decryptECBBytes(const QByteArray &cipher, const QByteArray &key, bool *ok = nullptr);
};
