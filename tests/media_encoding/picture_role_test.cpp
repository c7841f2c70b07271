// The picture headers a copy reads to place pictures without a presentation time: MPEG-1/2
// picture types and the sequence extension's low_delay flag, MPEG-4 VOP types, VOPs that are
// not coded (their bit found through the object layer's time resolution) and packed B-VOPs;
// headers cut short tell nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/encoding/picture_role.h"

namespace pelvor::test {
namespace picture_role_test {

// A start code and its payload written as bit groups ("0 00000001 ..."), padded with ones.
std::vector<std::uint8_t> Unit(std::uint8_t code, const std::string& bits) {
    std::vector<std::uint8_t> bytes{0, 0, 1, code};
    int used = 8;
    for (const char bit : bits) {
        if (bit == ' ') continue;
        if (used == 8) {
            bytes.push_back(0);
            used = 0;
        }
        if (bit == '1') bytes.back() |= std::uint8_t(0x80 >> used);
        ++used;
    }
    if (used < 8) bytes.back() |= std::uint8_t(0xFF >> used);
    return bytes;
}

std::vector<std::uint8_t> Joined(std::initializer_list<std::vector<std::uint8_t>> units) {
    std::vector<std::uint8_t> bytes;
    for (const auto& unit : units)
        bytes.insert(bytes.end(), unit.begin(), unit.end());
    return bytes;
}

// MPEG-1/2: temporal_reference (10 bits), picture_coding_type (3 bits).
const auto kIntra = Unit(0x00, "0000000000 001 0");
const auto kPredicted = Unit(0x00, "0000000011 010 0");
const auto kBidirectional = Unit(0x00, "0000000001 011 0");
// The sequence extension up to low_delay (bit 40).
std::vector<std::uint8_t> SequenceExtension(bool low_delay) {
    return Unit(0xB5, std::string("0001 01001000 1 01 00 00 000000000000 1 00000000 ") +
                          (low_delay ? "1" : "0") + " 00 00000");
}
// MPEG-4: an object layer with a time resolution of 25 (5 bits a time increment) and no
// control parameters, and VOPs of a type with their vop_coded bit.
const auto kObjectLayer = Unit(0x20, "0 00000001 0 0001 0 00 1 0000000000011001 1 0");
std::vector<std::uint8_t> Vop(const char* type, bool coded) {
    return Unit(0xB6, std::string(type) + " 0 1 00011 1 " + (coded ? "1" : "0"));
}

struct Case {
    const char* name;
    AVCodecID codec;
    std::vector<std::uint8_t> packet;
    EPictureRole role;
    bool holds_back;
};

TEST(PictureRole, ReadsEachPicturesPlaceFromItsHeaders) {
    const Case cases[] = {
        {"mpeg2 intra", AV_CODEC_ID_MPEG2VIDEO, kIntra, EPictureRole::Reference, false},
        {"mpeg2 B", AV_CODEC_ID_MPEG2VIDEO, kBidirectional, EPictureRole::ShownAsDecoded, true},
        {"mpeg2 without low delay", AV_CODEC_ID_MPEG2VIDEO,
         Joined({SequenceExtension(false), kPredicted}), EPictureRole::Reference, true},
        {"mpeg2 low delay", AV_CODEC_ID_MPEG2VIDEO, Joined({SequenceExtension(true), kPredicted}),
         EPictureRole::Reference, false},
        {"mpeg1 always holds back", AV_CODEC_ID_MPEG1VIDEO, kPredicted, EPictureRole::Reference,
         true},
        {"mpeg2 header cut short",
         AV_CODEC_ID_MPEG2VIDEO,
         {0, 0, 1, 0, 0},
         EPictureRole::Unknown,
         false},
        {"mpeg2 extension cut short",
         AV_CODEC_ID_MPEG2VIDEO,
         {0, 0, 1, 0xB5, 0x14, 0x80},
         EPictureRole::Unknown,
         false},
        {"mpeg4 P", AV_CODEC_ID_MPEG4, Joined({kObjectLayer, Vop("01", true)}),
         EPictureRole::Reference, false},
        {"mpeg4 not coded", AV_CODEC_ID_MPEG4, Joined({kObjectLayer, Vop("01", false)}),
         EPictureRole::ShownAsDecoded, false},
        // Without the object layer the bit cannot be found: a reference picture is assumed.
        {"mpeg4 not coded, no layer", AV_CODEC_ID_MPEG4, Vop("01", false), EPictureRole::Reference,
         false},
        {"mpeg4 B", AV_CODEC_ID_MPEG4, Vop("10", true), EPictureRole::ShownAsDecoded, true},
        {"mpeg4 packed", AV_CODEC_ID_MPEG4,
         Joined({kObjectLayer, Vop("01", true), Vop("10", true)}), EPictureRole::Reference, true},
        {"mpeg4 layer cut short", AV_CODEC_ID_MPEG4,
         Joined({{0, 0, 1, 0x20, 0x00}, Vop("01", false)}), EPictureRole::Reference, false},
        {"no start code", AV_CODEC_ID_MPEG2VIDEO, {1, 2, 3, 4, 5, 6}, EPictureRole::Unknown, false},
    };
    for (const Case& c : cases) {
        TPictureRoleReader reader(c.codec, nullptr, 0);
        EXPECT_EQ(reader.Read(c.packet.data(), int(c.packet.size())), c.role) << c.name;
        EXPECT_EQ(reader.holds_back(), c.holds_back) << c.name;
    }
}

TEST(PictureRole, TakesTheObjectLayerFromTheExtraData) {
    TPictureRoleReader reader(AV_CODEC_ID_MPEG4, kObjectLayer.data(), int(kObjectLayer.size()));
    const auto not_coded = Vop("01", false);
    EXPECT_EQ(reader.Read(not_coded.data(), int(not_coded.size())), EPictureRole::ShownAsDecoded);
}

} // namespace picture_role_test
} // namespace pelvor::test
