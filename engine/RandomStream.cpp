#include "engine/RandomStream.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <sys/random.h>

RandomStream::RandomStream()
    : m_ctx(EVP_CIPHER_CTX_new())
{
}

RandomStream::~RandomStream()
{
    EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(m_ctx));
    OPENSSL_cleanse(m_key.data(), m_key.size());
}

bool RandomStream::rekey()
{
    m_keyed = false;
    size_t got = 0;
    while (got < m_key.size()) {
        const ssize_t n = ::getrandom(m_key.data() + got, m_key.size() - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        got += size_t(n);
    }
    m_keyed = true;
    return true;
}

void RandomStream::setKey(const std::array<uint8_t, 16>& key)
{
    m_key = key;
    m_keyed = true;
}

bool RandomStream::fill(uint8_t* out, size_t length, uint64_t offset)
{
    auto* ctx = static_cast<EVP_CIPHER_CTX*>(m_ctx);
    if (!m_keyed || !ctx)
        return false;
    if (length == 0)
        return true;

    // The counter block is the big-endian number of the 16-byte block that holds `offset`, so
    // any range of the stream can be produced on its own.
    const uint64_t block = offset / 16;
    const size_t skip = size_t(offset % 16);
    uint8_t iv[16] = {};
    for (int i = 0; i < 8; ++i)
        iv[15 - i] = uint8_t(block >> (8 * i));
    if (EVP_EncryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr, m_key.data(), iv) != 1)
        return false;

    int outLen = 0;
    if (skip) {
        uint8_t head[16] = {};
        if (EVP_EncryptUpdate(ctx, head, &outLen, head, 16) != 1)
            return false;
        const size_t n = std::min(length, 16 - skip);
        std::memcpy(out, head + skip, n);
        out += n;
        length -= n;
    }
    // The keystream is the encryption of zeros, produced in place. Slices small enough for the
    // CPU cache keep the zeroing and the encryption to one trip through memory.
    constexpr size_t kSlice = size_t(256) << 10;
    while (length > 0) {
        const size_t n = std::min(length, kSlice);
        std::memset(out, 0, n);
        if (EVP_EncryptUpdate(ctx, out, &outLen, out, int(n)) != 1 || size_t(outLen) != n)
            return false;
        out += n;
        length -= n;
    }
    return true;
}
