/*
 * Checks the media dictionaries in both directions: from dictionary name to id, from id to
 * FFmpeg's enumeration, and back. The FFmpeg tests walk whole dictionaries, turn each row's id
 * into FFmpeg's, and compare the library's name with the dictionary's own or with an expected
 * alias. That name must also appear in the listing printed by the ffmpeg program, which
 * ListedByFFmpeg runs and reads. Names FFmpeg lacks stand in explicit sets, so a row that gains or
 * loses its counterpart fails a test.
 */
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/codec_desc.h>
#include <libavutil/pixdesc.h>
}

#include "media/codec_id_dictionary.h"
#include "media/ffmpeg_names.h"
#include "media/format_dictionaries.h"
#include "media/media_type_name.h"
#include "tests/common/peer_tools.h"

namespace pelvor {
namespace dictionaries_test {

using Names = std::set<std::string, std::less<>>;
using Aliases = std::map<std::string, std::string, std::less<>>;

// The names an ffmpeg listing shows: the given column of each line after its header line.
Names ListedByFFmpeg(const std::string& option, std::string_view header_start, int column) {
    const test::Result result = test::RunPeer("ffmpeg -hide_banner " + option);
    EXPECT_EQ(result.Status, 0) << result.Output;
    Names names;
    bool started = false;
    std::istringstream lines(result.Output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word;
        // Reads up to the wanted column, counted from 0: with column 1, the flags are read first
        // and then overwritten by the name. A line with too few words leaves its last word here,
        // since a read that finds nothing does not clear the string.
        for (int i = 0; i <= column && words >> word; ++i) {
        }
        // Inserting comes before the header check below, so the header line itself is never taken
        // for a name.
        if (started && !word.empty()) names.insert(word);
        std::istringstream first(line);
        std::string first_word;
        first >> first_word;
        if (first_word.starts_with(header_start)) started = true;
    }
    EXPECT_FALSE(names.empty()) << result.Output;
    return names;
}

// Markers need telling apart because they share an id with a real codec, which would break the
// checks for unique ids and for the way back.
bool IsRangeMarker(std::string_view name) {
    return name.starts_with("first_");
}

TEST(CodecIdDictionary, LooksUpNamesAndIds) {
    // Spaces around the name, the CODEC_ID_ prefix and letter case must not matter to the lookup.
    EXPECT_EQ(CodecIdFromName(" CODEC_ID_H264 "), TCodecID{28});
    EXPECT_EQ(CodecIdFromName("Mpeg1Video"), TCodecID{1});
    EXPECT_EQ(CodecIdFromName("no such codec"), TCodecID::None);
    EXPECT_EQ(CodecIdFromName(""), TCodecID::None);
    EXPECT_EQ(CodecIdToName(TCodecID{28}), "h264");
    // An id outside the dictionary is named "Unknown", while the row lookup below falls back to
    // the row called "none".
    EXPECT_EQ(CodecIdToName(TCodecID{999999}), "Unknown");
    EXPECT_EQ(CodecIdToName(CodecIdFromName("microdvd")), "microdvd");
    EXPECT_EQ(CodecDictRowByName("CODEC_ID_AC3").s, "ac3");
    EXPECT_EQ(CodecDictRowByName("bogus").s, "none");
}

// A range marker shares its id with the first codec of the range; that codec is named.
TEST(CodecIdDictionary, RangeMarkersNeverNameACodec) {
    EXPECT_EQ(CodecIdToName(CodecIdFromName("first_audio")), "pcm_s16le");
    EXPECT_EQ(CodecIdToName(CodecIdFromName("first_subtitle")), "dvd_subtitle");
    EXPECT_EQ(CodecIdToName(CodecIdFromName("first_unknown")), "ttf");
    EXPECT_EQ(CodecDictRowByName("pcm_s16le").s, "pcm_s16le");
    EXPECT_EQ(CodecDictRowByName("first_audio").s, "pcm_s16le");
}

TEST(CodecIdDictionary, EveryCodecHasItsOwnIdAndName) {
    std::set<TCodecID> ids;
    Names names;
    for (const TCodecIDDict& row : CodecIdDictionary()) {
        // Names must be unique over all rows, markers included; ids only over the rows that are
        // not markers.
        EXPECT_TRUE(names.insert(std::string(row.s)).second) << row.s;
        if (!IsRangeMarker(row.s)) {
            EXPECT_TRUE(ids.insert(row.v).second) << row.s;
        }
        // This holds for markers too: the marker's name leads to the id it shares.
        EXPECT_EQ(CodecIdFromName(row.s), row.v) << row.s;
    }
}

TEST(MediaTypeName, NamesFFmpegsTypesAndNothingElse) {
    // -1 is FFmpeg's own "unknown" type and has a name; values outside the types give no name at
    // all, which callers must tell apart.
    EXPECT_EQ(MediaTypeName(-1), "unknown");
    EXPECT_EQ(MediaTypeName(0), "video");
    EXPECT_EQ(MediaTypeName(4), "attachment");
    EXPECT_EQ(MediaTypeName(5), std::nullopt);
    EXPECT_EQ(MediaTypeName(-2), std::nullopt);
}

TEST(FFmpegNames, EveryCodecMapsToFFmpegAndBack) {
    const Names listed = ListedByFFmpeg("-codecs", "---", 1);
    // Keyed by the dictionary's name, with FFmpeg's name as the value. A codec spelled differently
    // in the two needs an entry here.
    const Aliases expected_aliases = {{"interplay_video", "interplayvideo"},
                                      {"ffwavesynth", "wavesynth"},
                                      {"sonic_ls", "sonicls"}};
    // Dictionary names that must map to no FFmpeg codec. An entry that starts to map fails the
    // test, so the set cannot go stale unnoticed.
    const Names lacking = {
        "none",       "mpeg2video_xvmc", "iff_byterun1",     "iv50",     "h264_vdpau",
        "mpeg1_cuda", "mpeg2_cuda",      "mpeg4_cuda",       "vc1_cuda", "h264_cuda",
        "jpeg_cuda",  "mp1_cuda",        "mp2_cuda",         "mp3_cuda", "ac3_cuda",
        "lpcm_cuda",  "pcm_zork",        "voxware",          "acelp",    "8svx_raw",
        "mov_dvdsub", "hdmv_igs",        "internal_subtitle"};
    // FFmpeg numbers these pseudo codecs but names them nowhere.
    const std::map<std::string, AVCodecID, std::less<>> unnamed = {
        {"probe", AV_CODEC_ID_PROBE},
        {"mpeg2ts", AV_CODEC_ID_MPEG2TS},
        {"mpeg4systems", AV_CODEC_ID_MPEG4SYSTEMS},
        {"ffmetadata", AV_CODEC_ID_FFMETADATA}};

    for (const TCodecIDDict& row : CodecIdDictionary()) {
        if (IsRangeMarker(row.s)) continue; // its id is the next row's
        const AVCodecID ffmpeg = CodecIdToFFmpeg(row.v);
        if (lacking.contains(row.s)) {
            EXPECT_EQ(ffmpeg, AV_CODEC_ID_NONE) << row.s;
            // There is no way back to test: all these rows share the one FFmpeg id for none.
            continue;
        }
        // The pseudo codecs are compared by id, as there is no FFmpeg name to compare or to find
        // in the listing.
        if (const auto pseudo = unnamed.find(row.s); pseudo != unnamed.end()) {
            EXPECT_EQ(ffmpeg, pseudo->second) << row.s;
        } else {
            ASSERT_NE(ffmpeg, AV_CODEC_ID_NONE) << row.s;
            const std::string ffmpeg_name = avcodec_get_name(ffmpeg);
            const auto alias = expected_aliases.find(row.s);
            EXPECT_EQ(ffmpeg_name, alias == expected_aliases.end() ? row.s : alias->second);
            EXPECT_TRUE(listed.contains(ffmpeg_name)) << ffmpeg_name;
        }
        // The way back must give the row's own id, for aliased and pseudo codecs as well.
        EXPECT_EQ(CodecIdFromFFmpeg(ffmpeg), row.v) << row.s;
    }
    // FFmpeg's codecs that the dictionary does not know come back as none.
    EXPECT_EQ(CodecIdFromFFmpeg(AV_CODEC_ID_HEVC), TCodecID::None);
    // An id within the enumeration's range that FFmpeg gives no codec (an id past the range
    // would be no AVCodecID value at all).
    EXPECT_EQ(CodecIdFromFFmpeg(static_cast<AVCodecID>(0x3FFFF)), TCodecID::None);
}

TEST(FFmpegNames, EveryPixelFormatMapsToFFmpegAndBack) {
    const Names listed = ListedByFFmpeg("-pix_fmts", "-----", 1);
    const Aliases expected_aliases = {{"gray8", "gray"},
                                      {"gray8a", "ya8"},
                                      {"monowhite", "monow"},
                                      {"monoblack", "monob"},
                                      {"vaapi_vld", "vaapi"}};
    const Names lacking = {"none",        "xvmc_mpeg2_mc", "xvmc_mpeg2_idct", "vdpau_h264",
                           "vdpau_mpeg1", "vdpau_mpeg2",   "vdpau_wmv3",      "vdpau_vc1",
                           "vdpau_mpeg4", "vaapi_moco",    "vaapi_idct",      "vda_vld",
                           "nb"};

    for (const TPixelFormatDict& row : PixelFormatDictionary()) {
        const AVPixelFormat ffmpeg = PixelFormatToFFmpeg(row.v);
        if (lacking.contains(row.s)) {
            EXPECT_EQ(ffmpeg, AV_PIX_FMT_NONE) << row.s;
            continue;
        }
        // This must stop the test rather than just record a failure: av_get_pix_fmt_name returns
        // null for no format, and a std::string cannot be built from null.
        ASSERT_NE(ffmpeg, AV_PIX_FMT_NONE) << row.s;
        const std::string ffmpeg_name = av_get_pix_fmt_name(ffmpeg);
        const auto alias = expected_aliases.find(row.s);
        EXPECT_EQ(ffmpeg_name, alias == expected_aliases.end() ? row.s : alias->second);
        EXPECT_TRUE(listed.contains(ffmpeg_name)) << ffmpeg_name;
        EXPECT_EQ(PixelFormatFromFFmpeg(ffmpeg), row.v) << row.s;
    }
    EXPECT_EQ(PixelFormatFromFFmpeg(AV_PIX_FMT_NONE), TPixelFormat::None);
    // FFmpeg knows this format but the dictionary does not, so it comes back as none.
    EXPECT_EQ(PixelFormatFromFFmpeg(AV_PIX_FMT_P010LE), TPixelFormat::None);
    // AV_PIX_FMT_NB: the first id past the formats FFmpeg names (an id beyond the enumeration's
    // range would itself be undefined).
    EXPECT_EQ(PixelFormatFromFFmpeg(AV_PIX_FMT_NB), TPixelFormat::None);
    // A value the dictionary does not hold must map to none too.
    EXPECT_EQ(PixelFormatToFFmpeg(TPixelFormat{99}), AV_PIX_FMT_NONE);
}

TEST(FFmpegNames, EverySampleFormatMapsToFFmpegAndBack) {
    // This listing opens with a heading line starting with "name", and the format's name is its
    // first column, hence column 0.
    const Names listed = ListedByFFmpeg("-sample_fmts", "name", 0);
    for (const TAVSampleFormatDict& row : SampleFormatDictionary()) {
        const AVSampleFormat ffmpeg = SampleFormatToFFmpeg(row.v);
        EXPECT_EQ(SampleFormatFromFFmpeg(ffmpeg), row.v) << row.s;
        // None is checked both ways, then skipped, because FFmpeg has no name for it and the
        // listing does not show it.
        if (row.v == TAVSampleFormat::None) {
            EXPECT_EQ(ffmpeg, AV_SAMPLE_FMT_NONE);
            continue;
        }
        ASSERT_NE(ffmpeg, AV_SAMPLE_FMT_NONE) << row.s;
        // No alias table here: sample format names must be the same in both.
        EXPECT_EQ(av_get_sample_fmt_name(ffmpeg), row.s);
        EXPECT_TRUE(listed.contains(row.s)) << row.s;
    }
    EXPECT_EQ(SampleFormatFromFFmpeg(AV_SAMPLE_FMT_S64), TAVSampleFormat::None);
    EXPECT_EQ(SampleFormatToFFmpeg(TAVSampleFormat{10}), AV_SAMPLE_FMT_NONE);
}

} // namespace dictionaries_test
} // namespace pelvor
