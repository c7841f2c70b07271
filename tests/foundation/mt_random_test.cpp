/*
 * Checks the CAST-256 cipher against a published vector and the Mersenne Twister against fixed
 * outputs. A state comes from MTCreate with a seed, MTNext draws from it and moves it on, and
 * MTSeedBytes stirs extra bytes into it. The stirring tests compare the state itself, the outputs
 * that follow, or both.
 */
#include "foundation/mt_random.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/cast256.h"

namespace pelvor {
namespace mt_random_test {

TEST(Cast256Test, EncryptsTheRfc2612TestVector) {
    // 128-bit key 2342bb9e fa38542c 0af75647 f29f615d, padded with zeros to 256 bits.
    const TCast256 cipher({0x2342BB9E, 0xFA38542C, 0x0AF75647, 0xF29F615D, 0, 0, 0, 0});
    const TCast256::Block expected = {0xC842A089, 0x72B43D20, 0x836C91D1, 0xB7530F6B};
    EXPECT_EQ(cipher.Encrypt({0, 0, 0, 0}), expected);
}

// Draws advance the caller's state, so a second call carries on where the first one stopped.
std::vector<std::uint32_t> Outputs(MTState& state, int count) {
    std::vector<std::uint32_t> outputs;
    for (int i = 0; i < count; ++i)
        outputs.push_back(MTNext(state));
    return outputs;
}

TEST(MTRandomTest, ReproducesThe1998ReferenceSequence) {
    const TMTStatePtr state = MTCreate(4357);
    // A thousand draws go past the generator's 624 state words, so the last three values also
    // cover a regenerated block.
    const auto outputs = Outputs(*state, 1000);
    EXPECT_EQ(
        std::vector<std::uint32_t>(outputs.begin(), outputs.begin() + 5),
        (std::vector<std::uint32_t>{3510405877, 4290933890, 2191955339, 564929546, 152112058}));
    EXPECT_EQ(std::vector<std::uint32_t>(outputs.end() - 3, outputs.end()),
              (std::vector<std::uint32_t>{3377853512, 1926697291, 1309179303}));
}

TEST(MTRandomTest, StirringWithNoBytesChangesNothing) {
    const TMTStatePtr stirred = MTCreate(99);
    // One draw moves the index on, so the comparison below would notice a call that resets it.
    MTNext(*stirred);
    const MTState before = *stirred;
    MTSeedBytes(*stirred, nullptr, 0);
    EXPECT_EQ(stirred->mt, before.mt);
    EXPECT_EQ(stirred->Index, before.Index);
}

TEST(MTRandomTest, StirringGivesTheKnownOutputsAndRegenerates) {
    const TMTStatePtr state = MTCreate(0x5A7E693B);
    const std::uint8_t counter[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    MTSeedBytes(*state, counter, sizeof(counter));
    EXPECT_EQ(Outputs(*state, 4),
              (std::vector<std::uint32_t>{0x6C054C0A, 0xD954F06D, 0x49968241, 0x53901A06}));

    MTSeedBytes(*state, counter, sizeof(counter)); // midway through the words
    // Stirring puts the index at the end of the words, so the next draw regenerates them and no
    // output comes from a half-used block.
    EXPECT_EQ(state->Index, MT_STATE_WORDS);
}

TEST(MTRandomTest, StirringWith33BytesUsesAFullChunkThenAPaddedOne) {
    std::uint8_t bytes[33];
    for (int i = 0; i < 33; ++i)
        bytes[i] = std::uint8_t(i);
    const TMTStatePtr once = MTCreate(1);
    MTSeedBytes(*once, bytes, sizeof(bytes));

    const TMTStatePtr inSteps = MTCreate(1);
    MTSeedBytes(*inSteps, bytes, 32);
    // The 33rd byte has the value 32 and the other 31 are zero. Equal states show that 33 bytes
    // are stirred in as the first 32 and then this padded chunk.
    std::uint8_t padded[32] = {32};
    MTSeedBytes(*inSteps, padded, sizeof(padded));
    EXPECT_EQ(once->mt, inSteps->mt);
    EXPECT_EQ(Outputs(*once, 2), (std::vector<std::uint32_t>{0xE03B360B, 0x5CB36CBF}));
}

} // namespace mt_random_test
} // namespace pelvor
