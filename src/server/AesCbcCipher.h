#pragma once

#include <QByteArray>

#include <memory>

/// AES-128 in CBC mode with PKCS#7 padding. The block cipher is OpenSSL's, used one
/// block at a time; the chaining and the padding are done here so that every
/// message starts its chain from the vector. Not thread-safe: one owner thread.
class AesCbcCipher
{
public:
    static constexpr int BlockSize = 16;

    /// key and iv must be 16 bytes each; otherwise the cipher is not valid.
    AesCbcCipher(const QByteArray& key, const QByteArray& iv);
    ~AesCbcCipher();
    AesCbcCipher(const AesCbcCipher&) = delete;
    AesCbcCipher& operator=(const AesCbcCipher&) = delete;

    bool isValid() const;

    /// Encrypts length bytes in place, chaining from the vector; length must be a
    /// multiple of the block size.
    bool encrypt(char* data, qint64 length) const;
    /// The reverse of encrypt.
    bool decrypt(char* data, qint64 length) const;

    /// Length of plain text of the given length once padded: always one to
    /// sixteen bytes more.
    static qint64 paddedLength(qint64 length);
    /// Writes the padding into data[length .. paddedLength(length)).
    static void pad(char* data, qint64 length);
    /// Length of the padded plain text without its padding, or -1 when the padding
    /// is not valid PKCS#7.
    static qint64 unpaddedLength(const char* data, qint64 length);

private:
    struct Contexts;
    std::unique_ptr<Contexts> m_contexts;
    unsigned char m_iv[BlockSize];
};
