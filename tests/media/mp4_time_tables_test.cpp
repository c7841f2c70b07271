// An MP4 movie box's time tables as read from the file, every count held to the bytes that
// hold it, and the damage told apart from healthy tables that look like it: sample durations
// that disagree with their track, edits that cannot be the writer's cut, composition offsets
// that give two pictures one time. The mends are written into the movie's bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/demux/mp4/mp4_time_tables_check.h"
#include "tests/media/mp4_boxes.h"
#include "tests/storage/storage_test_support.h"

namespace pelvor::test {
namespace mp4_time_tables_test {

using Runs = std::vector<TMp4Run>;

Bytes RunTable(const char* type, const Runs& runs, std::uint32_t declared) {
    std::vector<std::uint32_t> fields{declared};
    for (const TMp4Run& run : runs) {
        fields.push_back(run.count);
        fields.push_back(std::uint32_t(run.value));
    }
    return Mp4TestBox(type, Mp4TestFields(fields));
}

struct MadeTrack {
    std::uint32_t id = 1;
    std::uint32_t time_scale = 12800;
    std::uint32_t duration = 12800;
    Runs durations = {{25, 512}};
    Runs offsets = {};
    std::vector<TMp4Edit> edits = {};
};

Bytes Trak(const MadeTrack& made) {
    std::vector<std::uint32_t> edit_fields{std::uint32_t(made.edits.size())};
    for (const TMp4Edit& edit : made.edits)
        edit_fields.insert(edit_fields.end(),
                           {std::uint32_t(edit.duration), std::uint32_t(edit.media_time), 0x10000});
    Bytes stbl = RunTable("stts", made.durations, std::uint32_t(made.durations.size()));
    if (!made.offsets.empty())
        stbl = Mp4TestJoined(
            {stbl, RunTable("ctts", made.offsets, std::uint32_t(made.offsets.size()))});
    return Mp4TestBox(
        "trak",
        Mp4TestJoined(
            {Mp4TestBox("tkhd", Mp4TestFields({0, 0, made.id})),
             Mp4TestBox("edts", Mp4TestBox("elst", Mp4TestFields(edit_fields))),
             Mp4TestBox("mdia",
                        Mp4TestJoined({Mp4TestBox("mdhd", Mp4TestFields({0, 0, made.time_scale,
                                                                         made.duration})),
                                       Mp4TestBox("minf", Mp4TestBox("stbl", stbl))}))}));
}

// A movie of a second (ticks of a millisecond) holding the tracks, after its media data.
Bytes Movie(const std::vector<MadeTrack>& tracks) {
    std::vector<Bytes> boxes{Mp4TestBox("mvhd", Mp4TestFields({0, 0, 1000, 1000}))};
    for (const MadeTrack& track : tracks)
        boxes.push_back(Trak(track));
    return Mp4TestJoined({Mp4TestBox("ftyp", Bytes(8, 0)), Mp4TestBox("mdat", Bytes(64, 0)),
                          Mp4TestBox("moov", Mp4TestJoined(boxes))});
}

// The movie box of a file made by Movie(), as the index check reads it.
TMp4MovieBytes MovieBox(const Bytes& file) {
    const std::size_t at = std::string(file.begin(), file.end()).rfind("moov") - 4;
    return {std::int64_t(at), Bytes(file.begin() + std::ptrdiff_t(at), file.end())};
}

TMp4Movie Read(const Bytes& file) {
    TMp4MovieBytes movie = MovieBox(file);
    TMp4Patches patches;
    return ReadMp4TimeTables(movie, ReadMp4TrackTables(movie, patches));
}

TMp4TimeMends Check(const MadeTrack& track) {
    const Bytes file = Movie({track});
    return CheckMp4TimeTables(Read(file), file.size());
}

// ffmpeg's B pictures two deep: the offsets from the first decoding time 0, and the edit
// that cuts the encoder's delay.
const Runs kReordered = {{1, 1024}, {1, 2048}, {2, 512},  {1, 1024}, {1, 2048},
                         {2, 512},  {1, 1024}, {1, 2048}, {2, 512},  {1, 1024},
                         {1, 2048}, {2, 512},  {1, 1024}, {1, 2048}, {2, 512},
                         {1, 2048}, {2, 512},  {1, 1536}, {1, 512}};
const std::vector<TMp4Edit> kDelayCut = {{1000, 1024}};

TEST(Mp4TrackTables, ReadsEachTracksClockSamplesOffsetsAndEdits) {
    const TMp4Movie movie =
        Read(Movie({{.offsets = kReordered, .edits = kDelayCut},
                    {.id = 2, .time_scale = 44100, .duration = 44100, .durations = {{43, 1024}}}}));
    EXPECT_EQ(movie.time_scale, 1000u);
    ASSERT_EQ(movie.tracks.size(), 2u);
    const TMp4Track& video = movie.tracks[0];
    EXPECT_EQ(video.id, 1u);
    EXPECT_EQ(video.duration, 12800u);
    ASSERT_EQ(video.durations.size(), 1u);
    EXPECT_EQ(video.durations[0].value, 512);
    EXPECT_EQ(video.offsets.size(), kReordered.size());
    ASSERT_EQ(video.edits.size(), 1u);
    EXPECT_EQ(video.edits[0].media_time, 1024);
    EXPECT_EQ(movie.tracks[1].time_scale, 44100u);
}

TEST(Mp4TrackTables, HoldsEveryCountToTheBytesThatHoldIt) {
    // A sample table that declares more entries than it holds keeps those it holds.
    Bytes file = Movie({{.durations = {{10, 512}, {15, 512}}}});
    const std::size_t stts = std::string(file.begin(), file.end()).find("stts");
    file[stts + 8 + 3] = 0xFF; // the entry count's lowest byte
    EXPECT_EQ(Read(file).tracks.at(0).durations.size(), 2u);

    // A track box that passes its movie box is bounded by it, as FFmpeg's reader bounds it.
    Bytes overlong = Movie({{}});
    const std::size_t trak = std::string(overlong.begin(), overlong.end()).find("trak") - 4;
    overlong[trak] = 0x7F;
    const TMp4Movie cut = Read(overlong);
    ASSERT_EQ(cut.tracks.size(), 1u);
    EXPECT_EQ(cut.tracks[0].durations.size(), 1u);
}

TEST(Mp4TimeTablesCheck, SampleDurationsThatCannotBeTheTracksShareWhatTheOthersLeave) {
    struct Row {
        const char* name;
        MadeTrack track;
        std::optional<Runs> mended;
    };
    const Row rows[] = {
        {"healthy", {}, std::nullopt},
        {"a picture every four seconds",
         {.duration = 153600, .durations = {{3, 51200}}},
         std::nullopt},
        {"irregular times",
         {.durations = {{10, 512}, {5, 1024}, {5, 256}, {5, 256}}},
         std::nullopt},
        {"the last sample's length left unknown", {.durations = {{24, 512}, {1, 0}}}, std::nullopt},
        {"zero", {.durations = {{25, 0}}}, Runs{{25, 512}}},
        {"largest", {.durations = {{25, 0xFFFFFFFF}}}, Runs{{25, 512}}},
        {"an hour later", {.durations = {{25, 512 + 3600 * 12800}}}, Runs{{25, 512}}},
        {"one entry of several",
         {.durations = {{10, 512}, {5, 0}, {10, 512}}},
         Runs{{10, 512}, {5, 512}, {10, 512}}},
        // Nothing vouches for the media header: the file's own times stand.
        {"header far from the movie", {.duration = 128000, .durations = {{25, 0}}}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TMp4TimeMends mends = Check(row.track);
        const auto found = mends.durations.find(0);
        ASSERT_EQ(found != mends.durations.end(), row.mended.has_value());
        if (!row.mended) continue;
        ASSERT_EQ(found->second.size(), row.mended->size());
        for (std::size_t i = 0; i < row.mended->size(); ++i) {
            EXPECT_EQ(found->second[i].count, (*row.mended)[i].count);
            EXPECT_EQ(found->second[i].value, (*row.mended)[i].value);
        }
    }
}

TEST(Mp4TimeTablesCheck, AnEditThatCannotBeTheWritersCutIsNoEdit) {
    constexpr std::int64_t kEmpty = -1;
    struct Row {
        const char* name;
        std::vector<TMp4Edit> edits;
        bool implausible;
    };
    const Row rows[] = {
        {"the encoder's delay cut", kDelayCut, false},
        {"pictures that start late", {{600, kEmpty}, {1000, 1024}}, false},
        {"a copy cut inside a group", {{500, 7424}}, false},
        {"no edit", {}, false},
        {"lasting nothing", {{0, 1024}}, true},
        {"before the first picture shows", {{1000, 0}}, true},
        {"past the last picture", {{1000, 1024 + 3600 * 12800}}, true},
        {"empty edits alone", {{1000, kEmpty}}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TMp4TimeMends mends = Check({.offsets = kReordered, .edits = row.edits});
        EXPECT_EQ(mends.implausible_edits.size(), row.implausible ? 1u : 0u);
    }
    // The first picture's offset lost: the delay cut starts where no picture shows.
    Runs first_lost = kReordered;
    first_lost[0].value = 0;
    EXPECT_EQ(Check({.offsets = first_lost, .edits = kDelayCut}).implausible_edits.size(), 1u);
}

TEST(Mp4TimeTablesCheck, OffsetsThatGiveTwoPicturesOneTimeShowThemInDecodingOrder) {
    // The first entry's count damaged: every offset after it lands on the picture before.
    Runs count_zero = kReordered;
    count_zero[0].count = 0;
    Runs count_largest = kReordered;
    count_largest[0].count = 0xFFFFFFFF;
    struct Row {
        const char* name;
        MadeTrack track;
        bool damaged;
    };
    const Row rows[] = {
        {"B pictures", {.offsets = kReordered, .edits = kDelayCut}, false},
        {"a B pyramid in two pictures",
         {.duration = 1024, .durations = {{2, 512}}, .offsets = {{1, 1536}, {1, 0}}},
         false},
        {"a picture every four seconds",
         {.duration = 153600,
          .durations = {{3, 51200}},
          .offsets = {{1, 51200}, {1, 102400}, {1, 0}}},
         false},
        {"a last picture whose length the writer left 0",
         {.duration = 12288, .durations = {{24, 512}, {1, 0}}, .offsets = {{25, 1024}}},
         false},
        {"an entry counting nothing", {.offsets = count_zero}, true},
        {"an entry counting past the samples", {.offsets = count_largest}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TMp4TimeMends mends = Check(row.track);
        EXPECT_EQ(mends.damaged_offsets.size(), row.damaged ? 1u : 0u);
        // The writer's edit still holds.
        EXPECT_TRUE(mends.implausible_edits.empty());
    }
}

// One picture's offset an hour off (or as far as the field goes) shows it where no other
// picture does, the time the writer gave it; offsets far apart in healthy tracks stay.
TEST(Mp4TimeTablesCheck, ALoneFarOffsetShowsItsPictureWhereNoOtherDoes) {
    constexpr std::int64_t kHour = 3600 * 12800;
    struct Row {
        const char* name;
        std::size_t entry;
        std::int64_t shift;
        bool mended;
    };
    const Row rows[] = {
        {"the first picture an hour late", 0, kHour, true},
        {"the first picture an hour early", 0, -kHour, true},
        {"a middle P picture an hour late", 7, kHour, true},
        {"a middle P picture an hour early", 7, -kHour, true},
        {"the last picture an hour late", kReordered.size() - 1, kHour, true},
        {"the first picture at the field's largest", 0, 0x7FFFFFFF - 1024, true},
        {"two B pictures of one entry an hour late", 2, kHour, false},
        {"healthy", 0, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Runs offsets = kReordered;
        offsets[row.entry].value += row.shift;
        const TMp4TimeMends mends = Check({.offsets = offsets, .edits = kDelayCut});
        EXPECT_TRUE(mends.implausible_edits.empty());
        EXPECT_TRUE(mends.damaged_offsets.empty());
        ASSERT_EQ(mends.lone_offsets.size(), row.mended ? 1u : 0u);
        if (!row.mended) continue;
        EXPECT_EQ(mends.lone_offsets.at(0).entry, row.entry);
        EXPECT_EQ(mends.lone_offsets.at(0).value, kReordered[row.entry].value);
    }
    // Healthy tracks whose offsets lie far apart: a slide show's, a picture too few.
    const MadeTrack healthy[] = {
        {.duration = 153600,
         .durations = {{3, 51200}},
         .offsets = {{1, 51200}, {1, 102400}, {1, 0}}},
        {.duration = 1024, .durations = {{2, 512}}, .offsets = {{1, 1536}, {1, 0}}},
    };
    for (const MadeTrack& track : healthy)
        EXPECT_TRUE(Check(track).lone_offsets.empty());
}

// Samples are placed one by one only as many as the file can hold (a byte each at least),
// over all tracks: a hostile table of millions of samples in a few bytes is checked run by
// run, as its edit list still is.
TEST(Mp4TimeTablesCheck, SamplesPastWhatTheFileHoldsAreNotPlacedOneByOne) {
    Runs offsets = kReordered;
    offsets[0].value += 3600 * 12800;
    const Bytes file =
        Movie({{.offsets = offsets}, {.id = 2, .offsets = offsets, .edits = {{1000, -1}}}});
    const TMp4Movie movie = Read(file);
    constexpr std::uint64_t kTrackSamples = 25;
    const struct {
        std::uint64_t file_size;
        std::size_t placed;
    } rows[] = {{file.size(), 2}, {2 * kTrackSamples - 1, 1}, {kTrackSamples - 1, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file_size);
        const TMp4TimeMends mends = CheckMp4TimeTables(movie, row.file_size);
        EXPECT_EQ(mends.lone_offsets.size(), row.placed);
        EXPECT_EQ(mends.implausible_edits, std::vector<int>{1});
    }
}

// The mends are written into the movie's bytes, each for its own track: FFmpeg reads the
// healed durations and skips the set-aside edit list, while the sound keeps its priming cut.
TEST(Mp4TimeTablesCheck, MendsAreWrittenIntoTheMovieForTheirTrackOnly) {
    const Bytes file =
        Movie({{.durations = {{10, 512}, {15, 0}}, .offsets = kReordered, .edits = {{0, 1024}}},
               {.id = 2,
                .time_scale = 44100,
                .duration = 44100,
                .durations = {{43, 1024}},
                .edits = {{1000, 1024}}}});
    TMp4MovieBytes movie = MovieBox(file);
    TMp4Patches patches;
    const TMp4MovieTables tables = ReadMp4TrackTables(movie, patches);
    EXPECT_TRUE(MendMp4TimeTables(movie, tables, file.size(), patches).empty());
    EXPECT_FALSE(patches.empty());

    const TMp4Movie mended = ReadMp4TimeTables(movie, ReadMp4TrackTables(movie, patches));
    ASSERT_EQ(mended.tracks.size(), 2u);
    ASSERT_EQ(mended.tracks[0].durations.size(), 2u);
    EXPECT_EQ(mended.tracks[0].durations[1].value, 512);
    EXPECT_TRUE(mended.tracks[0].edits.empty());
    EXPECT_EQ(mended.tracks[0].offsets.size(), kReordered.size());
    ASSERT_EQ(mended.tracks[1].edits.size(), 1u);
    EXPECT_EQ(mended.tracks[1].edits[0].media_time, 1024);
    EXPECT_TRUE(CheckMp4TimeTables(mended, file.size()).durations.empty());

    // Each patched byte reads in the file's view as the movie's bytes now hold it.
    for (const auto& [at, bytes] : patches.ranges)
        for (std::size_t i = 0; i < bytes.size(); ++i)
            EXPECT_EQ(movie.bytes[std::size_t(at - movie.at) + i], bytes[i]);
}

} // namespace mp4_time_tables_test
} // namespace pelvor::test
