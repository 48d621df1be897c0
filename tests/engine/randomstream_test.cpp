// The random-pass stream: fresh keys give unrelated streams, a key regenerates its stream from
// any offset, and the bytes look uniform.

#include "engine/RandomStream.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Two separate rekey() calls must give different keys. Equal 4096-byte buffers from unrelated keys
// are so unlikely that a plain EXPECT_NE is enough, with no retry.
TEST(RandomStream, FreshKeysGiveDifferentStreams)
{
    RandomStream a, b;
    ASSERT_TRUE(a.rekey());
    ASSERT_TRUE(b.rekey());
    EXPECT_NE(a.key(), b.key());
    std::vector<uint8_t> x(4096), y(4096);
    ASSERT_TRUE(a.fill(x.data(), x.size(), 0));
    ASSERT_TRUE(b.fill(y.data(), y.size(), 0));
    EXPECT_NE(x, y);
    // Rekeying the same object changes the stream too.
    ASSERT_TRUE(a.rekey());
    std::vector<uint8_t> z(4096);
    ASSERT_TRUE(a.fill(z.data(), z.size(), 0));
    EXPECT_NE(x, z);
}

TEST(RandomStream, KeyRegeneratesAnyRangeOfTheStream)
{
    RandomStream writer;
    ASSERT_TRUE(writer.rekey());
    std::vector<uint8_t> whole(1 << 20);
    ASSERT_TRUE(writer.fill(whole.data(), whole.size(), 0));

    // The verifier never calls rekey(), so the copied key is its only link to the writer's stream.
    RandomStream verifier;
    verifier.setKey(writer.key());
    struct Range { uint64_t offset; size_t length; };
    // The ranges begin and end both on and off 16-byte boundaries: {15, 2} takes bytes 15 and 16,
    // one on each side, and the one at (1 << 20) - 3 ends on the last byte of whole. A new range
    // must keep offset + length within 1 << 20, or memcmp reads past whole.
    for (const Range r : {Range{0, 1}, Range{1, 15}, Range{15, 2}, Range{16, 16}, Range{17, 1000},
                          Range{4095, 70000}, Range{(1 << 20) - 3, 3}, Range{300000, 300001}}) {
        std::vector<uint8_t> part(r.length);
        ASSERT_TRUE(verifier.fill(part.data(), part.size(), r.offset));
        EXPECT_EQ(0, std::memcmp(part.data(), whole.data() + r.offset, r.length))
            << "offset " << r.offset << " length " << r.length;
    }
}

TEST(RandomStream, BytesAreUniform)
{
    RandomStream s;
    ASSERT_TRUE(s.rekey());
    std::vector<uint8_t> data(1 << 22);
    ASSERT_TRUE(s.fill(data.data(), data.size(), 0));
    std::array<double, 256> hist{};
    for (uint8_t b : data)
        hist[b] += 1;
    // 4194304 bytes over 256 values make 16384 expected per value; a count that is off by 128 adds
    // 128 * 128 / 16384 = 1 to chi.
    const double expected = double(data.size()) / 256;
    double chi = 0;
    for (double h : hist)
        chi += (h - expected) * (h - expected) / expected;
    // 255 degrees of freedom: the 99.99th percentile is about 355.
    EXPECT_LT(chi, 400.0);
}

TEST(RandomStream, WithoutKeyNothingIsProduced)
{
    // Neither rekey() nor setKey() has run on this object, so fill() has to refuse by returning
    // false.
    RandomStream s;
    std::vector<uint8_t> data(64, 0x11);
    EXPECT_FALSE(s.fill(data.data(), data.size(), 0));
}

} // namespace
