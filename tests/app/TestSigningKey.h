/*
 * Generates a key pair in memory, hands out its public half as PEM text and signs data with the
 * private half using SHA-256. A failed key generation shows in isValid(), which is to be checked
 * before the other methods are used. Both of those return an empty array on failure.
 */
#pragma once

// A P-256 key pair made for one test run, to sign test installers as the maker
// signs real ones ("openssl dgst -sha256 -sign").

#include <QByteArray>

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

class TestSigningKey
{
public:
    TestSigningKey() : m_key(EVP_EC_gen("P-256")) {}
    ~TestSigningKey() { EVP_PKEY_free(m_key); }
    // The key is held by a raw pointer and freed in the destructor, so a copy would free it twice.
    TestSigningKey(const TestSigningKey&) = delete;
    TestSigningKey& operator=(const TestSigningKey&) = delete;

    bool isValid() const { return m_key != nullptr; }

    QByteArray publicKeyPem() const
    {
        BIO* bio = BIO_new(BIO_s_mem());
        QByteArray pem;
        if (PEM_write_bio_PUBKEY(bio, m_key) == 1) {
            char* data = nullptr;
            const long size = BIO_get_mem_data(bio, &data);
            // The bytes belong to the BIO, so they are copied before it is freed.
            pem = QByteArray(data, int(size));
        }
        BIO_free(bio);
        return pem;
    }

    QByteArray sign(const QByteArray& data) const
    {
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        QByteArray signature;
        size_t size = 0;
        // The first EVP_DigestSign() call has no output buffer and reports the largest possible
        // size, 72 bytes for P-256. The DER signature can be shorter, say 71, so the array is cut
        // to the size that the second call reports.
        if (EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, m_key) == 1
            && EVP_DigestSign(context, nullptr, &size,
                              reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) == 1) {
            signature.resize(int(size));
            if (EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size,
                               reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) == 1)
                signature.resize(int(size));
            else
                signature.clear();
        }
        EVP_MD_CTX_free(context);
        return signature;
    }

private:
    EVP_PKEY* m_key;
};
