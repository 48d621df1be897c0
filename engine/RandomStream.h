#pragma once
// Pseudo-random data for the random overwrite passes: AES-128-CTR keystream (OpenSSL EVP, so
// AES-NI where the CPU has it) under a fresh key from getrandom for every pass. The stream is a
// pure function of key and byte offset, so a verification can regenerate what a pass wrote.

#include <array>
#include <cstddef>
#include <cstdint>

class RandomStream
{
public:
    RandomStream();
    ~RandomStream();
    RandomStream(const RandomStream&) = delete;
    RandomStream& operator=(const RandomStream&) = delete;

    // Draws a fresh key from getrandom. False (and the stream unusable) when the kernel gave
    // none: a random pass must then fail rather than write predictable data.
    bool rekey();
    bool hasKey() const { return m_keyed; }

    // Uses a given key (tests; regenerating the stream of a finished pass).
    void setKey(const std::array<uint8_t, 16>& key);
    const std::array<uint8_t, 16>& key() const { return m_key; }

    // Writes the `length` stream bytes that start at stream byte `offset` into `out`.
    // False when the cipher failed or no key is set.
    bool fill(uint8_t* out, size_t length, uint64_t offset);

private:
    std::array<uint8_t, 16> m_key{};
    bool m_keyed = false;
    void* m_ctx = nullptr; // EVP_CIPHER_CTX, reused across calls
};
