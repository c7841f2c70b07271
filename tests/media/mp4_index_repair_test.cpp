// The MP4 index check: healthy layouts that look like its damage are handed back untouched
// (no view, no line); one damaged field of each kind the check knows, on either track and
// in each layout, costs at most the samples it describes and is said once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "foundation/byte_order.h"
#include "media/demux/mp4/mp4_index_repair.h"
#include "storage/zel_file_stream.h"
#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"
#include "tests/common/recording_log.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/demuxed_packets.h"
#include "tests/media/input_test_support.h"
#include "tests/media/mp4_boxes.h"

namespace pelvor::test {
namespace mp4_index_repair_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr int kVideo = 0;
constexpr int kSound = 1;

// The PCM formats of MOV beside 16-bit, each with pictures: the formats whose silence is
// another byte than 0, and a wider one.
constexpr const char* kPcmFormats[] = {"pcm_u8", "pcm_s24le", "pcm_mulaw", "pcm_alaw"};

// A second of H.264 with B pictures and AAC in the layouts ffmpeg writes, and of sound whose
// samples share one size (PCM in MOV), with pictures and alone.
const fs::path& Layouts() {
    static const fs::path root = [] {
        const fs::path where = fs::path(PELVOR_BINARY_DIR) / "tests" / "mp4-index-layouts-3";
        MakeOnceUnderLock(where, [](const fs::path& folder) {
            fs::create_directories(folder);
            const std::string both = "-map 0 -map 1 -c:v libx264 -preset veryfast -bf 2 -g 10 "
                                     "-c:a aac -b:a 64k ";
            const std::string pcm = "-map 0 -map 1 -c:v libx264 -preset veryfast -c:a pcm_s16le ";
            PeerOutput("ffmpeg -nostdin -y -v error -f lavfi -i "
                       "testsrc2=size=96x72:rate=25:duration=1 -f lavfi -i "
                       "sine=f=440:r=44100:d=1 " +
                       both + Quoted(folder / "interleaved.mp4") + " " + both +
                       "-movflags +faststart " + Quoted(folder / "faststart.mp4") + " " + both +
                       "-movflags frag_keyframe+empty_moov " + Quoted(folder / "fragmented.mp4") +
                       " " + both + Quoted(folder / "movie.mov") + " " + pcm +
                       Quoted(folder / "pictures_pcm.mov") + " -map 1 -c:a aac " +
                       Quoted(folder / "sound.m4a") + " -map 1 -c:a pcm_s16le " +
                       Quoted(folder / "pcm.mov"));
            for (const std::string format : kPcmFormats)
                PeerOutput("ffmpeg -nostdin -y -v error -f lavfi -i "
                           "testsrc2=size=96x72:rate=25:duration=1 -f lavfi -i "
                           "sine=f=440:r=44100:d=1 -map 0 -map 1 -c:v libx264 -preset veryfast "
                           "-c:a " +
                           format + " " + Quoted(folder / ("pictures_" + format + ".mov")));
            std::ofstream(folder / "complete") << "1";
        });
        return where;
    }();
    return root;
}

Bytes Layout(const char* name) {
    return ReadFileBytes(Layouts() / name);
}

// ffmpeg's free box and media data header before the data, written as one media data box
// with a 64-bit size: every chunk keeps its offset.
Bytes WithWideMediaDataSize(Bytes bytes) {
    const std::size_t free_box = FindMp4Box(bytes, "free");
    const std::size_t data = FindMp4Box(bytes, "mdat");
    EXPECT_EQ(data, free_box + 8);
    const std::uint64_t size = LoadBE32(&bytes[data]) + 8;
    StoreBE32(&bytes[free_box], 1);
    std::copy_n(&bytes[data + 4], 4, &bytes[free_box + 4]);
    StoreBE64(&bytes[free_box + 8], size);
    return bytes;
}

// The boxes from `at` to `end` with every 32-bit chunk offset table written with 64-bit
// offsets, as writers of files past 4 GiB write them.
Bytes WidenChunkOffsets(const Bytes& bytes, std::size_t at, std::size_t end) {
    Bytes out;
    while (at + 8 <= end) {
        const std::uint32_t size = LoadBE32(&bytes[at]);
        std::uint32_t type = LoadBE32(&bytes[at + 4]);
        Bytes body(bytes.begin() + std::ptrdiff_t(at + 8),
                   bytes.begin() + std::ptrdiff_t(at + size));
        if (IsMp4TestContainer(type)) body = WidenChunkOffsets(bytes, at + 8, at + size);
        if (type == Mp4TestBoxType("stco")) {
            const std::uint32_t count = LoadBE32(&body[4]);
            Bytes wide(8 + 8 * std::size_t(count));
            std::copy_n(body.begin(), 8, wide.begin());
            for (std::uint32_t i = 0; i < count; ++i)
                StoreBE64(&wide[8 + 8 * i], LoadBE32(&body[8 + 4 * i]));
            body = wide;
            type = Mp4TestBoxType("co64");
        }
        Bytes header(8);
        StoreBE32(&header[0], std::uint32_t(body.size() + 8));
        StoreBE32(&header[4], type);
        out.insert(out.end(), header.begin(), header.end());
        out.insert(out.end(), body.begin(), body.end());
        at += size;
    }
    return out;
}

// The movie box after the data grows without moving a chunk.
Bytes WithWideChunkOffsets(Bytes bytes) {
    const std::size_t movie = FindMp4Box(bytes, "moov");
    const Bytes wide = WidenChunkOffsets(bytes, movie, bytes.size());
    bytes.resize(movie);
    bytes.insert(bytes.end(), wide.begin(), wide.end());
    return bytes;
}

// A last media data box that claims the rest of the file, as a writer that never came back
// to its size leaves it after a movie box written first.
Bytes WithOpenLastMediaData(Bytes bytes) {
    StoreBE32(&bytes[FindMp4Box(bytes, "mdat")], 0);
    return bytes;
}

fs::path Written(const fs::path& folder, const char* name, const Bytes& bytes) {
    WriteFileBytes(folder / name, bytes);
    return folder / name;
}

struct HealthyLayout {
    const char* name;
    std::function<Bytes()> bytes;
};

TEST(Mp4IndexRepair, HandsHealthyLayoutsBackAsTheyAre) {
    const HealthyLayout layouts[] = {
        {"interleaved.mp4", [] { return Layout("interleaved.mp4"); }},
        {"faststart.mp4", [] { return Layout("faststart.mp4"); }},
        {"fragmented.mp4", [] { return Layout("fragmented.mp4"); }},
        {"movie.mov", [] { return Layout("movie.mov"); }},
        {"sound.m4a", [] { return Layout("sound.m4a"); }},
        {"pcm.mov", [] { return Layout("pcm.mov"); }},
        {"pictures_pcm.mov", [] { return Layout("pictures_pcm.mov"); }},
        {"pictures_pcm_u8.mov", [] { return Layout("pictures_pcm_u8.mov"); }},
        {"pictures_pcm_s24le.mov", [] { return Layout("pictures_pcm_s24le.mov"); }},
        {"pictures_pcm_mulaw.mov", [] { return Layout("pictures_pcm_mulaw.mov"); }},
        {"pictures_pcm_alaw.mov", [] { return Layout("pictures_pcm_alaw.mov"); }},
        {"wide_data_size.mp4", [] { return WithWideMediaDataSize(Layout("interleaved.mp4")); }},
        {"co64.mp4", [] { return WithWideChunkOffsets(Layout("interleaved.mp4")); }},
        {"open_last_data.mp4", [] { return WithOpenLastMediaData(Layout("faststart.mp4")); }},
    };
    const ScratchFolder folder;
    for (const HealthyLayout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const fs::path file = Written(folder.path(), layout.name, layout.bytes());
        const RecordingLog log;
        std::unique_ptr<TStream> stream = TZelFileStream::Create_to_read(file.string());
        const TStream* const given = stream.get();
        const auto repair = std::make_shared<TMp4IndexRepair>(CheckMp4Index(*stream));
        EXPECT_TRUE(repair->damaged_offset_tracks.empty());
        EXPECT_EQ(ApplyMp4IndexRepair(std::move(stream), repair).get(), given);
        EXPECT_TRUE(log.Lines().empty()) << log.Lines().front().text;
    }
}

// A field of a box set to a value; `track` -1 for a box at the top.
struct DamagedField {
    const char* box;
    int track;
    std::size_t offset;
    std::uint64_t value;
    int width = 4;
};

struct DamageRow {
    const char* name;
    std::function<Bytes()> intact;
    std::vector<DamagedField> fields;
    int lost_stream = -1;
    int may_lose = 0;
    const char* says = "";
};

Bytes Damaged(Bytes bytes, const std::vector<DamagedField>& fields) {
    for (const DamagedField& field : fields) {
        const std::size_t at = FindMp4Box(bytes, field.box, field.track) + field.offset;
        field.width == 8 ? StoreBE64(&bytes[at], field.value)
                         : StoreBE32(&bytes[at], std::uint32_t(field.value));
    }
    return bytes;
}

// The intact file's packets of `stream` that the damaged one does not give, by time and bytes.
int MissingPackets(const DemuxedPackets& intact, const DemuxedPackets& damaged, int stream) {
    std::set<std::pair<double, std::string>> given;
    if (damaged.contains(stream))
        for (const PeerPacket& packet : damaged.at(stream))
            given.emplace(packet.dts, packet.md5);
    return int(std::ranges::count_if(intact.at(stream), [&](const PeerPacket& packet) {
        return !given.contains({packet.dts, packet.md5});
    }));
}

constexpr std::uint64_t kLargest32 = 0xFFFFFFFFu;

TEST(Mp4IndexRepair, ReadsEachDamagedIndexFieldRepairedAndSaysSo) {
    const auto interleaved = [] { return Layout("interleaved.mp4"); };
    const auto wide_data = [] { return WithWideMediaDataSize(Layout("interleaved.mp4")); };
    const DamageRow rows[] = {
        {"video sample size past the file",
         interleaved,
         {{"stsz", kVideo, 20 + 4 * 10, kLargest32}},
         -1,
         0,
         "Damaged sample sizes"},
        {"sound sample size past the file",
         interleaved,
         {{"stsz", kSound, 20 + 4 * 5, kLargest32}},
         -1,
         0,
         "Damaged sample sizes"},
        {"sample size past the file in a fast-start file",
         [] { return Layout("faststart.mp4"); },
         {{"stsz", kVideo, 20 + 4 * 24, kLargest32}},
         -1,
         0,
         "Damaged sample sizes"},
        // The sound's second chunk holds its samples 2 and 3.
        {"two sizes past the file in one chunk",
         interleaved,
         {{"stsz", kSound, 20 + 4, kLargest32}, {"stsz", kSound, 20 + 8, kLargest32}},
         kSound,
         2,
         "they are lost"},
        {"chunk past the file",
         interleaved,
         {{"stco", kVideo, 16 + 4 * 10, kLargest32}},
         kVideo,
         1,
         "past the end of the file"},
        {"64-bit chunk past the file",
         [] { return WithWideChunkOffsets(Layout("interleaved.mp4")); },
         {{"co64", kVideo, 16 + 8 * 10, ~0ull, 8}},
         kVideo,
         1,
         "past the end of the file"},
        // Samples of one size for all are read as zeros (silence) for the chunk's time.
        {"PCM chunk past the file",
         [] { return Layout("pictures_pcm.mov"); },
         {{"stco", kSound, 16 + 4 * 10, kLargest32}},
         kSound,
         2,
         "past the end of the file"},
        {"sound sample count 0",
         interleaved,
         {{"stsz", kSound, 16, 0}},
         -1,
         0,
         "Damaged sample sizes"},
        {"sound chunk count past its box",
         interleaved,
         {{"stco", kSound, 12, kLargest32}},
         -1,
         0,
         "Damaged chunk offsets"},
        {"sound chunk table size 0",
         interleaved,
         {{"stco", kSound, 0, 0}},
         -1,
         0,
         "Damaged box size"},
        {"media data size 0", interleaved, {{"mdat", -1, 0, 0}}, -1, 0, "movie box"},
        {"64-bit media data size 0", wide_data, {{"mdat", -1, 8, 0, 8}}, -1, 0, "movie box"},
        {"64-bit media data size past the file",
         wide_data,
         {{"mdat", -1, 8, ~0ull >> 1, 8}},
         -1,
         0,
         "movie box"},
    };
    const ScratchFolder folder;
    for (const DamageRow& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes intact_bytes = row.intact();
        const DemuxedPackets intact =
            ReadAllDemuxed(*OpenDemuxed(Written(folder.path(), "intact.mp4", intact_bytes)));
        const fs::path damaged =
            Written(folder.path(), "damaged.mp4", Damaged(intact_bytes, row.fields));
        const RecordingLog log;
        const std::unique_ptr<TDemuxSource> source = OpenDemuxed(damaged);
        ASSERT_TRUE(source);
        const DemuxedPackets packets = ReadAllDemuxed(*source);
        for (const int stream : {kVideo, kSound})
            EXPECT_LE(MissingPackets(intact, packets, stream),
                      stream == row.lost_stream ? row.may_lose : 0)
                << "stream " << stream;
        const std::vector<LoggedLine> lines = log.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].kind, LK_WARNING);
        EXPECT_NE(lines[0].text.find(row.says), std::string::npos) << lines[0].text;
    }
}

