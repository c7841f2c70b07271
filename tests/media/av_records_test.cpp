/*
 * Checks the wrappers around libav's packets, dictionaries, codecs, streams and frames on small
 * inputs built in memory, with no media file read. Most dictionary tests build their input with
 * DictOf and read the outcome back with EntriesOf, which keeps the entry order, so a reordering
 * fails as a wrong value does. The stream tests add their streams to a format context that the
 * fixture owns. Where many inputs share one check, a table lists them and each failure message
 * names its case.
 */
#include "media/av_owners.h"
#include "media/av_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "media/codec_registry.h"

namespace pelvor {
namespace av_records_test {

using Entries = std::vector<std::pair<std::string, std::string>>;

// An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and handing the last entry back in
// moves on to the next. A null dictionary gives an empty list.
Entries EntriesOf(const AVDictionary* dict) {
    Entries entries;
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX)))
        entries.emplace_back(e->key, e->value);
    return entries;
}

// The caller frees the result, which is null for an empty list. An empty value is stored as an
// entry, since only a null value makes av_dict_set remove one.
AVDictionary* DictOf(const Entries& entries) {
    AVDictionary* dict = nullptr;
    for (const auto& [k, v] : entries)
        av_dict_set(&dict, k.c_str(), v.c_str(), 0);
    return dict;
}

// An empty string copies to null, so callers can't tell it from a missing one. Both results are
// released with av_free, so they must come from libav's allocator.
TEST(SharedMemory, CopiesAndPaddedBlocks) {
    EXPECT_EQ(SharedStrDup(""), nullptr);
    char* copy = SharedStrDup("abc");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "abc");
    av_free(copy);

    // INT32_MAX is refused because the padding added to it would no longer fit in 32 bits.
    for (std::int64_t size : std::initializer_list<std::int64_t>{0, -1, INT32_MAX})
        EXPECT_EQ(AllocPaddedBuffer(size), nullptr) << size;
    std::uint8_t* block = AllocPaddedBuffer(5);
    ASSERT_NE(block, nullptr);
    for (int i = 5; i < 5 + AV_INPUT_BUFFER_PADDING_SIZE; ++i)
        EXPECT_EQ(block[i], 0) << i;
    av_free(block);
}

// The second argument asks for the fields to be reset: pts goes from 5 to AV_NOPTS_VALUE and pos
// from 9 to -1. Size 0 is a success that leaves data null.
TEST(PacketRecords, AllocWithoutSizeLeavesAnInitialisedPacketWithoutData) {
    TPacket packet;
    packet->pts = 5;
    packet->pos = 9;
    EXPECT_TRUE(packet.av_alloc(0, true));
    EXPECT_EQ(packet->data, nullptr);
    EXPECT_EQ(packet->pts, AV_NOPTS_VALUE);
    EXPECT_EQ(packet->dts, AV_NOPTS_VALUE);
    EXPECT_EQ(packet->pos, -1);
}

// With false as the second argument pts keeps its 42, while size becomes 10. The zeroed padding
// starts right after the payload, at data[10].
TEST(PacketRecords, AllocKeepsTheFieldsAndZeroesThePadding) {
    TPacket packet;
    packet->pts = 42;
    ASSERT_TRUE(packet.av_alloc(10, false));
    EXPECT_EQ(packet->pts, 42);
    ASSERT_EQ(packet->size, 10);
    for (int i = 0; i < AV_INPUT_BUFFER_PADDING_SIZE; ++i)
        EXPECT_EQ(packet->data[10 + i], 0) << i;
}

