/*
 * Checks the bounds-checked access layer under the IFO tables, and the video, audio and subpicture
 * attribute block built on it. Most tests attach a part to a plain byte vector, write through the
 * setters and inspect the raw bytes, or plant bytes and read them through the getters. This works
 * because an attached part uses the caller's buffer in place, so the buffer must outlive the part
 * and keep its address. The allocation tests use parts that own their image instead.
 */
#include "dvd/ifo/ifo_part.h"

#include <array>
#include <gtest/gtest.h>

#include "dvd/ifo/ifo_video_attributes.h"

namespace pelvor {
namespace ifo_part_test {

// A table over a caller's buffer, as an IFO file attaches its tables.
struct Window {
    // The part points into bytes, so resizing the vector or copying a Window would leave the part
    // on the wrong buffer. Declaring bytes first also means it is destroyed after the part.
    explicit Window(std::size_t size) : bytes(size, 0) { part.SetTableBase(bytes.data(), size); }
    std::vector<std::uint8_t> bytes;
    TIfoPart part;
};

TEST(BcdTimeTest, WritesAndReadsTimeCodes) {
    struct Case {
        std::uint32_t frames;
        std::uint8_t fps;
        std::array<std::uint8_t, 4> bytes;
    };
    // Hours, minutes, seconds and frames are one BCD byte apiece, with the rate in the top two
    // bits of the last: 01 for 25, 11 for 30. 111702 frames at 30 are 3723 s and 12 frames, or
    // 1:02:03, and 0xC0 with BCD 12 gives 0xD2.
    const Case cases[] = {
        {90000, 25, {0x01, 0x00, 0x00, 0x40}},
        {0, 30, {0x00, 0x00, 0x00, 0xC0}},
        {111702, 30, {0x01, 0x02, 0x03, 0xD2}},
    };
    for (const Case& c : cases) {
        Window w(4);
        w.part.SetFps(c.fps);
        w.part.setFrame(0, c.frames);
        EXPECT_EQ(w.bytes, std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.end()));
        // Switching to the other rate first proves that GetFrame takes the rate from the stored
        // flag and leaves it as the part's current rate.
        w.part.SetFps(c.fps == 25 ? 30 : 25);
        EXPECT_EQ(w.part.GetFrame(0), c.frames);
        EXPECT_EQ(w.part.Fps(), c.fps);
    }
}

TEST(BcdTimeTest, FlagZeroReadsAsThirtyFrames) {
    Window w(4);
    // The top two bits are 00 and the rest is BCD 15, so the count is 15 and the rate becomes 30
    // despite the 25 set below.
    w.bytes[3] = 0x15;
    w.part.SetFps(25);
    EXPECT_EQ(w.part.GetFrame(0), 15u);
    EXPECT_EQ(w.part.Fps(), 30);
}

TEST(IfoPartTest, OnlyTwentyFiveAndThirtyFramesPerSecond) {
    TIfoPart part;
    EXPECT_THROW(part.SetFps(24), EIfoError);
    EXPECT_THROW(part.SetFps(230), EIfoError);
    // A refused rate changes nothing: the part still has the 30 it started with.
    EXPECT_EQ(part.Fps(), 30);
    EXPECT_NO_THROW(part.SetFps(25));
    EXPECT_NO_THROW(part.SetFps(30));
}

TEST(IfoPartTest, LanguageCodesAreLowerCaseAndEmptyWhenZero) {
    Window w(2);
    w.part.SetIso639LangCode(0, "EN");
    EXPECT_EQ(w.bytes, (std::vector<std::uint8_t>{0x65, 0x6E}));
    EXPECT_EQ(w.part.GetIso639LangCode(0), "en");
    // Text shorter than two characters clears both bytes instead of storing half a code, and the
    // zeros read back as an empty string.
    for (const char* shortText : {"E", ""}) {
        w.part.SetIso639LangCode(0, shortText);
        EXPECT_EQ(w.bytes, (std::vector<std::uint8_t>{0, 0}));
        EXPECT_EQ(w.part.GetIso639LangCode(0), "");
    }
}

TEST(IfoPartTest, AccessOutsideTheImageReadsZeroAndWritesNothing) {
    Window w(6);
    w.part.setDWords(0, 0x01020304);
    // Needs bytes 4 to 7 but the image ends at 5, so the whole write is dropped, not cut to the
    // part that fits.
    w.part.setDWords(4, 0xFFFFFFFF); // two bytes short
    EXPECT_EQ(w.bytes[4], 0);
    EXPECT_EQ(w.part.GetDWords(4), 0u);
    EXPECT_EQ(w.part.GetWords(4), 0u);
    // The largest offset there is: a check that added the access size to it would wrap round to a
    // small number and let the read through.
    EXPECT_EQ(w.part.GetBytes(~std::size_t{0}), 0);
    EXPECT_EQ(w.part.GetDWords(0), 0x01020304u);
    TIfoPart empty;
    EXPECT_EQ(empty.GetDWords(0), 0u);
}

// Allocation keeps what an owned image held and zeroes the growth.
class GrowingPart : public TIfoPart {
public:
    using TIfoPart::AllocTable;
};

TEST(IfoPartTest, AllocTableKeepsOwnedBytesAndZeroesTheRest) {
    GrowingPart part;
    ASSERT_TRUE(part.AllocTable(40));
    // The non-zero fill tells kept bytes from zeroed ones after the image grows.
    for (std::size_t i = 0; i < 40; ++i)
        part.setBytes(i, 0xAA);
    ASSERT_TRUE(part.AllocTable(100));
    EXPECT_EQ(part.TableSize(), 100);
    EXPECT_EQ(part.GetBytes(39), 0xAA);
    for (std::size_t i = 40; i < 100; ++i)
        ASSERT_EQ(part.GetBytes(i), 0) << i;
    // A size of zero returns false, yet it still drops the old image.
    EXPECT_FALSE(part.AllocTable(0));
    EXPECT_TRUE(part.Empty());
}

TEST(IfoPartTest, AttachingAtOffsetsOfTheParent) {
    GrowingPart parent;
    parent.AllocTable(4096);
    TIfoPart table(&parent);
    EXPECT_TRUE(table.SetTableAtOffset(2048));
    EXPECT_EQ(table.TableBase(), parent.TableBase() + 2048);
    EXPECT_EQ(table.Available(), 2048u);
    // Offset 0 means the table is absent: the call succeeds but detaches the table, unlike a
    // negative offset, which is refused.
    EXPECT_TRUE(table.SetTableAtOffset(0));
    EXPECT_TRUE(table.Empty());
    EXPECT_FALSE(table.SetTableAtOffset(-2048));
    // An offset past the parent's image is refused rather than attached outside it.
    EXPECT_FALSE(table.SetTableAtOffset(4096));
    EXPECT_TRUE(table.Empty());
}

// Builds a zeroed attribute block with head placed at offset at. The copy is unchecked, so at plus
// the length of head must stay within BlockSize.
std::vector<std::uint8_t> Block(std::initializer_list<std::uint8_t> head, std::size_t at = 0) {
    std::vector<std::uint8_t> bytes(TIFOVideoAttributes::BlockSize, 0);
    std::copy(head.begin(), head.end(), bytes.begin() + at);
    return bytes;
}

TEST(IfoVideoAttributesTest, VideoAttributes) {
    struct Case {
        std::uint8_t b0, b1;
        unsigned standard, aspect, width, height;
        const char* resolution;
    };
    // From the top, the first byte holds coding mode, standard and aspect in two bits each: 0x5C
    // is 01 01 11 00, so mode 1, standard 1, aspect 3. Standard 2 has no known picture size, hence
    // 0x0 and an empty name.
    const Case cases[] = {
        {0x4C, 0x00, 0, 3, 720, 480, "720x480 (NTSC)"},
        {0x5C, 0x18, 1, 3, 352, 288, "352x288 (PAL)"},
        {0x60, 0x00, 2, 0, 0, 0, "0x0 ()"},
    };
    for (const Case& c : cases) {
        auto bytes = Block({c.b0, c.b1});
        TIFOVideoAttributes a;
        a.SetTableBase(bytes.data(), bytes.size());
        EXPECT_EQ(a.CodingMode(), 1u);
        EXPECT_EQ(a.CodingModeAsString(), "Mpeg-2");
        EXPECT_EQ(a.Standard(), c.standard);
        EXPECT_EQ(a.AspectRatio(), c.aspect);
        EXPECT_EQ(a.Width(), c.width);
        EXPECT_EQ(a.Height(), c.height);
        EXPECT_EQ(a.ResolutionAsString(), c.resolution);
    }
}

// The source resolution is bits 4-3 of the second byte (dvdauthor writes a half-D1 PAL
// title set as 53 10); the letterbox flag below it and the bit-rate flag above it leave it be.
TEST(IfoVideoAttributesTest, ResolutionCodesOfBothStandards) {
    struct Case {
        std::uint8_t b0, b1;
        unsigned width, height;
        bool letterboxed, cbr;
    };
    // In the last row 0x35 is 0011 0101: bits 4-3 are 10, which gives width 352, while bits 5 and
    // 2 are the two flags.
    const Case cases[] = {
        {0x40, 0x00, 720, 480, false, false}, {0x40, 0x08, 704, 480, false, false},
        {0x40, 0x10, 352, 480, false, false}, {0x40, 0x18, 352, 240, false, false},
        {0x50, 0x00, 720, 576, false, false}, {0x50, 0x08, 704, 576, false, false},
        {0x53, 0x10, 352, 576, false, false}, {0x50, 0x18, 352, 288, false, false},
        {0x50, 0x24, 720, 576, true, true},   {0x50, 0x35, 352, 576, true, true},
    };
    for (const Case& c : cases) {
        auto bytes = Block({c.b0, c.b1});
        TIFOVideoAttributes a;
        a.SetTableBase(bytes.data(), bytes.size());
        EXPECT_EQ(a.Width(), c.width) << std::hex << int(c.b0) << " " << int(c.b1);
        EXPECT_EQ(a.Height(), c.height) << std::hex << int(c.b0) << " " << int(c.b1);
        EXPECT_EQ(a.LetterBoxed(), c.letterboxed) << std::hex << int(c.b1);
        EXPECT_EQ(a.CBR(), c.cbr) << std::hex << int(c.b1);
    }
}

TEST(IfoVideoAttributesTest, SettersKeepTheirWidthAndTheOtherBits) {
    auto bytes = Block({0x4C, 0xE5});
    TIFOVideoAttributes a;
    a.SetTableBase(bytes.data(), bytes.size());
    // The three setters clear the top three bits, so 0xE5 (1110 0101) becomes 0x05 and the low
    // bits survive.
    a.SetCBR(false);
    a.SetCCForLine21_1(false);
    a.SetCCForLine21_2(false);
    EXPECT_EQ(bytes[0], 0x4C);
    EXPECT_EQ(bytes[1], 0x05);
    a.SetStandard(5); // two bits kept: 1
    EXPECT_EQ(bytes[0], 0x5C);
}

TEST(IfoVideoAttributesTest, AudioAndSubPictureEntries) {
    // Audio entries are eight bytes long and start at offset 4. Both carry the letters "en", but
    // only the first has its language flag set, so the second reads as an empty language.
    auto bytes = Block({0x04, 0x05, 0x65, 0x6E, 0, 0, 0, 0, 0x00, 0x01, 0x65, 0x6E}, 4);
    bytes[86] = 0x00;
    bytes[88] = 0x66;
    bytes[89] = 0x72;
    TIFOVideoAttributes a;
    a.SetTableBase(bytes.data(), bytes.size());
    EXPECT_EQ(a.GetAudioCodingModeAsText(0), "Dolby AC3");
    EXPECT_TRUE(a.GetAudioLangSpecified(0));
    EXPECT_EQ(a.GetAudioLanguage(0), "en");
    EXPECT_EQ(a.GetAudioChannelcount(0), 6u);
    EXPECT_EQ(a.GetAudioSampleRateAsText(0), "48Ksps");
    EXPECT_EQ(a.GetAudioQuantizationAsText(0), "16bps");
    EXPECT_EQ(a.GetAudioLanguage(1), "");
    // The setter takes the stored code, which is one less than the channel count the getter
    // returns: 5 reads back as 6.
    a.SetAudioChannelcount(1, 5);
    EXPECT_EQ(a.GetAudioChannelcount(1), 6u);
    // Without its language flag a subpicture gives a single space, not the empty string audio
    // gives; the stored "fr" appears once the flag is set.
    EXPECT_EQ(a.GetSubLanguage(0), " ");
    a.SetSubLangSpecified(0, 1);
    EXPECT_EQ(a.GetSubLanguage(0), "fr");
    a.SetSubCodeExtension(0, 9);
    EXPECT_EQ(a.GetSubCodeExtensionAsText(0), "forced caption");
    a.SetSubCodeExtension(0, 200);
    EXPECT_EQ(a.GetSubCodeExtensionAsText(0), "unused");
    a.SetKaraokeFlag(2, TIFOVideoAttributes::KaraokeFlag::ACH3GuideMelodyA, true);
    // Karaoke data takes 24 bytes per audio stream from offset 280, so stream 2 starts 48 bytes
    // in.
    EXPECT_EQ(bytes[280 + 48 + 3], 0x02);
    EXPECT_TRUE(a.GetKaraokeFlag(2, TIFOVideoAttributes::KaraokeFlag::ACH3GuideMelodyA));
}

} // namespace ifo_part_test
} // namespace pelvor
