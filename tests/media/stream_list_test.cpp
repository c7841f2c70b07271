/*
 * Exercises TMultimediaStreamList on audio streams built in memory, with no file read. Each entry
 * pairs an input file with one of its AVStreams, and the list groups entries into shared
 * multimedia streams. An entry first goes in through FindOrAdd_stream; one of another file may
 * then join an existing stream through FollowOrAdd_stream, and both return true when they had to
 * create a stream. The later tests cover lookup, removal, selection, and Clear called from inside
 * itself or from several threads.
 */
#include "media/av_owners.h"
#include "media/streams/multimedia_stream_list.h"

#include <gtest/gtest.h>

#include <thread>

namespace pelvor {
namespace stream_list_test {

// Two files' worth of streams, each stream with a format and a language.
class StreamListFixture : public ::testing::Test {
protected:
    // Both instances give the same empty name and the same empty options, so the address is what
    // tells one file from the other.
    struct FakeFile : IFFmpegInputFile {
        std::string filename() const override { return {}; }
        bool opened() const override { return true; }
        const std::vector<std::string>& options() const override { return lines; }
        void set_options(const std::vector<std::string>& value) override { lines = value; }
        std::vector<std::string> lines;
    };

    // Each call appends a new AVStream to the one shared context, whichever file it is paired
    // with, so two calls with equal arguments still give two distinct entries. Codec and channel
    // layout are fixed; rate and language are what a test can vary.
    TExtAvStream Audio(FakeFile& file, int sample_rate, const char* language) {
        AVStream* st = avformat_new_stream(FContext.get(), nullptr);
        st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        st->codecpar->codec_id = AV_CODEC_ID_AC3;
        st->codecpar->sample_rate = sample_rate;
        av_channel_layout_default(&st->codecpar->ch_layout, 2);
        av_dict_set(&st->metadata, "language", language, 0);
        return {&file, st};
    }