TEST(PacketRecords, AssignCopiesTheBytesAndNeverSharesTheBuffer) {
    TPacket source;
    ASSERT_TRUE(source.av_alloc(4, true));
    std::memcpy(source->data, "abcd", 4);
    source->pts = 7;
    source->stream_index = 2;
    source->flags = AV_PKT_FLAG_KEY;
    // The source carries side data so that the check on side_data_elems shows that Assign leaves
    // it behind.
    ASSERT_NE(av_packet_new_side_data(source.get(), AV_PKT_DATA_PALETTE, 8), nullptr);
    const std::vector<std::uint8_t> priv{1, 2, 3};

    TPacket copy;
    ASSERT_TRUE(copy.Assign(*source.get(), priv));
    // Written after the copy: a shared buffer would show "Xbcd" in the copy below.
    source->data[0] = 'X';
    EXPECT_NE(copy->data, source->data);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(copy->data), 4), "abcd");
    EXPECT_EQ(copy->pts, 7);
    EXPECT_EQ(copy->stream_index, 2);
    EXPECT_EQ(copy->flags, AV_PKT_FLAG_KEY);
    EXPECT_EQ(copy->side_data_elems, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(copy.priv().begin(), copy.priv().end()), priv);

    // A source without bytes gives a packet without bytes, and without the private block.
    TPacket empty;
    empty->pts = 3;
    // The target still holds the four bytes and the private block of the first Assign, and a
    // private block is passed again; none of them may remain.
    ASSERT_TRUE(copy.Assign(*empty.get(), priv));
    EXPECT_EQ(copy->data, nullptr);
    EXPECT_EQ(copy->buf, nullptr);
    EXPECT_EQ(copy->pts, 3);
    EXPECT_TRUE(copy.priv().empty());
}

// A move hands over the buffer itself, so the data pointer stays the same, and puts the source
// back to its initial fields, ready for another av_alloc.
TEST(PacketRecords, AMovedFromPacketStaysUsable) {
    TPacket first;
    ASSERT_TRUE(first.av_alloc(3, true));
    first->pts = 1;
    const std::uint8_t* bytes = first->data;
    TPacket second(std::move(first));
    EXPECT_EQ(second->data, bytes);
    EXPECT_EQ(second->pts, 1);
    EXPECT_EQ(first->data, nullptr);
    EXPECT_EQ(first->pts, AV_NOPTS_VALUE);
    ASSERT_TRUE(first.av_alloc(2, true));
    // The target of this move already owns a buffer of 3 bytes, which the 2 bytes of the source
    // replace.
    second = std::move(first);
    EXPECT_EQ(second->size, 2);
    EXPECT_EQ(first->size, 0);
}

TEST(PacketRecords, SideDataIsFoundByTypeAndFreed) {
    TPacket packet;
    std::uint8_t* data = av_packet_new_side_data(packet.get(), AV_PKT_DATA_NEW_EXTRADATA, 2);
    ASSERT_NE(data, nullptr);
    data[0] = 9;
    data[1] = 8;
    std::vector<std::uint8_t> out;
    // The packet does hold side data, but of another type, so the lookup must compare types and
    // not just find something.
    EXPECT_FALSE(packet.have_side(AV_PKT_DATA_PALETTE, out));
    ASSERT_TRUE(packet.have_side(AV_PKT_DATA_NEW_EXTRADATA, out));
    EXPECT_EQ(out, (std::vector<std::uint8_t>{9, 8}));
    packet.free_side_data();
    EXPECT_FALSE(packet.have_side(AV_PKT_DATA_NEW_EXTRADATA, out));
}

// Of 6 bytes the first call takes 4. The second asks for 100, takes the 2 that are left and
// returns false, so data ends at start + 6 and size at 0.
TEST(PacketRecords, ConsumeBytesNeverRunsPastThePayload) {
    TPacket packet;
    ASSERT_TRUE(packet.av_alloc(6, true));
    const std::uint8_t* start = packet->data;
    EXPECT_TRUE(packet.consume_bytes(4));
    EXPECT_EQ(packet->data, start + 4);
    EXPECT_FALSE(packet.consume_bytes(100));
    EXPECT_EQ(packet->size, 0);
    EXPECT_EQ(packet->data, start + 6);
    // Set just before av_free to show that freeing drops the bytes but keeps the timing fields,
    // unlike av_alloc with a reset.
    packet->pts = 11;
    packet.av_free();
    EXPECT_EQ(packet->data, nullptr);
    EXPECT_EQ(packet->pts, 11);
}

