/*
 * Encrypts and decrypts data with AES-128 in CBC mode through OpenSSL. Both directions go through
 * run, which handles whole 16-byte blocks, while the document methods add or check the PKCS#7
 * padding themselves. Each run starts again from the stored key and vector, so no chaining carries
 * over between calls. The calls share one context, so an object must not be used by two threads at
 * once.
 */
#include "SimCipher.h"

SimCipher::SimCipher(const QByteArray& key, const QByteArray& iv)
    : m_key(key)
    , m_iv(iv)
    , m_context(EVP_CIPHER_CTX_new())
{
}

SimCipher::~SimCipher()
{
    EVP_CIPHER_CTX_free(m_context);
}

bool SimCipher::run(bool encrypt, const char* in, int n, QByteArray* out)
{
    if (!m_context || m_key.size() != 16 || m_iv.size() != 16 || n % 16 != 0)
        return false;
    const auto* key = reinterpret_cast<const unsigned char*>(m_key.constData());
    const auto* iv = reinterpret_cast<const unsigned char*>(m_iv.constData());
    if (EVP_CipherInit_ex(m_context, EVP_aes_128_cbc(), nullptr, key, iv, encrypt ? 1 : 0) != 1)
        return false;
    // With OpenSSL's padding off, output and input have the same length, so n bytes are enough for
    // the buffer.
    EVP_CIPHER_CTX_set_padding(m_context, 0);
    out->resize(n);
    auto* target = reinterpret_cast<unsigned char*>(out->data());
    int written = 0;
    if (EVP_CipherUpdate(m_context, target, &written, reinterpret_cast<const unsigned char*>(in), n) != 1)
        return false;
    int tail = 0;
    if (EVP_CipherFinal_ex(m_context, target + written, &tail) != 1)
        return false;
    return written + tail == n;
}

QByteArray SimCipher::encryptDocument(const QByteArray& document)
{
    // Lies in 1..16: 13 bytes get three bytes of value 3, and a multiple of 16 gets a full extra
    // block, so there is always padding to remove.
    const int padding = 16 - document.size() % 16;
    QByteArray plain = document;
    plain.append(QByteArray(padding, char(padding)));
    return encryptRaw(plain);
}

// The input must already be a multiple of 16 bytes; a failure returns an empty array.
QByteArray SimCipher::encryptRaw(const QByteArray& blocks)
{
    QByteArray out;
    if (!run(true, blocks.constData(), blocks.size(), &out))
        return QByteArray();
    return out;
}

bool SimCipher::decryptDocument(const char* data, int n, QByteArray* document, QString* error)
{
    QByteArray plain;
    if (n <= 0 || !run(false, data, n, &plain)) {
        *error = QStringLiteral("the frame could not be decrypted");
        return false;
    }
    // The cast keeps bytes from 128 up positive where char is signed.
    const int padding = static_cast<unsigned char>(plain.at(n - 1));
    if (padding < 1 || padding > 16) {
        *error = QStringLiteral("padding byte %1 is outside 1..16").arg(padding);
        return false;
    }
    for (int i = n - padding; i < n; ++i) {
        if (static_cast<unsigned char>(plain.at(i)) != padding) {
            *error = QStringLiteral("the last %1 bytes are not all %1 (PKCS#7 padding)").arg(padding);
            return false;
        }
    }
    // A single block made up of padding gives an empty document and still counts as success.
    // *document is written only on success.
    plain.truncate(n - padding);
    *document = plain;
    return true;
}
