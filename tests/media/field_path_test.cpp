/*
 * Checks reading and writing members of FFmpeg's structures through text paths such as
 * "streams[0].codec.width". GetField and SetField start from a format context, a stream or a
 * frame, and a name that is no member is looked up as a metadata key. The fixture opens the same
 * file anew for each test, so a write in one cannot reach another. Results are compared both
 * through the paths and in the structures themselves, which shows that a write landed in the
 * member meant, or that a refused one left it alone.
 */
#include "media/av_owners.h"
#include "media/options/field_path.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/dict.h>
}

#include "media/avio_stream.h"
#include "storage/zel_file_stream.h"
#include "tests/media/media_fixtures.h"

namespace pelvor {
namespace field_path_test {

// The fixture mkv (H.264, AAC, SRT) opened as an input file is.
class FieldPath : public ::testing::Test {
protected:
    void SetUp() override {
        const auto& mkv = test::Fixtures().mkv;
        ASSERT_EQ(OpenInputWithStream(context, mkv.string(), nullptr, nullptr, {},
                                      TZelFileStream::Create_to_read(mkv.string())),
                  0);
        // The tests count on this order: stream 0 is the video, 1 the sound, 2 the subtitles. A
        // failure here skips the test's body.
        ASSERT_EQ(context->nb_streams, 3u);
    }
    void TearDown() override { FreeFormatContext(context); }

    // For paths that must be readable; a failed read is reported with its path and the test goes
    // on. Tests that expect a refusal call GetField themselves.
    std::string Get(std::string_view path) {
        std::string value;
        EXPECT_TRUE(GetField(context, path, value)) << path;
        return value;
    }

