/*
 * Checks a signature over data that arrives in pieces, using OpenSSL's EVP calls. The constructor
 * reads the key and starts the digest, addData() feeds it and verify() finishes it once. m_failed
 * links the steps: a failure in one sets it, nothing clears it, and verify() then returns false.
 */
#include "InstallerSignature.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstring>

namespace {

EVP_PKEY* readP256Key(const QByteArray& pem)
{
    // The BIO reads the bytes of pem in place, so pem must stay alive until BIO_free().
    BIO* bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
    if (!bio)
        return nullptr;
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!key)
        return nullptr;
    char group[32] = {};
    size_t groupLength = 0;
    // The type is tested first because only some key types have a group. OpenSSL names P-256
    // "prime256v1"; a P-384 key reports "secp384r1" and is turned down.
    if (!EVP_PKEY_is_a(key, "EC")
        || EVP_PKEY_get_group_name(key, group, sizeof group, &groupLength) != 1
        || std::strcmp(group, "prime256v1") != 0) {
        // No smart pointer owns the key yet, so it is freed by hand.
        EVP_PKEY_free(key);
        return nullptr;
    }
    return key;
}

} // namespace

void InstallerSignature::KeyFree::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
void InstallerSignature::ContextFree::operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }

InstallerSignature::InstallerSignature(const QByteArray& publicKeyPem)
    : m_key(readP256Key(publicKeyPem)), m_context(EVP_MD_CTX_new())
{
    if (!m_key || !m_context
        || EVP_DigestVerifyInit(m_context.get(), nullptr, EVP_sha256(), nullptr, m_key.get()) != 1)
        m_failed = true;
    // Failures leave their reasons on the thread's error queue; nobody reads them.
    ERR_clear_error();
}

InstallerSignature::~InstallerSignature() = default;

bool InstallerSignature::hasValidKey() const
{
    return m_key != nullptr;
}

void InstallerSignature::addData(const char* data, qint64 size)
{
    if (m_failed || size <= 0)
        return;
    if (EVP_DigestVerifyUpdate(m_context.get(), data, static_cast<size_t>(size)) != 1) {
        m_failed = true;
        ERR_clear_error();
    }
}

bool InstallerSignature::verify(const QByteArray& signature)
{
    if (m_failed)
        return false;
    // Set before the signature is looked at, so even an empty one uses up the check.
    m_failed = true;
    if (signature.isEmpty())
        return false;
    const int result = EVP_DigestVerifyFinal(m_context.get(),
                                             reinterpret_cast<const unsigned char*>(signature.constData()),
                                             static_cast<size_t>(signature.size()));
    ERR_clear_error();
    // A mismatch gives 0 and other errors may give a negative value, so only exactly 1 counts as
    // success.
    return result == 1;
}
