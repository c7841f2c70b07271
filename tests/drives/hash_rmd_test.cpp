/*
 * Checks THash_RMD in its 128-bit and 160-bit forms against known digests, across block boundaries
 * and after its state has been discarded. Digest does a whole run in the order the class needs,
 * which is size, Init, update, Final, and returns hex text to compare. The split-update test uses
 * that one-call result as its reference, so it relies on the known digests being right.
 */
#include "drives/pages/hash_rmd.h"

#include <gtest/gtest.h>
#include <string>

namespace pelvor {
namespace hash_rmd_test {

std::string Hex(std::span<const std::uint8_t> bytes) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t b : bytes) {
        // High nibble first, so 0x9c becomes "9c".
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

std::string Digest(std::int32_t bits, const std::string& message) {
    THash_RMD hash;
    hash.SetHashSize(bits);
    hash.Init();
    hash.UpdateStr(message);
    // Final gets room for the longest digest, 20 bytes; for 128 bits only the first 128 / 8 = 16
    // are compared.
    std::array<std::uint8_t, 20> digest{};
    hash.Final(digest);
    return Hex(std::span(digest).first(bits / 8));
}

struct Vector {
    std::string message;
    const char* rmd128;
    const char* rmd160;
};

// The test vectors published with RIPEMD-128 and RIPEMD-160.
const Vector kVectors[] = {
    {"", "cdf26213a150dc3ecb610f18f6b38b46", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
    {"a", "86be7afa339d0fc7cfc785e72f578d33", "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
    {"abc", "c14a12199c66e4ba84636b0f69144c77", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
    {"message digest", "9e327b3d6e523062afc1132d7df9d1b8",
     "5d0689ef49d2fae572b881b123a85ffa21595f36"},
    {"abcdefghijklmnopqrstuvwxyz", "fd2aa607f71dc8f510714922b371834e",
     "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "a1aa0689d0fafa2ddc22e88b49133a06",
     "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d1e959eb179c911faea4624c60c5c702", "b0e20b6e3116640286ed3a87a5713079b21f5189"},
    {std::string(1000000, 'a'), "4a7f5723f954eba1216c9d8f6320431f",
     "52783243c1697bdbe16d37f97f68f08325dc1528"},
};

TEST(HashRmdTest, PublishedVectors) {
    for (const Vector& v : kVectors) {
        if (!v.rmd128) continue;
        EXPECT_EQ(Digest(128, v.message), v.rmd128) << v.message.substr(0, 20);
        EXPECT_EQ(Digest(160, v.message), v.rmd160) << v.message.substr(0, 20);
    }
    // Eight times ten digits make 80 bytes, one full 64-byte block and 16 bytes of a second.
    std::string digits;
    for (int i = 0; i < 8; ++i)
        digits += "1234567890";
    EXPECT_EQ(Digest(128, digits), "3f45ef194732c2dbb2c4a2c769795fa3");
    EXPECT_EQ(Digest(160, digits), "9b752e45573d4b39f4dbd3323cab82bf63326bfb");
}

TEST(HashRmdTest, PaddingBoundaryAndSplitUpdates) {
    // 55 bytes pad in one block, 56 need a second; odd-sized updates change nothing.
    for (const std::size_t length : {55u, 56u, 63u, 64u, 65u, 130u}) {
        const std::string message(length, 'x');
        for (const std::int32_t bits : {128, 160}) {
            THash_RMD split;
            split.SetHashSize(bits);
            split.Init();
            // 7 does not divide 64, so in the longer messages a piece straddles the block end:
            // nine pieces reach byte 63 and the tenth covers bytes 63 to 69. For the last piece
            // substr stops at the end of the message.
            for (std::size_t at = 0; at < length; at += 7)
                split.UpdateStr(std::string_view(message).substr(at, 7));
            std::array<std::uint8_t, 20> digest{};
            split.Final(digest);
            EXPECT_EQ(Hex(std::span(digest).first(bits / 8)), Digest(bits, message)) << length;
        }
    }
}

TEST(HashRmdTest, SizeNameAndUninitialisedUse) {
    THash_RMD hash;
    EXPECT_EQ(hash.HashSize(), 160);
    EXPECT_EQ(hash.HashID(), HID_RIPEMD);
    // Only two sizes exist and other requests are moved to one of them: 100 becomes 128, while 129
    // is already past it and becomes 160.
    hash.SetHashSize(100);
    EXPECT_EQ(hash.HashSize(), 128);
    EXPECT_EQ(hash.HashName(), "RipeMD128");
    hash.SetHashSize(129);
    EXPECT_EQ(hash.HashSize(), 160);

    hash.Name = "PageHash";
    // Burn drops the state that Init set up, so Final and UpdateStr must both refuse until the
    // next Init.
    hash.Burn();
    std::array<std::uint8_t, 20> digest{};
    try {
        hash.Final(digest);
        FAIL() << "Final after Burn must raise";
    } catch (const EHashError& e) {
        EXPECT_STREQ(e.what(), "PageHash: not initialized");
    }
    try {
        hash.UpdateStr("x");
        FAIL() << "Update after Burn must raise";
    } catch (const EHashError& e) {
        // The prefixes differ: Final names the object by its Name, while UpdateStr uses the
        // algorithm's name for the current size, 160 after the request for 129.
        EXPECT_STREQ(e.what(), "RipeMD160: not initialized");
    }
}

} // namespace hash_rmd_test
} // namespace pelvor
