#pragma once

#include <QByteArray>

#include <memory>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct evp_md_ctx_st EVP_MD_CTX;

/// Checks a downloaded installer against the maker's detached signature: ECDSA
/// over the NIST P-256 curve with SHA-256, the signature DER-encoded (what
/// "openssl dgst -sha256 -sign" writes). The installer's bytes are fed in as they
/// arrive, so the file is never read twice.
class InstallerSignature
{
public:
    /// publicKeyPem: a PEM "PUBLIC KEY" block of a P-256 key. Any other key leaves
    /// the check unable to succeed.
    explicit InstallerSignature(const QByteArray& publicKeyPem);
    ~InstallerSignature();
    InstallerSignature(const InstallerSignature&) = delete;
    InstallerSignature& operator=(const InstallerSignature&) = delete;

    bool hasValidKey() const;
    void addData(const char* data, qint64 size);
    /// Ends the check: true only when every byte given so far is signed by the key.
    /// Later calls return false.
    bool verify(const QByteArray& signature);

private:
    struct KeyFree { void operator()(EVP_PKEY* key) const; };
    struct ContextFree { void operator()(EVP_MD_CTX* context) const; };

    std::unique_ptr<EVP_PKEY, KeyFree> m_key;
    std::unique_ptr<EVP_MD_CTX, ContextFree> m_context;
    bool m_failed = false;
};
