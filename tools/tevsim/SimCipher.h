#pragma once

#include <QByteArray>
#include <QString>

#include <openssl/evp.h>

/// AES-128-CBC over whole frames. Every frame starts its chain from the vector;
/// the padding (PKCS#7) is added and checked here rather than by EVP so that a
/// peer's wrong padding is reported as such.
class SimCipher
{
public:
    SimCipher(const QByteArray& key, const QByteArray& iv);
    ~SimCipher();
    SimCipher(const SimCipher&) = delete;
    SimCipher& operator=(const SimCipher&) = delete;

    /// Document plus padding, encrypted. Empty on a cipher failure.
    QByteArray encryptDocument(const QByteArray& document);
    /// Encrypts data whose length is a multiple of 16 as it is (the caller made the padding).
    QByteArray encryptRaw(const QByteArray& blocks);
    /// Decrypts n bytes (a multiple of 16) and strips the padding; false with a reason when
    /// the padding is wrong.
    bool decryptDocument(const char* data, int n, QByteArray* document, QString* error);

private:
    bool run(bool encrypt, const char* in, int n, QByteArray* out);

    QByteArray m_key;
    QByteArray m_iv;
    EVP_CIPHER_CTX* m_context = nullptr;
};