// The first channel of a file's sound as ffmpeg decodes it, in 16 bits.
std::vector<std::int16_t> PeerSoundSamples(const fs::path& file, const fs::path& folder) {
    const fs::path raw = folder / "sound.raw";
    RunPeerOrThrow("ffmpeg -nostdin -y -v error -i " + Quote(file) +
                   " -map 0:a:0 -af 'pan=mono|c0=c0' -f s16le " + Quote(raw));
    const Bytes bytes = ReadFileBytes(raw);
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// A lost chunk of PCM reads as the silence of its format: zero bytes would play as the full
// negative swing in unsigned 8-bit PCM and as a loud sample in the G.711 laws. Every other
// sample of a stream copy stays as it was.
TEST(Mp4IndexRepair, LostPcmChunkPlaysAsSilence) {
    std::vector<std::string> files = {"pictures_pcm.mov"};
    for (const std::string format : kPcmFormats)
        files.push_back("pictures_" + format + ".mov");
    // A-law has no code for 0: its nearest plays as 8.
    constexpr int kNearestSilence = 8;
    const ScratchFolder folder;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const fs::path intact = Layouts() / file;
        const fs::path damaged =
            Written(folder.path(), "damaged.mov",
                    Damaged(Layout(file.c_str()), {{"stco", kSound, 16 + 4 * 10, kLargest32}}));
        const RecordingLog log;
        const std::unique_ptr<TDemuxSource> source = OpenDemuxed(damaged);
        ASSERT_TRUE(source);
        ASSERT_TRUE(CopyDemuxed(*source, folder.path() / "copy.mov"));
        const std::vector<std::int16_t> heard = PeerSoundSamples(intact, folder.path());
        const std::vector<std::int16_t> copied =
            PeerSoundSamples(folder.path() / "copy.mov", folder.path());
        ASSERT_EQ(copied.size(), heard.size());
        std::size_t silenced = 0;
        for (std::size_t i = 0; i < heard.size(); ++i) {
            if (copied[i] == heard[i]) continue;
            ++silenced;
            ASSERT_LE(std::abs(copied[i]), kNearestSilence) << "sample " << i;
        }
        EXPECT_GT(silenced, 0u);
    }
}

} // namespace mp4_index_repair_test
} // namespace pelvor::test
