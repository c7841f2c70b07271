/*
 * Ties the advertised room for a volume label to what the ISO, Joliet and UDF writers really
 * store. Two helpers write a label through a writer and read back what is left of it. The table
 * test then tries each file system at its limit and one character beyond it, and the last test
 * combines file systems.
 */
#include "storage/volume_label_room.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "foundation/unicode_text.h"
#include "storage/iso_volume_descriptor.h"
#include "storage/udf_descriptors.h"

namespace pelvor {
namespace volume_label_room_test {

// What each writer's volume identifier field keeps of a label.
std::string KeptByIso(const std::string& label, bool joliet) {
    // The identifier field is padded with spaces, which are trimmed here; for a field of nothing
    // but spaces npos + 1 is 0, and the result is empty.
    TIsoVD vd;
    vd.SetJoliet(joliet);
    vd.SetText(IsoText::VolumeIdentifier, label);
    std::string kept = vd.Text(IsoText::VolumeIdentifier);
    return kept.erase(kept.find_last_not_of(' ') + 1);
}

std::string KeptByUdf(const std::string& label) {
    std::array<std::uint8_t, 32> field{};
    WriteDString(field, Utf8ToUtf16(label));
    // The last byte of the field is the used length, compression byte included, and bounds what is
    // decoded.
    return Utf16ToUtf8(DecodeCs0(std::span(field).first(field.back())));
}

// A label of exactly the room survives each writer whole, one character more is cut: the room
// is what the writers keep.
TEST(VolumeLabelRoomTest, TheRoomIsWhatTheWritersKeep) {
    const std::string cyrillic = "\xD0\x96"; // needs 16-bit characters in UDF
    const struct {
        TVolumeLabelFileSystems written;
        std::string character;
        std::size_t room;
        std::string (*kept)(const std::string&);
    } cases[] = {
        {{.Iso = true}, "A", 32, [](const std::string& l) { return KeptByIso(l, false); }},
        {{.Joliet = true}, "A", 16, [](const std::string& l) { return KeptByIso(l, true); }},
        {{.Udf = true}, "A", 30, KeptByUdf},
        {{.Udf = true}, cyrillic, 15, KeptByUdf},
    };
    for (const auto& c : cases) {
        std::string label;
        for (std::size_t i = 0; i < c.room; ++i)
            label += c.character;
        // Names the label in a failure, as the four cases share the same checks.
        SCOPED_TRACE(label);
        EXPECT_EQ(VolumeLabelRoom(c.written, label), c.room);
        EXPECT_EQ(VolumeLabelLength(label), c.room);
        EXPECT_EQ(c.kept(label), label);
        // One character too many must be lost, or the stated room would be smaller than the real
        // one.
        EXPECT_NE(c.kept(label + c.character), label + c.character);
    }
}

TEST(VolumeLabelRoomTest, TheNarrowestFileSystemSetsTheRoom) {
    // Joliet allows 16 here, UDF 30 and ISO 32, and the smallest applies.
    EXPECT_EQ(VolumeLabelRoom({.Iso = true, .Joliet = true, .Udf = true}, "Holidays"), 16u);
    EXPECT_EQ(VolumeLabelRoom({.Iso = true, .Udf = true}, "Holidays"), 30u);
    EXPECT_GT(VolumeLabelRoom({}, "Holidays"), 1000u) << "nothing written, nothing cut";
}

} // namespace volume_label_room_test
} // namespace pelvor