    // Owns every AVStream. It is declared before the list so that it is destroyed after it, as the
    // entries hold bare pointers into it.
    const TAvFormatContextPtr FContext{avformat_alloc_context()};
    FakeFile first, second;
    TMultimediaStreamList list;
};

// Rate and language describe the second file's stream; the first file's is 48000 Hz "eng" in every
// row. `entries_of_first` is 2 when the second entry joined that stream and 1 when it got its own.
struct FollowCase {
    const char* name;
    int sample_rate;
    const char* language;
    TStreamMatch level;
    bool created;
    std::size_t entries_of_first;
};

TEST_F(StreamListFixture, FollowOrAddByMatchLevel) {
    for (const FollowCase& c : {
             FollowCase{"same stream follows", 48000, "eng", TStreamMatch::Same, false, 2},
             {"other language at level 0: new stream", 48000, "fra", TStreamMatch::Same, true, 1},
             {"other language at level 3: follows", 48000, "fra", TStreamMatch::Different, false,
              2},
             {"other rate and language at level 3: follows", 44100, "fra", TStreamMatch::Different,
              false, 2},
             {"other rate at level 1: taken", 44100, "eng", TStreamMatch::SameLanguage, false, 2},
         }) {
        // Without this the streams of earlier rows would stay as candidates to follow.
        list.Clear();
        TMultimediaStreamList::StreamPtr existing, found;
        EXPECT_TRUE(list.FindOrAdd_stream(Audio(first, 48000, "eng"), existing)) << c.name;
        EXPECT_EQ(
            list.FollowOrAdd_stream(Audio(second, c.sample_rate, c.language), c.level, -1, found),
            c.created)
            << c.name;
        EXPECT_EQ(found != existing, c.created) << c.name;
        EXPECT_EQ(existing->av_stream_count(), c.entries_of_first) << c.name;
    }
}

TEST_F(StreamListFixture, AStreamOfTheSameFileNeverFollows) {
    TMultimediaStreamList::StreamPtr existing, found;
    list.FindOrAdd_stream(Audio(first, 48000, "eng"), existing);
    // Even the loosest level and an equal format do not join two streams of one file.
    EXPECT_TRUE(
        list.FollowOrAdd_stream(Audio(first, 48000, "eng"), TStreamMatch::Different, -1, found));
    EXPECT_EQ(list.Count(), 2u);
}

TEST_F(StreamListFixture, LookupsAndRemoval) {
    const TExtAvStream a = Audio(first, 48000, "eng");
    const TExtAvStream b = Audio(second, 48000, "eng");
    TMultimediaStreamList::StreamPtr stream, again;
    EXPECT_TRUE(list.FindOrAdd_stream(a, stream));
    EXPECT_FALSE(list.FindOrAdd_stream(a, again));
    EXPECT_EQ(again, stream);
    list.FollowOrAdd_stream(b, TStreamMatch::Same, 1, again);
    // The checks below need both entries in one stream, so the test stops here otherwise.
    ASSERT_EQ(again, stream);
    stream->set_Tag(7);
    EXPECT_EQ(list.find_stream(std::intptr_t(7)), stream);
    EXPECT_EQ(list.Getstream_by_avstream(b.St), stream);
    // Streams are counted here, not entries: one stream holds both files' entries, while
    // enum_avstream below returns 2.
    EXPECT_EQ(list.getcount_by_type(AVMEDIA_TYPE_AUDIO), 1u);
    EXPECT_EQ(list.getstream_by_type(AVMEDIA_TYPE_AUDIO, 0), stream);
    EXPECT_EQ(list.getstream_by_type(AVMEDIA_TYPE_AUDIO, 1), nullptr);
    EXPECT_EQ(list.getstream_by_type(AVMEDIA_TYPE_VIDEO, 0), nullptr);
    int calls = 0;
    EXPECT_EQ(list.enum_avstream([&](const TExtAvStream&) { ++calls; }, -1), 2);

    // One entry among two leaves the stream; the last one takes it out of the list.
    EXPECT_EQ(list.Remove_stream(a.St), -1);
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.Remove_stream(b), 0);
    EXPECT_EQ(list.Count(), 0u);
    // The cast is needed, as a plain 0 would convert just as well to the AVStream pointer
    // overload.
    EXPECT_FALSE(list.Remove_stream(std::size_t(0)));
}

TEST_F(StreamListFixture, SelectionAndAutoSelection) {
    TMultimediaStreamList::StreamPtr one, two;
    list.FindOrAdd_stream(Audio(first, 48000, "eng"), one);
    list.FindOrAdd_stream(Audio(first, 48000, "fra"), two);
    list.SetSelected(AVMEDIA_TYPE_AUDIO, two);
    EXPECT_EQ(list.GetSelected(AVMEDIA_TYPE_AUDIO), two);
    list.SetSelected(AVMEDIA_TYPE_AUDIO, one);
    EXPECT_TRUE(two->selected()) << "selecting one keeps the others";
    // Null deselects the whole type: both streams were selected until here.
    list.SetSelected(AVMEDIA_TYPE_AUDIO, nullptr);
    EXPECT_EQ(list.GetSelected(AVMEDIA_TYPE_AUDIO), nullptr);
}

// Calls Clear of its list when a stream tells it of a deselection.
struct ClearingObserver : IMMStreamOperationNotify {
    // Not owned; it must be set before the first deselection arrives.
    TMultimediaStreamList* list = nullptr;
    int deselections = 0;
    void StreamOperation(IMultimediaStream&, EStreamOperation code, bool& value,
                         AVStream*) override {
        if (code != STREAMOP_SELECTED || value) return;
        ++deselections;
        // Runs on the thread that is still inside the outer Clear, so a Clear that waited for the
        // running one would hang here.
        list->Clear();
    }
};

TEST_F(StreamListFixture, ClearStartedDuringClearReturnsAtOnce) {
    auto observer = std::make_shared<ClearingObserver>();
    observer->list = &list;
    for (const char* language : {"eng", "fra"}) {
        TMultimediaStreamList::StreamPtr stream;
        list.FindOrAdd_stream(Audio(first, 48000, language), stream);
        // Gives Clear something to deselect; the observer is registered afterwards and counts
        // deselections only.
        stream->set_selected(true);
    }
    EXPECT_EQ(list.register_streamop_notifier(observer), 2);
    list.Clear();
    // One for each stream: the nested calls neither repeat a deselection nor make the outer Clear
    // skip the second stream.
    EXPECT_EQ(observer->deselections, 2);
    EXPECT_EQ(list.Count(), 0u);
    TMultimediaStreamList::StreamPtr stream;
    list.FindOrAdd_stream(Audio(first, 48000, "eng"), stream);
    list.Clear();
    EXPECT_EQ(list.Count(), 0u) << "a later Clear works again";
}

TEST_F(StreamListFixture, ClearFromSeveralThreads) {
    for (int i = 0; i < 8; ++i) {
        TMultimediaStreamList::StreamPtr stream;
        // Equal formats, but eight AVStreams of one file, so the list holds eight streams.
        list.FindOrAdd_stream(Audio(first, 48000, "eng"), stream);
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] { list.Clear(); });
    for (auto& thread : threads)
        thread.join();
    // The threads are joined, so this call runs alone and must leave the list empty whatever they
    // left behind.
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
}

} // namespace stream_list_test
} // namespace pelvor
