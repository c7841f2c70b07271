// Every time and size field of a small MP4 set, one at a time, to 0, to its largest value and
// (times) an hour later: the movie's, the tracks' and the media's durations and time scales,
// edit lists, one entry of each sample table and the boxes' sizes, each held to the bounds
// of field_sweep.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/byte_order.h"
#include "media/codec_registry.h"
#include "tests/common/made_once.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/input_test_support.h"
#include "tests/media/mp4_boxes.h"
#include "tests/media_conversion/field_sweep.h"
#include "tests/media_conversion/logged_conversion.h"
#include "tests/media_conversion/numbered_pictures.h"

namespace pelvor::test {
namespace mp4_field_sweep_test {

namespace fs = std::filesystem;
using Bytes = SweepBytes;

constexpr double kSeconds = 1;

// A second of numbered H.264 pictures with B pictures and AAC, as ffmpeg writes them:
// the sound interleaved with the pictures keeps each chunk to a picture or two.
const fs::path& Intact() {
    static const fs::path file = [] {
        const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "mp4-field-sweep-2";
        MakeOnceUnderLock(root, [](const fs::path& where) {
            fs::create_directories(where);
            MakeMedia("-f lavfi -i color=gray:size=96x72:rate=25:duration=1 -f lavfi -i "
                      "sine=f=440:r=44100:d=1 -vf \"" +
                          NumberBarsFilter() +
                          "\" -c:v libx264 -preset veryfast -bf 2 -g 10 -c:a aac -b:a 64k",
                      where / "intact.mp4");
            std::ofstream(where / "complete") << "1";
        });
        return root / "intact.mp4";
    }();
    return file;
}

// A field `offset` bytes into the box (from its size).
std::function<std::size_t(const Bytes&)> In(const char* type, int track, std::size_t offset) {
    return [=](const Bytes& b) { return FindMp4Box(b, type, track) + offset; };
}

// An hour in the movie's time scale, or in a track's media time scale.
std::function<std::uint32_t(const Bytes&)> Hour(int track = -1) {
    return [=](const Bytes& b) {
        return 3600 * LoadBE32(&b[FindMp4Box(b, track < 0 ? "mvhd" : "mdhd", track) + 20]);
    };
}

constexpr int kVideo = 0;
constexpr int kSound = 1;

const std::vector<SweepField>& Fields() {
    static const std::vector<SweepField> fields{
        {"mvhd time scale", In("mvhd", -1, 20)},
        {"mvhd duration", In("mvhd", -1, 24), 4, Hour()},
        {"video tkhd duration", In("tkhd", kVideo, 28), 4, Hour()},
        {"video elst duration", In("elst", kVideo, 16), 4, Hour()},
        {"video elst media time", In("elst", kVideo, 20), 4, Hour(kVideo)},
        {"sound elst media time", In("elst", kSound, 20), 4, Hour(kSound)},
        {"video mdhd time scale", In("mdhd", kVideo, 20)},
        {"video mdhd duration", In("mdhd", kVideo, 24), 4, Hour(kVideo)},
        {"sound mdhd time scale", In("mdhd", kSound, 20)},
        {"sound mdhd duration", In("mdhd", kSound, 24), 4, Hour(kSound)},
        {"video stts count", In("stts", kVideo, 16)},
        {"video stts delta", In("stts", kVideo, 20), 4, Hour(kVideo)},
        {"sound stts delta", In("stts", kSound, 20), 4, Hour(kSound)},
        {"video ctts count", In("ctts", kVideo, 16)},
        {"video ctts offset", In("ctts", kVideo, 20), 4, Hour(kVideo)},
        {"video stsz entry", In("stsz", kVideo, 20 + 4 * 10), 4, nullptr, 1},
        {"video stsz count", In("stsz", kVideo, 16)},
        {"video stco entry", In("stco", kVideo, 16 + 4 * 10), 4, nullptr, 1},
        {"video stco count", In("stco", kVideo, 12)},
        {"moov size", In("moov", -1, 0)},
        {"video trak size", In("trak", kVideo, 0)},
        {"video stbl size", In("stbl", kVideo, 0)},
        {"video stsz size", In("stsz", kVideo, 0)},
        {"mdat size", In("mdat", -1, 0)},
    };
    return fields;
}

class Mp4FieldSweep : public testing::TestWithParam<SweepCase> {
protected:
    static void SetUpTestSuite() { RegisterOwnItemTable(); }
};

TEST_P(Mp4FieldSweep, KeepsEveryIntactPictureWithinTheDataLength) {
    RunSweepCase(Intact(), GetParam(), true, kSeconds);
}

// Writes `bytes` as a file in `folder` and converts it there, pictures and sound losslessly,
// into converted.mkv; answers the lines the conversion logged.
std::vector<LoggedLine> ConvertLosslessly(const Bytes& bytes, const fs::path& folder) {
    const fs::path damaged = folder / "damaged.mp4";
    std::ofstream(damaged, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    TZELEncoderContext profile;
    profile.SetDefaultFileExtension("mkv");
    profile.SetVideoProfile("codec=ffv1\n");
    profile.SetAudioProfile("codec=flac\n");
    return ConvertLogged({damaged.string()}, profile, folder / "converted.mkv");
}

// A damaged time table of one track is mended for that track alone: the other tracks keep
// their edits (the sound's priming cut, the pictures' encoder-delay cut), so the sound starts
// as in the intact file, and healed sample durations keep the track's own edit too.
TEST_F(Mp4FieldSweep, ADamagedTimeTableCostsOnlyItsOwnTracksEdits) {
    struct Row {
        const char* name;
        const char* box;
        std::size_t offset;
        bool pictures_in_place;
    };
    const Row rows[] = {
        {"video stts delta 0", "stts", 20, true},
        {"video elst media time 0", "elst", 20, false},
    };
    const ShownPictures intact = ReadShownPictures(Intact());
    ASSERT_FALSE(intact.times.empty());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ScratchFolder folder;
        Bytes bytes = ReadSweepBytes(Intact());
        StoreBE32(&bytes[FindMp4Box(bytes, row.box, kVideo) + row.offset], 0);
        ConvertLosslessly(bytes, folder.path());
        const ShownPictures shown = ReadShownPictures(folder.path() / "converted.mkv");
        ASSERT_FALSE(shown.times.empty());
        // The priming lasts 1024 samples, 23 ms.
        EXPECT_NEAR(shown.first_heard, intact.first_heard, 0.01);
        if (row.pictures_in_place) {
            EXPECT_NEAR(shown.times[0], intact.times[0], 0.01);
        }
    }
}

// Converted or copied into `folder` (pictures and sound losslessly, or as they stand), what
// the output shows.
ShownPictures ShownAfter(const fs::path& file, bool copy, const fs::path& folder) {
    TZELEncoderContext profile;
    profile.SetDefaultFileExtension("mkv");
    profile.SetVideoProfile(copy ? "codec=raw\n" : "codec=ffv1\n");
    profile.SetAudioProfile(copy ? "codec=raw\n" : "codec=flac\n");
    const fs::path output = folder / (copy ? "copied.mkv" : "converted.mkv");
    ConvertLogged({file.string()}, profile, output);
    return ReadShownPictures(output);
}

// What FFmpeg shows of the intact file: as it reads it (what a conversion is held to), or of
// its own stream copy into Matroska (what a copy is held to: Matroska keeps no AAC priming
// for a decoder to trim, whoever copies).
ShownPictures PeerShown(bool copy, const fs::path& folder) {
    if (!copy) return ReadShownPictures(Intact());
    return ReadShownPictures(MakeMedia("-i " + Quoted(Intact()) + " -c copy", folder / "peer.mkv"));
}

// One picture's composition offset far off, the first's or a middle P picture's, late or
// early (FFmpeg would move every decoding time by an early one): the index check gives it
// back the time no other picture shows at, and the file converts and copies as FFmpeg shows
// the intact one, every picture at its time and the sound whole; so does the intact file.
TEST_F(Mp4FieldSweep, ALoneFarCompositionOffsetReadsAsTheIntactFile) {
    struct Row {
        const char* name;
        std::size_t entry;
        bool late;
    };
    const Row rows[] = {
        {"healthy", 0, true},
        {"first picture late", 0, true},
        {"first picture early", 0, false},
        {"middle P picture late", 7, true},
        {"middle P picture early", 7, false},
    };
    const Bytes intact = ReadSweepBytes(Intact());
    const std::uint32_t hour = Hour(kVideo)(intact);
    for (const bool copy : {false, true}) {
        const ScratchFolder peer_folder;
        const ShownPictures expected = PeerShown(copy, peer_folder.path());
        ASSERT_FALSE(expected.times.empty());
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (copy ? ", copied" : ", converted"));
            const ScratchFolder folder;
            Bytes bytes = intact;
            const std::size_t offset = FindMp4Box(bytes, "ctts", kVideo) + 20 + 8 * row.entry;
            const bool damaged = row.name != std::string_view("healthy");
            if (damaged)
                StoreBE32(&bytes[offset], LoadBE32(&bytes[offset]) + (row.late ? hour : -hour));
            const fs::path file = folder.path() / "damaged.mp4";
            std::ofstream(file, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            const ShownPictures shown = ShownAfter(file, copy, folder.path());
            EXPECT_EQ(shown.numbers, expected.numbers);
            ASSERT_EQ(shown.times.size(), expected.times.size());
            // Times from the first picture: a copy may start its timeline anywhere.
            const auto from_first = [](const ShownPictures& shown, double time) {
                return time - shown.times.front();
            };
            for (std::size_t i = 0; i < shown.times.size(); ++i)
                EXPECT_NEAR(from_first(shown, shown.times[i]),
                            from_first(expected, expected.times[i]), 0.001)
                    << "picture " << i;
            EXPECT_NEAR(from_first(shown, shown.first_heard),
                        from_first(expected, expected.first_heard), 0.001);
            EXPECT_NEAR(shown.sound_seconds, expected.sound_seconds, 0.001);
        }
    }
}

// How many of the lines say `text`.
std::ptrdiff_t Said(const std::vector<LoggedLine>& lines, std::string_view text) {
    return std::ranges::count_if(
        lines, [&](const LoggedLine& line) { return line.text.find(text) != std::string::npos; });
}

// The first two pictures an hour late (no lone offset the index check could give back) make
// the conversion read the file through for its picture times before encoding; that second
// reading meets the same damaged index and says nothing again.
TEST_F(Mp4FieldSweep, AFileReadTwiceSaysItsIndexRepairOnce) {
    const ScratchFolder folder;
    Bytes bytes = ReadSweepBytes(Intact());
    for (const std::size_t entry : {0, 1}) {
        const std::size_t offset = FindMp4Box(bytes, "ctts", kVideo) + 20 + 8 * entry;
        StoreBE32(&bytes[offset], LoadBE32(&bytes[offset]) + Hour(kVideo)(bytes));
    }
    const std::vector<LoggedLine> lines = ConvertLosslessly(bytes, folder.path());
    ASSERT_EQ(Said(lines, "is read through once before encoding"), 1);
    EXPECT_EQ(Said(lines, "Damaged edit list in stream 0"), 1);
}

// A track's clock damaged makes the input open the file again without edit lists; the
// reopened file keeps the index check's findings, said once.
TEST_F(Mp4FieldSweep, AFileOpenedAgainForAStretchedClockSaysItsIndexRepairOnce) {
    const ScratchFolder folder;
    Bytes bytes = ReadSweepBytes(Intact());
    const std::size_t first_offset = FindMp4Box(bytes, "ctts", kVideo) + 20;
    StoreBE32(&bytes[first_offset], LoadBE32(&bytes[first_offset]) + Hour(kVideo)(bytes));
    StoreBE32(&bytes[FindMp4Box(bytes, "mdhd", kVideo) + 20], 0xFFFFFFFF);
    const std::vector<LoggedLine> lines = ConvertLosslessly(bytes, folder.path());
    ASSERT_EQ(Said(lines, "Damaged clock in stream 0"), 1);
    EXPECT_EQ(Said(lines, "Damaged composition offset in stream 0"), 1);
}

// What ffprobe reads of a file's bytes: its pictures, and where its last sound packet ends.
struct PeerReading {
    std::size_t pictures = 0;
    double sound_end = 0;
};

PeerReading ReadByPeer(const Bytes& bytes, const fs::path& folder) {
    const fs::path file = folder / "peer.mp4";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    PeerReading reading;
    for (const auto& packet : ProbeRecords("packet=stream_index,pts_time,duration_time", file)) {
        if (packet.at("stream_index") == "0") ++reading.pictures;
        if (packet.at("stream_index") == "1")
            reading.sound_end =
                std::max(reading.sound_end, ProbeNumber(packet.at("pts_time")) +
                                                ProbeNumber(packet.at("duration_time")));
    }
    return reading;
}

// One sound sample of no bytes, or one sound chunk past the file (its samples lost): ffprobe
// reads every packet after it from the same bytes, and so does the conversion. It delivers
// every picture ffprobe reads, and its sound ends no earlier than the intact file's by more
// than ffprobe's reading of the damaged bytes ends earlier (an empty packet once ended the
// conversion there, with exit 0).
TEST_F(Mp4FieldSweep, AnEmptyOrLostSoundSampleCostsNothingAfterIt) {
    struct Row {
        const char* name;
        const char* box;
        std::size_t offset;
        std::uint32_t value;
    };
    const Row rows[] = {
        {"sound sample 3 of no bytes", "stsz", 20 + 4 * 2, 0},
        {"sound sample 30 of no bytes", "stsz", 20 + 4 * 29, 0},
        {"sound chunk 5 past the file", "stco", 16 + 4 * 4, 0xFFFFFFFF},
        {"sound chunk 10 past the file", "stco", 16 + 4 * 9, 0xFFFFFFFF},
    };
    const ScratchFolder intact_folder;
    const Bytes intact = ReadSweepBytes(Intact());
    const PeerReading intact_peer = ReadByPeer(intact, intact_folder.path());
    ConvertLosslessly(intact, intact_folder.path());
    const ShownPictures intact_shown = ReadShownPictures(intact_folder.path() / "converted.mkv");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ScratchFolder folder;
        Bytes bytes = intact;
        StoreBE32(&bytes[FindMp4Box(bytes, row.box, kSound) + row.offset], row.value);
        const PeerReading peer = ReadByPeer(bytes, folder.path());
        ConvertLosslessly(bytes, folder.path());
        const ShownPictures shown = ReadShownPictures(folder.path() / "converted.mkv");
        EXPECT_EQ(shown.numbers.size(), peer.pictures);
        // A frame of AAC lasts 23 ms.
        EXPECT_LE(intact_shown.sound_end - shown.sound_end,
                  intact_peer.sound_end - peer.sound_end + 0.03);
    }
}