// Keys match whole and in any case unless a flag says otherwise: "lang" finds nothing with flags
// 0, but with AV_DICT_IGNORE_SUFFIX it finds "Language", stored ahead of "language2".
TEST(DictionaryRecords, GetMatchesByCaseAndPrefixAsAsked) {
    AVDictionary* dict = DictOf({{"Language", "eng"}, {"language2", "ger"}, {"title", "T"}});
    struct Case {
        const char* key;
        int flags;
        const char* expected; // null: not found
    } cases[] = {
        {"LANGUAGE", 0, "eng"},
        {"LANGUAGE", AV_DICT_MATCH_CASE, nullptr},
        {"Language", AV_DICT_MATCH_CASE, "eng"},
        {"lang", 0, nullptr},
        {"lang", AV_DICT_IGNORE_SUFFIX, "eng"}, // the first match in entry order
        {"language2", 0, "ger"},
        {"missing", 0, nullptr},
    };
    for (const Case& c : cases) {
        std::string value;
        const bool found = metadata_get(dict, c.key, value, c.flags);
        EXPECT_EQ(found, c.expected != nullptr) << c.key << " " << c.flags;
        if (c.expected) {
            EXPECT_EQ(value, c.expected) << c.key;
        }
    }
    EXPECT_EQ(metadata_getstring(dict, "TITLE"), "T");
    // The last argument is the fallback, returned for a missing key and for a null dictionary
    // alike.
    EXPECT_EQ(metadata_getstring(dict, "artist", "none"), "none");
    EXPECT_EQ(metadata_getstring(nullptr, "title", "x"), "x");
    EXPECT_EQ(metadata_get(nullptr, "title", 0), nullptr);
    av_dict_free(&dict);
}

// Four entries make a reordering visible: removing "b" by moving the last entry into its place
// would leave a, d, c instead of a, c, d. An empty value means removal.
TEST(DictionaryRecords, SetKeepsTheOrderOfTheOtherEntries) {
    struct Case {
        const char* name;
        const char* key;
        const char* value;
        int flags;
        // The expected result of metadata_set, true only where a value was stored. A removal that
        // succeeds gives false as well, so false alone does not mean that nothing changed.
        bool stored;
        Entries after;
    } cases[] = {
        {"removal of a middle entry", "B", "", 0, false, {{"a", "1"}, {"c", "3"}, {"d", "4"}}},
        {"removal of the first", "a", "", 0, false, {{"b", "2"}, {"c", "3"}, {"d", "4"}}},
        {"replacement in place",
         "b",
         "9",
         0,
         true,
         {{"a", "1"}, {"b", "9"}, {"c", "3"}, {"d", "4"}}},
        {"replacement keeps the stored key",
         "A",
         "8",
         0,
         true,
         {{"a", "8"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}},
        {"no overwrite",
         "b",
         "9",
         AV_DICT_DONT_OVERWRITE,
         false,
         {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}},
        {"a new key is appended",
         "New",
         "5",
         0,
         true,
         {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"New", "5"}}},
        {"removing a missing key",
         "x",
         "",
         0,
         false,
         {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}},
        {"empty key", "", "5", 0, false, {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh dictionary, so none depends on the changes of another.
        AVDictionary* dict = DictOf({{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}});
        EXPECT_EQ(metadata_set(&dict, c.key, c.value, c.flags), c.stored) << c.name;
        EXPECT_EQ(EntriesOf(dict), c.after) << c.name;
        av_dict_free(&dict);
    }
}

TEST(DictionaryRecords, SetCreatesAMissingDictionaryAndIgnoresANullAddress) {
    AVDictionary* dict = nullptr;
    EXPECT_TRUE(metadata_set(&dict, "title", "x", 0));
    EXPECT_EQ(EntriesOf(dict), (Entries{{"title", "x"}}));
    EXPECT_FALSE(metadata_set(&dict, "title", "", 0));
    // Removing the last entry frees the dictionary and nulls the caller's pointer, so nothing is
    // left to free here.
    EXPECT_EQ(dict, nullptr);
    EXPECT_FALSE(metadata_set(nullptr, "title", "x", 0));
}

// A line splits at its first equals sign, so "b=x=y" gives key "b" and value "x=y". A line without
// one becomes a key with an empty value, and one without a key is dropped. The filter prefix is
// matched in any case.
TEST(DictionaryRecords, OptionLinesBecomeEntriesWithoutFilterLines) {
    AVDictionary* dict = AVDictionaryFromStrings(
        {"threads=2", "filter.crop=1", "FILTER.scale=2", "bare", "=orphan", "b=x=y"});
    EXPECT_EQ(EntriesOf(dict), (Entries{{"threads", "2"}, {"bare", ""}, {"b", "x=y"}}));
    av_dict_free(&dict);
    // With no entry to store the result is null, not an empty dictionary.
    EXPECT_EQ(AVDictionaryFromStrings({}), nullptr);
    EXPECT_EQ(AVDictionaryFromStrings({"filter.only=1"}), nullptr);
}

// "THREADS=1" is found by its key in any case and rewritten in place with the dictionary's
// spelling and value. "x=y" has no entry and stays; "b" has no line and is appended, its empty
// value written as "b=".
TEST(DictionaryRecords, EntriesReplaceOrExtendTheLines) {
    AVDictionary* dict = DictOf({{"threads", "2"}, {"b", ""}});
    std::vector<std::string> lines{"THREADS=1", "x=y"};
    build_stringlist(dict, lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"threads=2", "x=y", "b="}));
    av_dict_free(&dict);
}

