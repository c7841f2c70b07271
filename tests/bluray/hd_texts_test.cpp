/*
 * Checks the texts shown for stream attributes, sizes, durations, playlist kinds and disc types,
 * and the grades that rank audio streams. Most tests walk a table of inputs paired with the exact
 * text expected, so spacing, letter case and wording in the converters all count. The last test
 * turns raw attribute codes into grades and sorts streams by them. The tests share no state, and a
 * failing table row prints its input before the loop goes on to the next one.
 */
#include "bluray/database/hd_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "bluray/database/audio_quality.h"
#include "bluray/database/kind_texts.h"

namespace pelvor {
namespace hd_texts_test {

// The function pointer lets one table drive the converters of different attributes, since they
// share one signature: a byte in, a string out.
struct CodeCase {
    std::string (*text)(std::uint8_t);
    std::uint8_t code;
    const char* expected;
};

TEST(HdTextsTest, AttributeCodesNameTheirValueWhenUnknown) {
    // An unknown code appears in its text as upper-case hexadecimal without prefix or padding: 6
    // gives "6", 0x24 gives "24" and 15 gives "F". Two codes may share a name, as 0x82 and 0x8A
    // do.
    const CodeCase cases[] = {
        {HdStreamCodingTypeToString, 0x1B, "H.264"},
        {HdStreamCodingTypeToString, 0x82, "DTS"},
        {HdStreamCodingTypeToString, 0x8A, "DTS"},
        {HdStreamCodingTypeToString, 0xEA, "VC1"},
        {HdStreamCodingTypeToString, 0x06, "Unknown stream coding type: 6 !"},
        {HdStreamCodingTypeToString, 0x24, "Unknown stream coding type: 24 !"},
        {HdStreamCodingTypeToString, 0xFF, "Unknown stream coding type: FF !"},
        {HdVideoFormatToString, 7, "576p"},
        {HdVideoFormatToString, 0, "Unknown video format: 0 !"},
        {HdFrameRateToString, 4, "30000/1001 (29.97)"},
        {HdFrameRateToString, 5, "Unknown video frame rate: 5 !"},
        {HdAspectRatioToString, 3, "16:9 (1.77)"},
        {HdAspectRatioToString, 1, "Unknown video aspect ration: 1 !"},
        {HdAudioPresentationTypeToString, 12, "Combo"},
        {HdAudioPresentationTypeToString, 2, "Unknown audio presentation type: 2 !"},
        {HdSamplingFrequencyToString, 14, "Variable 48-96 kHz"},
        {HdSamplingFrequencyToString, 15, "Unknown audio sampling frequency: F !"},
    };
    // The cast to int matters for the failure message, because a uint8_t would be streamed as a
    // character.
    for (const CodeCase& c : cases)
        EXPECT_EQ(c.text(c.code), c.expected) << int(c.code);
}

TEST(HdTextsTest, SizesUseTheLargestUnitBelowTheValue) {
    // A unit is used only when the value is strictly above it: 1024 stays in bytes, while 1025
    // becomes "1 KB" with its tiny fraction dropped. GB is the largest unit expected, so
    // 1100000000000 / 1073741824 gives 1024.45 GB.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 bytes"},         {1, "1 bytes"},
        {1024, "1024 bytes"},   {1025, "1 KB"},
        {1536, "1.5 KB"},       {1048576, "1024 KB"},
        {1048577, "1 MB"},      {1073741824, "1024 MB"},
        {1610612736, "1.5 GB"}, {1100000000000, "1024.45 GB"},
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(HdSizeToString(bytes), expected) << bytes;
}

TEST(HdTextsTest, DurationsTruncateTheRemainderOfTheUnroundedValue) {
    // 59.6 seconds must read as a full minute, just as 60 would, and 89.4 as 1 minute 29. Minutes
    // and seconds are padded to two digits in both forms, hours in neither.
    const struct {
        float seconds;
        const char* text;
        const char* clock;
    } cases[] = {
        {59.6f, "0h01m00s", "0:01:00"},      {89.4f, "0h01m29s", "0:01:29"},
        {3909.0f, "1h05m09s", "1:05:09"},    {0.0f, "0h00m00s", "0:00:00"},
        {0.5f, "0h00m00s", "0:00:00"}, // ties round to even
        {36000.0f, "10h00m00s", "10:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HdDurationToString(c.seconds), c.text) << c.seconds;
        EXPECT_EQ(HdDurationToClockString(c.seconds), c.clock) << c.seconds;
    }
}

TEST(HdTextsTest, PlaylistKindTextsSetOrAppendInTheirOrder) {
    using enum EV2PlaylistKind;
    // Some kinds replace the text built so far and others add to it: a part replaces the bonus,
    // while an angle follows " (default)". The leading space in " extended" is therefore part of
    // the expected text. An empty set gives an empty string.
    const std::pair<EV2PlaylistKindSet, const char*> cases[] = {
        {{v2pkMultiVersions, v2pkMainFeature}, "Versions of main feature"},
        {{v2pkMainFeature, v2pkVersion}, "Main feature version"},
        {{v2pkDefault, v2pkExtended}, " extended"},
        {{v2pkDefault, v2pkAngle}, " (default) angle"},
        {{v2pkBonus, v2pkPart}, "Part"},
        {{v2pkEpisode, v2pkBonus}, "Episode bonus"},
        {{v2pkError, v2pkUK}, "Unknown"},
        {{v2pkMainFeature, v2pk3D, v2pkCommentedVersion}, "Main feature 3D (commented version)"},
        {{v2pkMatroska}, "Matroska"},
        {{v2pkSlideShow, v2pkMatroska}, "Slideshow matroska"},
        {{v2pkMultiParts, v2pkNoNumber}, ""},
        {{}, ""},
    };
    for (const auto& [kind, expected] : cases)
        EXPECT_EQ(PlaylistKindToString(kind), expected) << kind.Mask();
}

TEST(HdTextsTest, DiscriminatorTextsNameVersionsAndAnglesTogether) {
    using enum EV2DiscriminatorTypeResult;
    // Versions and angles share one "with multiple", and bonuses are joined by "and". An error
    // hides whatever else is in the set.
    const std::pair<EV2DiscriminatorTypeResultSet, const char*> cases[] = {
        {{v2dtrMainTitle, v2dtrMultiAngle, v2dtrBonus},
         "Main title with multiple angles and bonuses"},
        {{v2dtrSeries, v2dtrMultiVerion, v2dtrMultiAngle},
         "Series episodes with multiple versions and angles"},
        {{v2dtrAvchd, v2dtrMultiVerion}, "AVCHD structure with multiple versions"},
        {{v2dtrBonus}, "Bonuses"},
        {{v2dtrUK}, "Unknown media / Media not yet analysed"},
        {{v2dtrError, v2dtrParts, v2dtrDiscError}, "Error"},
    };
    for (const auto& [result, expected] : cases)
        EXPECT_EQ(DiscriminatorResultToString(result), expected) << result.Mask();
}

TEST(HdTextsTest, AudioGradesSortTheBestStreamFirst) {
    struct Stream {
        const char* name;
        rAudioQuality quality;
    };
    // The arguments are the coding type, the sampling frequency code and the presentation type
    // code. The list starts out of order, with AC-3 first, so an unsorted result cannot pass.
    std::vector<Stream> streams = {
        {"AC-3 48 kHz stereo", AudioQualityFromAttributes(0x81, 1, 3)},
        {"DTS-HD MA 192 kHz multi", AudioQualityFromAttributes(0x86, 5, 6)},
        {"HEVC-like unknown codec", AudioQualityFromAttributes(0x24, 0x0F, 0x0F)},
        {"LPCM 48 kHz stereo", AudioQualityFromAttributes(0x80, 1, 3)},
        {"LPCM 48 kHz multi", AudioQualityFromAttributes(0x80, 1, 6)},
        {"LPCM 96 kHz mono", AudioQualityFromAttributes(0x80, 4, 1)},
        {"DTS 48 kHz combo", AudioQualityFromAttributes(0x8A, 1, 12)},
    };
    // A negative comparison means that the first stream is the better one, so sorting on "less
    // than zero" puts the best in front.
    std::stable_sort(streams.begin(), streams.end(), [](const Stream& a, const Stream& b) {
        return CompareAudioQuality(a.quality, b.quality) < 0;
    });
    std::vector<std::string> order;
    for (const Stream& s : streams)
        order.push_back(s.name);
    // Codec outranks sampling frequency, which outranks channels: 96 kHz mono LPCM precedes 48 kHz
    // multi-channel LPCM, and both precede DTS-HD MA at 192 kHz.
    EXPECT_EQ(order, (std::vector<std::string>{"LPCM 96 kHz mono", "LPCM 48 kHz multi",
                                               "LPCM 48 kHz stereo", "DTS-HD MA 192 kHz multi",
                                               "DTS 48 kHz combo", "AC-3 48 kHz stereo",
                                               "HEVC-like unknown codec"}));

    const rAudioQuality unknown = AudioQualityFromAttributes(0x24, 0x0F, 0x0F);
    EXPECT_EQ(unknown.codec + unknown.samplingFrequency + unknown.Channels, 0);
    const rAudioQuality dts = AudioQualityFromAttributes(0x82, 12, 12);
    EXPECT_EQ(dts.codec, 8);
    EXPECT_EQ(dts.samplingFrequency, 3);
    EXPECT_EQ(dts.Channels, 3);
    // Equal grades must compare as zero, otherwise the sort above would lack the strict ordering
    // it needs.
    EXPECT_EQ(CompareAudioQuality(dts, dts), 0);
}

} // namespace hd_texts_test
} // namespace pelvor