    AVFormatContext* context = nullptr;
};

TEST_F(FieldPath, AnIndexOutOfRangeAnswersFalseAndChangesNothing) {
    const int width = context->streams[0]->codecpar->width;
    // Index 3 is one past the last stream, and the twenty nines exceed 64 bits, so they must not
    // wrap round to a stream that exists.
    for (const char* path : {"streams[5].codec.width", "streams[3].codec.width",
                             "streams[99999999999999999999].codec.width"}) {
        EXPECT_FALSE(SetField(context, path, "720")) << path;
        // Filled beforehand so that a failed read is seen to clear the text, not merely to leave
        // it.
        std::string value = "stale";
        EXPECT_FALSE(GetField(context, path, value)) << path;
        EXPECT_EQ(value, "");
    }
    EXPECT_EQ(context->streams[0]->codecpar->width, width);
    EXPECT_EQ(Get("streams[2].codec.codec_type"), "subtitle");
    EXPECT_EQ(Get("streams.codec.codec_type"), "video") << "no index: the first element";
}

TEST_F(FieldPath, NamesThatAreNoMembersAreMetadataKeys) {
    std::string other_language;
    // The answer is not checked, as the stream may have no language; the text is kept to show that
    // writing stream 0 leaves stream 1 alone.
    GetField(context, "streams[1].language", other_language);
    ASSERT_TRUE(SetField(context, "streams[0].language", "fre"));
    const AVDictionaryEntry* entry =
        av_dict_get(context->streams[0]->metadata, "language", nullptr, 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->value, "fre");
    // Keys are found whatever their case, though the entry was written in lower case.
    EXPECT_EQ(Get("streams[0].LANGUAGE"), "fre");
    std::string language;
    GetField(context, "streams[1].language", language);
    EXPECT_EQ(language, other_language);

    // The dictionary itself has no members.
    std::string value;
    EXPECT_FALSE(GetField(context, "streams[0].metadata.language", value));
    EXPECT_FALSE(SetField(context, "streams[0].metadata.language", "ger"));
    EXPECT_FALSE(GetField(context, "streams[0].no_such_key", value));

    // Without a stream in the path the key goes to the metadata of the file as a whole.
    ASSERT_TRUE(SetField(context, "title", "Holidays"));
    EXPECT_EQ(Get("title"), "Holidays");
}

TEST_F(FieldPath, AStreamWithoutMetadataGetsADictionary) {
    // The context owns the stream made in it and frees it, so the stream needs no owner of its
    // own.
    const TAvFormatContextPtr built(avformat_alloc_context());
    AVStream* stream = avformat_new_stream(built.get(), nullptr);
    ASSERT_NE(stream, nullptr);
    std::string value;
    EXPECT_FALSE(GetField(built.get(), "streams[0].language", value));
    EXPECT_EQ(stream->metadata, nullptr) << "reading creates nothing";
    // A path may start at the stream; the read after it goes through the context and must find the
    // same entry.
    EXPECT_TRUE(SetField(stream, "language", "eng"));
    EXPECT_TRUE(GetField(built.get(), "streams[0].language", value));
    EXPECT_EQ(value, "eng");
}

struct WriteCase {
    const char* path;
    const char* text;
    const char* read_back; // null: the write is refused and the old value stays
};

TEST_F(FieldPath, WritesByKindAndReadsBack) {
    // Numbers are evaluated as expressions: "48k" gives 48000, and "3G" is 3000000000, above the
    // 2147483647 an int holds. Enumerations take a name or a number, and ratios take ':' or '/'
    // but read back with '/'.
    const WriteCase cases[] = {
        {"streams[0].codec.width", "2*3+1", "7"},
        {"streams[0].codec.height", "abc", nullptr},
        {"streams[0].codec.height", "3G", nullptr}, // beyond 32 bits
        {"streams[0].codec.height", "nan", nullptr},
        {"streams[1].codec.sample_rate", "48k", "48000"},
        {"streams[0].start_time", "2^40", "1099511627776"},
        {"streams[0].codec.codec_tag", "-1", nullptr}, // unsigned
        {"streams[0].codec.codec_id", "mpeg2video", "mpeg2video"},
        {"streams[0].codec.codec_id", "no_such_codec", nullptr},
        {"streams[0].codec.codec_id", "-2", nullptr},
        {"streams[1].codec.codec_type", "data", "data"},
        {"streams[0].codec.color_range", "tv", "tv"},
        {"streams[0].codec.field_order", "2", "2"},
        {"streams[0].codec.sample_aspect_ratio", "16:11", "16/11"},
        {"streams[0].codec.sample_aspect_ratio", "garbage", nullptr},
        {"streams[0].time_base.num", "7", "7"},
        {"streams[0].r_frame_rate", "30000/1001", "30000/1001"},
        {"chapters[0].id", "1", nullptr}, // the file has no chapters
        {"max_delay", "max(3,4)", "4"},
        {"url", "elsewhere.mkv", "elsewhere.mkv"},
        {"filename", "other.mkv", "other.mkv"},
    };
    for (const WriteCase& c : cases) {
        // Read anew for each case because the cases share one context: the codec names refused
        // after "mpeg2video" must leave that one, not the file's own codec. For the missing
        // chapter both texts are empty.
        std::string before;
        GetField(context, c.path, before);
        EXPECT_EQ(SetField(context, c.path, c.text), c.read_back != nullptr)
            << c.path << "=" << c.text;
        std::string after;
        GetField(context, c.path, after);
        EXPECT_EQ(after, c.read_back ? std::string(c.read_back) : before)
            << c.path << "=" << c.text;
    }
    EXPECT_EQ(context->streams[0]->codecpar->width, 7);
    EXPECT_EQ(context->streams[0]->codecpar->codec_id, AV_CODEC_ID_MPEG2VIDEO);
    EXPECT_EQ(context->streams[0]->codecpar->sample_aspect_ratio.den, 11);
    EXPECT_EQ(context->max_delay, 4);
}

// FFmpeg walks its arrays by these counts: with nb_streams at 1000 it would read far beyond the
// three streams there are.
TEST_F(FieldPath, ArrayLengthsAreReadOnly) {
    for (const char* path : {"nb_streams", "streams[0].codec.extradata_size", "nb_chapters"}) {
        const std::string before = Get(path);
        EXPECT_FALSE(SetField(context, path, "1000")) << path;
        EXPECT_EQ(Get(path), before) << path;
    }
    EXPECT_EQ(Get("nb_streams"), "3");
    std::string value;
    EXPECT_FALSE(GetField(context, "streams[3].codec.width", value));
}

TEST_F(FieldPath, PointersThatAreNotFollowedAnswerTrueUntouched) {
    std::string value = "stale";
    EXPECT_TRUE(GetField(context, "priv_data", value));
    EXPECT_EQ(value, "");
    // The answer is true, but the pointer must stay: cleared, it would cut the context off from
    // the stream it reads through.
    EXPECT_TRUE(SetField(context, "pb", "0"));
    EXPECT_NE(context->pb, nullptr);
    EXPECT_TRUE(SetField(context, "streams[0].codec.extradata", "00"));
    // Records the paths do not enter, members FFmpeg deprecated for the channel layout, and
    // paths that end at a record.
    for (const char* path :
         {"interrupt_callback", "streams[0].codec.ch_layout", "streams[1].codec.channels",
          "streams[0]", "streams[0].codec", "", "streams[0].codec.width.num"}) {
        // Unlike the pointers above, these paths are refused both ways, including one that goes on
        // past a plain number (width.num).
        EXPECT_FALSE(SetField(context, path, "1")) << path;
        EXPECT_FALSE(GetField(context, path, value)) << path;
    }
}

TEST_F(FieldPath, AFilenameIsCutAt1024Bytes) {
    const std::string long_name(1500, 'a');
    ASSERT_TRUE(SetField(context, "filename", long_name));
    EXPECT_EQ(std::string(context->url), long_name.substr(0, 1024));
    // A character that does not fit whole is left out.
    const std::string accented = std::string(1023, 'b') + "\xC3\xA9" + "tail";
    // The two-byte character takes bytes 1024 and 1025. A cut at 1024 would keep only its first
    // half, so the name ends after the 1023 letters.
    ASSERT_TRUE(SetField(context, "filename", accented));
    EXPECT_EQ(std::string(context->url), std::string(1023, 'b'));
    // The URL itself is not cut; an empty text frees it.
    ASSERT_TRUE(SetField(context, "url", long_name));
    EXPECT_EQ(Get("url"), long_name);
    // Both names read the one stored URL: "url" gives all 1500 bytes, "filename" the first 1024.
    EXPECT_EQ(Get("filename"), long_name.substr(0, 1024));
    ASSERT_TRUE(SetField(context, "url", ""));
    EXPECT_EQ(context->url, nullptr);
}

TEST(FieldPathFrame, MembersAndMetadataOfAFrame) {
    const TAvFramePtr frame(av_frame_alloc());
    ASSERT_TRUE(SetField(frame.get(), "width", "720"));
    ASSERT_TRUE(SetField(frame.get(), "sample_aspect_ratio", "64:45"));
    ASSERT_TRUE(SetField(frame.get(), "colorspace", "bt709"));
    ASSERT_TRUE(SetField(frame.get(), "lavfi_tag", "x"));
    // Picture planes are pointers too, so the write is accepted and changes nothing; the new
    // frame's plane stays null.
    EXPECT_TRUE(SetField(frame.get(), "data[0]", "1"));
    EXPECT_EQ(frame->data[0], nullptr);
    std::string value;
    EXPECT_TRUE(GetField(frame.get(), "width", value));
    EXPECT_EQ(value, "720");
    EXPECT_TRUE(GetField(frame.get(), "colorspace", value));
    EXPECT_EQ(value, "bt709");
    EXPECT_TRUE(GetField(frame.get(), "lavfi_tag", value));
    EXPECT_EQ(value, "x");
    EXPECT_EQ(frame->sample_aspect_ratio.num, 64);
    // The count of side data is an array length, as read-only as those of the context.
    EXPECT_FALSE(SetField(frame.get(), "nb_side_data", "4"));
}

} // namespace field_path_test
} // namespace pelvor