// A codec without lists refuses a named sample format but accepts a pixel format.
// AV_SAMPLE_FMT_NONE is accepted with or without a list.
TEST(CodecRecords, FormatSupportOfCodecsWithAndWithoutLists) {
    static const TOwnCodec bare{"bare", "no lists", AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_PCM_S16LE};
    const TCodecRef own(&bare);
    EXPECT_TRUE(own.support_samplefmt(AV_SAMPLE_FMT_NONE));
    EXPECT_FALSE(own.support_samplefmt(AV_SAMPLE_FMT_S16));
    EXPECT_TRUE(own.support_pixfmt(AV_PIX_FMT_YUV420P));

    const TCodecRef mp2(avcodec_find_encoder(AV_CODEC_ID_MP2));
    ASSERT_TRUE(mp2);
    EXPECT_TRUE(mp2.support_samplefmt(AV_SAMPLE_FMT_S16));
    EXPECT_FALSE(mp2.support_samplefmt(AV_SAMPLE_FMT_FLT));
    EXPECT_TRUE(mp2.support_samplefmt(AV_SAMPLE_FMT_NONE));
}

// Streams of a scratch format context, described by a small table.
class StreamMatchTest : public ::testing::Test {
protected:
    // A stereo stream whose format differs between calls only by its rate. A null language adds no
    // metadata entry, and the main service type adds no side data, so the default stands for a
    // stream that doesn't state one.
    AVStream* Audio(int rate, const char* language, int service = AV_AUDIO_SERVICE_TYPE_MAIN) {
        AVStream* s = New(AVMEDIA_TYPE_AUDIO);
        s->codecpar->sample_rate = rate;
        s->codecpar->format = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_default(&s->codecpar->ch_layout, 2);
        if (language) av_dict_set(&s->metadata, "language", language, 0);
        if (service != AV_AUDIO_SERVICE_TYPE_MAIN) {
            auto* data = av_stream_new_side_data(s, AV_PKT_DATA_AUDIO_SERVICE_TYPE, sizeof(int));
            std::memcpy(data, &service, sizeof service);
        }
        return s;
    }
    // Height and pixel format are fixed, so two of these can differ only in width.
    AVStream* Video(int width) {
        AVStream* s = New(AVMEDIA_TYPE_VIDEO);
        s->codecpar->width = width;
        s->codecpar->height = 576;
        s->codecpar->format = AV_PIX_FMT_YUV420P;
        return s;
    }
    // The context owns the stream and frees it; callers only borrow the pointer.
    AVStream* New(AVMediaType type) {
        AVStream* s = avformat_new_stream(context_.get(), nullptr);
        s->codecpar->codec_type = type;
        return s;
    }

