/*
 * Encrypts and decrypts a buffer in place, passing sixteen bytes at a time to OpenSSL's AES-128
 * and chaining the blocks itself. To encrypt, size the buffer with paddedLength, then call pad and
 * encrypt; to read a message, call decrypt and then unpaddedLength. The vector is copied at
 * construction and never advanced, so each call starts a new chain and a message must be passed
 * whole.
 */
#include "AesCbcCipher.h"

#include <openssl/evp.h>

#include <cstring>

struct AesCbcCipher::Contexts {
    EVP_CIPHER_CTX* encrypt = nullptr;
    EVP_CIPHER_CTX* decrypt = nullptr;
    // Either pointer may still be null after a wrong key size or a failed set-up;
    // EVP_CIPHER_CTX_free accepts null.
    ~Contexts()
    {
        EVP_CIPHER_CTX_free(encrypt);
        EVP_CIPHER_CTX_free(decrypt);
    }
};

namespace {
// ECB without padding is the bare block cipher: one call per block.
EVP_CIPHER_CTX* blockContext(const QByteArray& key, bool encrypt)
{
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (!context)
        return nullptr;
    const auto* rawKey = reinterpret_cast<const unsigned char*>(key.constData());
    // With padding on, a decrypting context would hold back the last block and cryptBlock would
    // see no output, so it is switched off.
    if (EVP_CipherInit_ex(context, EVP_aes_128_ecb(), nullptr, rawKey, nullptr, encrypt ? 1 : 0) != 1
        || EVP_CIPHER_CTX_set_padding(context, 0) != 1) {
        EVP_CIPHER_CTX_free(context);
        return nullptr;
    }
    return context;
}

bool cryptBlock(EVP_CIPHER_CTX* context, const unsigned char* in, unsigned char* out)
{
    int written = 0;
    return EVP_CipherUpdate(context, out, &written, in, AesCbcCipher::BlockSize) == 1
        && written == AesCbcCipher::BlockSize;
}
} // namespace

AesCbcCipher::AesCbcCipher(const QByteArray& key, const QByteArray& iv)
    : m_contexts(new Contexts)
{
    std::memset(m_iv, 0, sizeof m_iv);
    // Leaves both contexts null, which makes isValid false and encrypt and decrypt refuse to run.
    if (key.size() != BlockSize || iv.size() != BlockSize)
        return;
    std::memcpy(m_iv, iv.constData(), BlockSize);
    m_contexts->encrypt = blockContext(key, true);
    m_contexts->decrypt = blockContext(key, false);
}

AesCbcCipher::~AesCbcCipher() = default;

bool AesCbcCipher::isValid() const
{
    return m_contexts->encrypt && m_contexts->decrypt;
}

bool AesCbcCipher::encrypt(char* data, qint64 length) const
{
    if (!isValid() || length < 0 || length % BlockSize != 0)
        return false;
    auto* bytes = reinterpret_cast<unsigned char*>(data);
    // Points at the vector first and then at the cipher block just written, which later steps no
    // longer change.
    const unsigned char* previous = m_iv;
    unsigned char block[BlockSize];
    for (qint64 offset = 0; offset < length; offset += BlockSize) {
        unsigned char* current = bytes + offset;
        for (int i = 0; i < BlockSize; ++i)
            block[i] = current[i] ^ previous[i];
        if (!cryptBlock(m_contexts->encrypt, block, current))
            return false;
        previous = current;
    }
    return true;
}

bool AesCbcCipher::decrypt(char* data, qint64 length) const
{
    if (!isValid() || length < 0 || length % BlockSize != 0)
        return false;
    auto* bytes = reinterpret_cast<unsigned char*>(data);
    unsigned char previous[BlockSize];
    unsigned char cipherBlock[BlockSize];
    std::memcpy(previous, m_iv, BlockSize);
    for (qint64 offset = 0; offset < length; offset += BlockSize) {
        unsigned char* current = bytes + offset;
        // Kept aside: the block is overwritten by its plain text in place.
        std::memcpy(cipherBlock, current, BlockSize);
        if (!cryptBlock(m_contexts->decrypt, cipherBlock, current))
            return false;
        for (int i = 0; i < BlockSize; ++i)
            current[i] ^= previous[i];
        std::memcpy(previous, cipherBlock, BlockSize);
    }
    return true;
}

qint64 AesCbcCipher::paddedLength(qint64 length)
{
    // A length that already fills its blocks gains a whole extra one: 5 gives 16, 16 gives 32 and
    // 0 gives 16.
    return length + (BlockSize - length % BlockSize);
}

void AesCbcCipher::pad(char* data, qint64 length)
{
    const qint64 padding = paddedLength(length) - length;
    std::memset(data + length, int(padding), size_t(padding));
}

qint64 AesCbcCipher::unpaddedLength(const char* data, qint64 length)
{
    if (length < BlockSize || length % BlockSize != 0)
        return -1;
    const int padding = static_cast<unsigned char>(data[length - 1]);
    if (padding < 1 || padding > BlockSize)
        return -1;
    // Every padding byte must hold the count: 16 bytes ending in 3, 3, 3 give 13, and a block of
    // sixteen 16s gives 0.
    for (qint64 i = length - padding; i < length; ++i) {
        if (static_cast<unsigned char>(data[i]) != padding)
            return -1;
    }
    return length - padding;
}