// The video track's first sample given a duration of an hour, the rest as they were: its stts
// entry split in two (the file's movie box lies after its media data, so no chunk moves).
Bytes WithOneHugeVideoDuration(Bytes bytes) {
    EXPECT_LT(FindMp4Box(bytes, "mdat"), FindMp4Box(bytes, "moov"));
    const std::size_t stts = FindMp4Box(bytes, "stts", kVideo);
    const std::uint32_t count = LoadBE32(&bytes[stts + 16]);
    const std::uint32_t delta = LoadBE32(&bytes[stts + 20]);
    EXPECT_GT(count, 1u);
    std::uint8_t entry[8];
    StoreBE32(entry, 1);
    StoreBE32(entry + 4, Hour(kVideo)(bytes));
    StoreBE32(&bytes[stts + 16], count - 1);
    StoreBE32(&bytes[stts + 20], delta);
    bytes.insert(bytes.begin() + std::ptrdiff_t(stts + 16), entry, entry + 8);
    StoreBE32(&bytes[stts + 12], LoadBE32(&bytes[stts + 12]) + 1);
    for (const char* box : {"moov", "trak", "mdia", "minf", "stbl", "stts"}) {
        const std::size_t at =
            FindMp4Box(bytes, box, std::string_view(box) == "moov" ? -1 : kVideo);
        StoreBE32(&bytes[at], LoadBE32(&bytes[at]) + 8);
    }
    return bytes;
}

