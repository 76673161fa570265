/*
 * Encrypts and decrypts through OpenSSL's EVP interface. The text methods wrap the byte methods:
 * UTF-8 goes in, Base64 comes out, and decryption walks the same path backwards. Both directions
 * share one routine, so key handling and padding cannot drift apart.
 */
#include "KVLibrary/QtAESHandler.h"

#include <openssl/evp.h>

#include <memory>

namespace {

// The key is 16 bytes: longer keys are cut, shorter ones padded with zeros.
QByteArray normalisedKey(const QByteArray &key)
{
    // A 5-byte key gains 11 zero bytes; of a 20-byte key only the first 16 count.
    QByteArray k = key.left(16);
    k.append(QByteArray(16 - k.size(), '\0'));
    return k;
}

QByteArray run(const QByteArray &input, const QByteArray &key, bool encrypt, bool *ok)
{
    if (ok)
        *ok = false;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx)
        return {};
    const QByteArray k = normalisedKey(key);
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr,
                          reinterpret_cast<const unsigned char *>(k.constData()), nullptr, encrypt ? 1 : 0) != 1)
        return {};
    // Padding adds 1 to 16 bytes, so 16 bytes of input give 32 of output; the spare 32 cover that.
    QByteArray out(input.size() + 32, '\0');
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &written,
                         reinterpret_cast<const unsigned char *>(input.constData()), int(input.size())) != 1)
        return {};
    int tail = 0;
    // When decrypting, this checks the padding and fails if it is malformed, which leaves *ok
    // false.
    if (EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + written, &tail) != 1)
        return {};
    out.resize(written + tail);
    if (ok)
        *ok = true;
    return out;
}

} // namespace

QByteArray QtAESHandler::encryptECBBytes(const QByteArray &plain, const QByteArray &key)
{
    return run(plain, key, true, nullptr);
}

QByteArray QtAESHandler::decryptECBBytes(const QByteArray &cipher, const QByteArray &key, bool *ok)
{
    // Padded output is whole blocks and at least one, so other sizes are refused before OpenSSL
    // sees them.
    if (cipher.isEmpty() || cipher.size() % 16 != 0) {
        if (ok)
            *ok = false;
        return {};
    }
    return run(cipher, key, false, ok);
}

QString QtAESHandler::encryptECB(const QString &plainText, const QString &key)
{
    return QString::fromLatin1(encryptECBBytes(plainText.toUtf8(), key.toUtf8()).toBase64());
}

QString QtAESHandler::decryptECB(const QString &cipherText, const QString &key)
{
    const auto decoded = QByteArray::fromBase64Encoding(cipherText.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    bool ok = false;
    const QByteArray plain = decryptECBBytes(*decoded, key.toUtf8(), &ok);
    return ok ? QString::fromUtf8(plain) : QString();
}