    const TAvFormatContextPtr context_{avformat_alloc_context()};
};

// Match weighs format and language apart. A service type that differs costs the language match, as
// the commentary case shows. Two videos without a language count as alike in it, so 720 against
// 704 gives SameLanguage. Streams of different types, data streams and a null stream are
// Incompatible.
TEST_F(StreamMatchTest, CodesForFormatAndLanguage) {
    AVStream* english = Audio(48000, "eng");
    struct Case {
        const char* name;
        AVStream* a;
        AVStream* b;
        TStreamMatch expected;
    } cases[] = {
        {"the same stream", english, english, TStreamMatch::Same},
        {"an equal stream, language in other case", english, Audio(48000, "ENG"),
         TStreamMatch::Same},
        {"only the language differs", english, Audio(48000, "ger"), TStreamMatch::SameFormat},
        {"language on one side only", english, Audio(48000, nullptr), TStreamMatch::SameFormat},
        {"only the service type differs", english,
         Audio(48000, "eng", AV_AUDIO_SERVICE_TYPE_COMMENTARY), TStreamMatch::SameFormat},
        {"only the format differs", english, Audio(44100, "eng"), TStreamMatch::SameLanguage},
        {"both differ", english, Audio(44100, "ger"), TStreamMatch::Different},
        {"video and audio", Video(720), english, TStreamMatch::Incompatible},
        {"video sizes", Video(720), Video(704), TStreamMatch::SameLanguage},
        {"data streams", New(AVMEDIA_TYPE_DATA), New(AVMEDIA_TYPE_DATA),
         TStreamMatch::Incompatible},
        {"no stream", english, nullptr, TStreamMatch::Incompatible},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Match(c.a, c.b), c.expected) << c.name;
    // Building the table added a good number of streams to the context, and Streams must give them
    // all.
    EXPECT_EQ(Streams(context_.get()).size(), context_->nb_streams);
    EXPECT_TRUE(Streams(nullptr).empty());
}

// The first case is 720 * 16 / (576 * 15) = 11520 / 8640, or 4:3. A 0/0 sample aspect counts as
// square pixels, giving 640 / 480, while 0/1 gives 0. A height of 0 also gives 0 instead of a
// division by zero.
TEST(FrameRecords, DisplayAspect) {
    const TAvFramePtr frame(av_frame_alloc());
    struct Case {
        int width, height;
        ::AVRational sar;
        double expected;
    } cases[] = {
        {720, 576, {16, 15}, 720.0 * 16 / (576.0 * 15)},
        {640, 480, {0, 0}, 640.0 / 480},
        {640, 480, {0, 1}, 0},
        {640, 0, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        frame->width = c.width;
        frame->height = c.height;
        frame->sample_aspect_ratio = c.sar;
        EXPECT_DOUBLE_EQ(FrameDisplayAspect(frame.get()), c.expected) << c.width << "x" << c.height;
    }

    const TAvCodecContextPtr context(avcodec_alloc_context3(nullptr));
    context->width = 720;
    context->height = 576;
    // The opposite direction: the sample aspect is the display aspect times height over width,
    // 16/9 * 576/720 = 64/45, stored in lowest terms. The size must be set before the call.
    SetDisplayAspect(context.get(), 16.0 / 9);
    EXPECT_EQ(context->sample_aspect_ratio.num, 64);
    EXPECT_EQ(context->sample_aspect_ratio.den, 45);
}

} // namespace av_records_test
} // namespace pelvor