// A time scale set to `factor` times its own (a fraction below 1), or to `value` outright.
std::function<void(Bytes&)> Scale(const char* box, int track, double factor,
                                  std::uint32_t value = 0) {
    return [=](Bytes& b) {
        const std::size_t at = FindMp4Box(b, box, track) + 20;
        StoreBE32(&b[at], value ? value : std::uint32_t(LoadBE32(&b[at]) * factor));
    };
}

// A clock field far off: a track's time scale far too fine (FFmpeg crams its samples into a
// millisecond of a one-second movie) or far too coarse (hours; FFmpeg's edit list then cuts
// nearly every sample), the movie's (its edit lists with it), one picture lasting an hour.
// Each conversion keeps every picture and sound sample FFmpeg reads of the same bytes, in
// order; where FFmpeg's times of those bytes hold together they are the conversion's, and
// where they contradict the movie and the other track the intact file's are (times from the
// first picture). A coarse clock is mended on the file read without edit lists, so its
// pictures start after their reorder delay, where the output starts them too. The mend is
// said once, and nothing is called repeated.
TEST_F(Mp4FieldSweep, AClockFieldFarOffKeepsWhatThePeerReads) {
    struct Row {
        const char* name;
        std::function<void(Bytes&)> damage;
        bool peer_times_hold; // FFmpeg's times of the damaged bytes agree with the movie
        bool edit_lists_set_aside = false; // the file read without them, to mend its clock
        // A mend awaited: until it lands the row is held to FFmpeg's reading of its bytes.
        const char* waits_for = nullptr;
    };
    const Row rows[] = {
        {"video mdhd time scale x1000", Scale("mdhd", kVideo, 1000), false},
        {"video mdhd time scale 2^31-1", Scale("mdhd", kVideo, 0, 0x7FFFFFFF), false},
        {"video mdhd time scale /1000", Scale("mdhd", kVideo, 0.001), false, true},
        {"sound mdhd time scale x1000", Scale("mdhd", kSound, 1000), false},
        {"sound mdhd time scale /1000", Scale("mdhd", kSound, 0.001), false, true},
        {"mvhd time scale x1000", Scale("mvhd", -1, 1000), false, false,
         "a movie clock that every track's media and the edit lists contradict"},
        {"mvhd time scale /1000", Scale("mvhd", -1, 0.001), true},
        {"one video stts delta an hour", [](Bytes& b) { b = WithOneHugeVideoDuration(b); }, false},
    };
    const ShownPictures intact = ReadShownPictures(Intact());
    ASSERT_FALSE(intact.times.empty());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ScratchFolder folder;
        Bytes bytes = ReadSweepBytes(Intact());
        row.damage(bytes);
        const fs::path file = folder.path() / "damaged.mp4";
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        const ShownPictures peer = ReadShownPictures(file);
        const std::vector<LoggedLine> lines = ConvertLosslessly(bytes, folder.path());
        const ShownPictures shown = ReadShownPictures(folder.path() / "converted.mkv");
        ASSERT_FALSE(shown.times.empty());
        EXPECT_LE(Said(lines, "Damaged clock"), 1);
        EXPECT_EQ(Said(lines, "repeated"), 0);
        EXPECT_TRUE(std::ranges::includes(shown.numbers, peer.numbers))
            << ListedNumbers(shown.numbers) << "against " << ListedNumbers(peer.numbers);
        EXPECT_GE(shown.sound_seconds, peer.sound_seconds - 0.001);
        if (row.waits_for) continue;
        if (shown.numbers.size() != intact.numbers.size()) {
            ADD_FAILURE() << ListedNumbers(shown.numbers);
            continue;
        }
        EXPECT_EQ(shown.numbers, intact.numbers);
        const std::vector<double>& times = shown.times;
        const ShownPictures& timed = row.peer_times_hold ? peer : intact;
        for (std::size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR(times[i] - times[0], timed.times[i] - timed.times[0], 0.001)
                << "picture " << i;
        // A frame of AAC lasts 23 ms: the sound's priming, kept where its edit list is not.
        EXPECT_NEAR(shown.sound_seconds, intact.sound_seconds, 0.03);
        // The sound starts where it does beside the pictures, but where the edit lists were
        // set aside: the pictures' reorder delay less the priming, 57 ms.
        EXPECT_NEAR(shown.first_heard - times[0], intact.first_heard - intact.times[0],
                    row.edit_lists_set_aside ? 0.06 : 0.001);
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, Mp4FieldSweep, testing::ValuesIn(SweepCases(Fields())),
                         SweepCaseName);

} // namespace mp4_field_sweep_test
} // namespace pelvor::test
