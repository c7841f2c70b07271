// The AVI demuxer on damaged files: cut, flipped and zeroed copies decode as far as ffmpeg
// decodes them, the fuzz findings open without undefined behaviour, and a damaged stream
// header costs only that stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/byte_order.h"
#include "media/codec_registry.h"
#include "media/demux_source.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/avi_fixtures.h"
#include "tests/media/damaged_media.h"
#include "tests/media/demuxed_packets.h"
#include "tests/media/ffmpeg_log_pieces.h"
#include "tests/media/libav_peer.h"

namespace pelvor {
namespace avi_damage_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Four seconds of MPEG-4 with B-frames and MP3: large enough that 64 KiB is a part of it.
const fs::path& DamageFixture() {
    static const fs::path file = test::MadeOnceByFfmpeg(
        "avi-damage-v2", "dx50_mp3.avi",
        "-f lavfi -i testsrc=size=320x240:rate=25:duration=4 -f lavfi -i sine=f=440:r=44100:d=4 "
        "-c:v mpeg4 -vtag DX50 -bf 2 -b:v 1M -c:a libmp3lame -b:a 128k");
    return file;
}

std::size_t Find(const Bytes& bytes, const char* fourcc, std::size_t from = 0) {
    const auto it = std::search(bytes.begin() + long(from), bytes.end(), fourcc, fourcc + 4);
    return std::size_t(it - bytes.begin());
}

int OpenAvi(const fs::path& file, std::unique_ptr<TDemuxSource>& source) {
    RegisterOwnItemTable();
    TDemuxOpenRequest request;
    request.file_name = file.string();
    request.format_name = "AVI";
    return TDemuxSource::Open(std::move(request), source);
}

#ifdef PELVOR_MEDIATOOL
TEST(AviDamage, DamagedCopiesDecodeAsFarAsTheirData) {
    const test::ScratchFolder scratch;
    const test::TypeFrames whole = test::PeerDecodedFrames(DamageFixture());
    ASSERT_EQ(whole.at("video"), 100.0);
    test::ExpectDamagedCopiesDecodeAsFarAsTheData(PELVOR_MEDIATOOL, DamageFixture(), whole, 4.0,
                                                  scratch.path());
}

// The same damages to the shared OpenDML file: its super indexes, standard index chunks and
// "AVIX" part are read with the damage anywhere in them (the cut to 99 % ends in the part).
TEST(AviDamage, DamagedOpenDmlCopiesDecodeAsFarAsTheirData) {
    const test::ScratchFolder scratch;
    test::ExpectDamagedCopiesDecodeAsFarAsTheData(PELVOR_MEDIATOOL, test::OpenDmlFixture(),
                                                  test::PeerDecodedFrames(test::OpenDmlFixture()),
                                                  test::kOpenDmlSeconds, scratch.path());
}

// The lines a run wrote but the output file's name, addresses left out ("[mpeg4 @ 0x...]"
// names a decoder instance, a thread's own).
std::vector<std::string> SaidLines(const std::string& output, const fs::path& written) {
    std::vector<std::string> said;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line == written.string()) continue;
        const std::size_t at = line.find(" @ 0x");
        if (at != std::string::npos) line.erase(at, line.find(']', at) - at);
        said.push_back(line);
    }
    return said;
}

// One stretch of 32 KiB zeroed in the middle of an MPEG-4 AVI, its index kept, whatever its
// sound: the chunks it took, whole or their heads, are passed over as ffmpeg's reader passes
// them (their decoders would complain of each, one complaint for every piece of a picture);
// the conversion keeps every picture and second of sound ffmpeg's conversion of the same bytes
// keeps. Of each stream it took the conversion says where the stretch starts and the gap it
// leaves, and of the decoders only what ffmpeg's conversion says, as often (a complaint
// repeated for every piece of one half-zeroed picture, hundreds of times, said once with its
// count), but that each line of ours may split such a run, its count line too.
TEST(AviDamage, AZeroedStretchIsSaidOnceAndConvertsAsFfmpegConverts) {
    const test::ScratchFolder scratch;
    const struct {
        const char* name;
        const char* sound;
        int streams_said;
    } rows[] = {
        {"mp3", "-c:a libmp3lame", 2},   {"pcm", "-c:a pcm_s16le", 1}, {"ac3", "-c:a ac3", 2},
        {"vorbis", "-c:a libvorbis", 2}, {"pictures alone", "-an", 1},
    };
    std::string outputs;
    for (const auto& row : rows)
        outputs += std::string(" -threads 1 -c:v mpeg4 -b:v 1M ") + row.sound + " " +
                   test::Quote(scratch.path() / (std::string(row.name) + ".avi"));
    test::RunPeerOrThrow("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=320x240:rate=25:d=4 "
                         "-f lavfi -i sine=f=440:r=44100:d=4" +
                         outputs);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path damaged = scratch.path() / (std::string(row.name) + "-zeroed.avi");
        Bytes bytes = test::ReadFileBytes(scratch.path() / (std::string(row.name) + ".avi"));
        std::fill_n(bytes.begin() + long(bytes.size() / 2), 32768, 0);
        test::WriteFileBytes(damaged, bytes);
        const fs::path ours = scratch.path() / (std::string(row.name) + "-ours.mkv");
        const fs::path peers = scratch.path() / (std::string(row.name) + "-peers.mkv");
        const test::Result converted = test::RunPeer(
            std::string(PELVOR_MEDIATOOL) + " convert 'video:codec=ffv1;audio:codec=flac' " +
            test::Quote(damaged) + " " + test::Quote(ours));
        const test::Result peer_converted =
            test::RunPeer("ffmpeg -nostdin -v error -i " + test::Quote(damaged) +
                          " -c:v ffv1 -c:a flac " + test::Quote(peers));
        ASSERT_EQ(converted.Status, 0) << converted.Output;
        ASSERT_EQ(peer_converted.Status, 0) << peer_converted.Output;
        const test::TypeFrames kept = test::PeerDecodedFrames(ours);
        for (const auto& [type, peer_kept] : test::PeerDecodedFrames(peers))
            EXPECT_GE(kept.count(type) ? kept.at(type) : 0, peer_kept) << type;
        const std::vector<std::string> said = SaidLines(converted.Output, ours);
        const std::vector<std::string> peer_said = SaidLines(peer_converted.Output, peers);
        std::size_t stretches = 0, own = 0;
        for (const std::string& line : said) {
            SCOPED_TRACE(line);
            const bool decoders = line.starts_with("[") && !line.starts_with("[NULL");
            // A decoder's line is one ffmpeg says too, or the count of those folded away.
            const bool folded = line.find(" more lines like \"") != std::string::npos;
            if (decoders && !folded) {
                EXPECT_NE(std::ranges::find(peer_said, line), peer_said.end());
            }
            if (decoders || line.find("Last message repeated") != std::string::npos) continue;
            ++own;
            stretches += line.find("nothing but zeros") != std::string::npos;
        }
        EXPECT_LE(own, 2 * std::size_t(row.streams_said));
        EXPECT_LE(said.size() - own, peer_said.size() + 2 * own);
        EXPECT_EQ(stretches, std::size_t(row.streams_said));
    }
}
#endif

// An index cut short lists only the first part of the data; the rest is found by a scan and
// the log says the file is cut. Damaged chunk headers in the data are passed over.
TEST(AviDamage, CutIndexAndDamagedChunksLoseNoOtherPacket) {
    const test::ScratchFolder scratch;
    const Bytes bytes = test::ReadFileBytes(DamageFixture());
    const std::size_t idx1 = Find(bytes, "idx1");
    const std::size_t movi = Find(bytes, "movi");
    ASSERT_LT(idx1, bytes.size());
    const test::DemuxedPackets whole = [&] {
        const auto source = test::OpenDemuxed(DamageFixture());
        return source ? test::ReadAllDemuxed(*source) : test::DemuxedPackets{};
    }();
    ASSERT_EQ(whole.at(0).size(), 100u);
    // The chunk header of the 40th chunk after "movi", garbled, and the index gone so that
    // the data is scanned.
    std::size_t chunk = movi + 4;
    for (int i = 0; i < 40; ++i)
        chunk += 8 + ((LoadLE32(&bytes[chunk + 4]) + 1) & ~1u);
    const struct {
        const char* name;
        std::function<void(Bytes&)> damage;
        std::size_t lost; // packets
    } cases[] = {
        {"index cut in half", [&](Bytes& b) { b.resize(idx1 + 8 + (b.size() - idx1 - 8) / 2); }, 0},
        {"damaged chunk header, no index",
         [&](Bytes& b) {
             std::memset(&b[chunk], 0xA5, 8);
             std::memcpy(&b[idx1], "JUNK", 4);
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes damaged = bytes;
        c.damage(damaged);
        const fs::path file = scratch.path() / "damaged.avi";
        test::WriteFileBytes(file, damaged);
        const auto source = test::OpenDemuxed(file);
        ASSERT_TRUE(source);
        const test::DemuxedPackets ours = test::ReadAllDemuxed(*source);
        std::size_t count = 0, whole_count = 0;
        for (const auto& [stream, packets] : ours)
            count += packets.size();
        for (const auto& [stream, packets] : whole)
            whole_count += packets.size();
        EXPECT_EQ(count + c.lost, whole_count);
        EXPECT_EQ(ours.at(0).back().md5, whole.at(0).back().md5);
    }
}

// Where each chunk of the first "movi" list lies: its header's position, in stored order,
// which is the order of the "idx1" entries.
std::vector<std::size_t> MoviChunks(const Bytes& bytes) {
    std::vector<std::size_t> chunks;
    const std::size_t idx1 = Find(bytes, "idx1");
    for (std::size_t at = Find(bytes, "movi") + 4; at + 8 <= idx1;) {
        if (std::memcmp(&bytes[at], "LIST", 4) == 0) {
            at += 12;
            continue;
        }
        chunks.push_back(at);
        at += 8 + ((LoadLE32(&bytes[at + 4]) + 1) & ~1u);
    }
    return chunks;
}

// A sound chunk whose size field is damaged and damaged "idx1" entries beside it, alone and
// together: every packet after the damage keeps its intact time and bytes, the index's
// where the index can be mended, else those the scan counts over the intact chunks; chunks
// zeroed whole under an intact index lose their bytes but keep counting for the times of
// those after them. AC-3 is timed by its bytes, so a chunk taken too long or left out would
// move all sound after it.
TEST(AviDamage, DamagedSizeFieldsAndIndexEntriesKeepEveryPacketsTime) {
    const test::ScratchFolder scratch;
    const fs::path intact = test::MadeAviFixtures().div3_ac3;
    const Bytes bytes = test::ReadFileBytes(intact);
    const test::DemuxedPackets whole = [&] {
        const auto source = test::OpenDemuxed(intact);
        return source ? test::ReadAllDemuxed(*source) : test::DemuxedPackets{};
    }();
    ASSERT_GT(whole.at(1).size(), 20u);
    const std::size_t idx1 = Find(bytes, "idx1");
    const std::vector<std::size_t> chunks = MoviChunks(bytes);
    // The tenth sound chunk, then the next sound chunk and the next picture chunk after it.
    std::vector<std::size_t> sound, after_sound;
    for (std::size_t i = 0; i < chunks.size(); ++i)
        (std::memcmp(&bytes[chunks[i]], "01wb", 4) == 0 ? sound : after_sound).push_back(i);
    ASSERT_GT(sound.size(), 12u);
    const std::size_t damaged = sound[9];
    const std::size_t next_sound = sound[10];
    const std::size_t next_picture =
        *std::find_if(after_sound.begin(), after_sound.end(), [&](auto i) { return i > damaged; });
    ASSERT_EQ(LoadLE32(&bytes[chunks[damaged] + 4]) % 2, 0u);
    const auto entry = [&](std::size_t chunk) { return idx1 + 8 + 16 * chunk; };
    const auto size_field = [&](Bytes& b) { StoreLE32(&b[chunks[damaged] + 4], 20736); };
    const auto index_id = [&](Bytes& b, std::size_t chunk) { b[entry(chunk) + 1] = 'x'; };
    const auto index_offset = [&](Bytes& b) { StoreLE32(&b[entry(next_picture) + 8], 0x7FFFFFF0); };
    // The chunks from the damaged sound chunk to the third sound chunk after it, headers and
    // all, as a stretch of a disc that reads back as zeros.
    const auto zeroed = [&](Bytes& b) {
        std::fill(b.begin() + long(chunks[damaged]), b.begin() + long(chunks[sound[12]]), 0);
    };
    const struct {
        const char* name;
        std::function<void(Bytes&)> damage;
        bool payloads_kept = true;
        // The sound chunks it takes, from the damaged one: AC-3 opens each frame with a sync
        // word, so zeros there are damage, passed over.
        std::size_t sound_lost = 0;
    } cases[] = {
        {"size field", size_field},
        {"index entry's id", [&](Bytes& b) { index_id(b, next_sound); }},
        {"index entry's offset", index_offset},
        {"size field and the id of the next sound's entry",
         [&](Bytes& b) {
             size_field(b);
             index_id(b, next_sound);
         }},
        {"size field and the id of its own entry",
         [&](Bytes& b) {
             size_field(b);
             index_id(b, damaged);
         }},
        {"size field, no index",
         [&](Bytes& b) {
             size_field(b);
             std::memcpy(&b[idx1], "JUNK", 4);
         }},
        {"zero padding between two chunks, no index: no damage",
         [&](Bytes& b) {
             std::memcpy(&b[idx1], "JUNK", 4);
             b.insert(b.begin() + long(chunks[next_sound]), 16, 0);
         }},
        {"size field, an entry's id and another's offset",
         [&](Bytes& b) {
             size_field(b);
             index_id(b, next_sound);
             index_offset(b);
         }},
        {"zeroed chunks, index kept", zeroed, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes copy = bytes;
        c.damage(copy);
        const fs::path file = scratch.path() / "damaged.avi";
        test::WriteFileBytes(file, copy);
        const auto source = test::OpenDemuxed(file);
        ASSERT_TRUE(source);
        test::DemuxedPackets expected = whole;
        const auto lost_from = expected.at(1).begin() + 9;
        expected.at(1).erase(lost_from, lost_from + long(c.sound_lost));
        test::ExpectSamePackets(test::ReadAllDemuxed(*source), expected, c.payloads_kept);
    }
}

// An index entry gives its stream only what its own chunk holds: sound entries pointed at a
// picture chunk (a hostile index handing one picture out once per sound entry) are left out,
// and one claiming the picture after its chunk is bounded by its chunk; the pictures stay
// whole and no packet is given twice. Each damage is said once; the whole file says nothing.
// What a damaged copy of an AVI demuxes to, and how many of the lines said while reading it
// hold `marker`.
struct DamagedRead {
    test::DemuxedPackets packets;
    long lines_said = 0;
};
DamagedRead ReadDamagedCopy(const Bytes& copy, const fs::path& file, const char* marker) {
    test::WriteFileBytes(file, copy);
    const test::ReceivedPieces pieces;
    const auto source = test::OpenDemuxed(file);
    if (!source) {
        ADD_FAILURE() << file << " does not open";
        return {};
    }
    DamagedRead read{test::ReadAllDemuxed(*source)};
    const std::vector<std::string> said = pieces.Pieces();
    read.lines_said = std::count_if(said.begin(), said.end(), [&](const std::string& piece) {
        return piece.find(marker) != piece.npos;
    });
    return read;
}

TEST(AviDamage, IndexEntriesGiveOnlyWhatTheirChunkHolds) {
    const test::ScratchFolder scratch;
    const fs::path intact = test::MadeAviFixtures().raw_u8;
    const Bytes bytes = test::ReadFileBytes(intact);
    const std::size_t idx1 = Find(bytes, "idx1");
    ASSERT_LT(idx1, bytes.size());
    const std::vector<std::size_t> chunks = MoviChunks(bytes);
    std::vector<std::size_t> sound, pictures; // entry numbers, in stored order
    for (std::size_t i = 0; i < chunks.size(); ++i)
        (std::memcmp(&bytes[chunks[i]], "01wb", 4) == 0 ? sound : pictures).push_back(i);
    ASSERT_GT(sound.size(), 10u);
    ASSERT_GT(pictures.size(), 10u);
    const auto field = [&](std::size_t chunk, int word) {
        return idx1 + 8 + 16 * chunk + 4 * word;
    };
    const auto point_sound_at_picture = [&](Bytes& b, bool picture_size) {
        for (const std::size_t entry : sound) {
            StoreLE32(&b[field(entry, 2)], LoadLE32(&b[field(pictures[3], 2)]));
            if (picture_size) StoreLE32(&b[field(entry, 3)], LoadLE32(&b[field(pictures[3], 3)]));
        }
    };
    // A sound chunk with a picture after it.
    const std::size_t long_sound = *std::find_if(sound.begin() + 4, sound.end(), [&](auto i) {
        return std::find(pictures.begin(), pictures.end(), i + 1) != pictures.end();
    });
    const struct {
        const char* name;
        std::function<void(Bytes&)> damage;
        bool sound_kept;
        int lines_said;
    } cases[] = {
        {"whole file", [](Bytes&) {}, true, 0},
        {"every sound entry at one picture, its size",
         [&](Bytes& b) { point_sound_at_picture(b, true); }, false, 1},
        {"every sound entry at one picture, their own sizes",
         [&](Bytes& b) { point_sound_at_picture(b, false); }, false, 1},
        {"a sound entry claiming the picture after its chunk",
         [&](Bytes& b) {
             StoreLE32(&b[field(long_sound, 3)], LoadLE32(&b[field(long_sound, 3)]) + 8 +
                                                     LoadLE32(&b[field(long_sound + 1, 3)]));
         },
         true, 1},
    };
    const test::DemuxedPackets whole = [&] {
        const auto source = test::OpenDemuxed(intact);
        return source ? test::ReadAllDemuxed(*source) : test::DemuxedPackets{};
    }();
    ASSERT_EQ(whole.size(), 2u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes copy = bytes;
        c.damage(copy);
        const DamagedRead read =
            ReadDamagedCopy(copy, scratch.path() / "damaged.avi", "Damaged index");
        const test::DemuxedPackets& ours = read.packets;
        ASSERT_FALSE(ours.empty());
        EXPECT_EQ(read.lines_said, c.lines_said);
        test::ExpectSamePackets({{0, ours.at(0)}}, {{0, whole.at(0)}});
        if (c.sound_kept)
            test::ExpectSamePackets({{1, ours.at(1)}}, {{1, whole.at(1)}});
        else
            EXPECT_EQ(ours.count(1) ? ours.at(1).size() : 0u, 0u);
    }
}

std::int64_t PayloadBytes(const std::vector<test::PeerPacket>& packets) {
    std::int64_t bytes = 0;
    for (const test::PeerPacket& packet : packets)
        bytes += packet.size;
    return bytes;
}

// An index naming one chunk many times hands it out once: 100,000 entries more naming one
// sound or one picture chunk read as the whole file reads, and every sound entry naming the
// first sound chunk gives that chunk once; each said once. A hostile one-megabyte file whose
// index named one 500,000-byte chunk 33,000 times hands out no more bytes than it holds.
TEST(AviDamage, AChunkNamedAgainIsReadOnce) {
    const test::ScratchFolder scratch;
    const fs::path intact = test::MadeAviFixtures().raw_u8;
    const Bytes bytes = test::ReadFileBytes(intact);
    const std::size_t idx1 = Find(bytes, "idx1");
    ASSERT_LT(idx1, bytes.size());
    const std::size_t entries = LoadLE32(&bytes[idx1 + 4]) / 16;
    ASSERT_EQ(idx1 + 8 + 16 * entries, bytes.size());
    const auto entry_of = [&](const char* id) {
        for (std::size_t i = 0; i < entries; ++i)
            if (std::memcmp(&bytes[idx1 + 8 + 16 * i], id, 4) == 0) return idx1 + 8 + 16 * i;
        return bytes.size();
    };
    const std::size_t first_sound = entry_of("01wb");
    const std::size_t first_picture = entry_of("00dc");
    ASSERT_LT(std::max(first_sound, first_picture), bytes.size());
    constexpr std::size_t kRepeats = 100'000;
    const auto name_again = [&](Bytes& b, std::size_t entry) {
        const Bytes named(b.begin() + long(entry), b.begin() + long(entry) + 16);
        for (std::size_t i = 0; i < kRepeats; ++i)
            b.insert(b.end(), named.begin(), named.end());
        StoreLE32(&b[idx1 + 4], std::uint32_t(b.size() - idx1 - 8));
        StoreLE32(&b[4], std::uint32_t(b.size() - 8));
    };
    const test::DemuxedPackets whole = [&] {
        const auto source = test::OpenDemuxed(intact);
        return source ? test::ReadAllDemuxed(*source) : test::DemuxedPackets{};
    }();
    ASSERT_EQ(whole.size(), 2u);
    const struct {
        const char* name;
        std::function<void(Bytes&)> damage;
        std::size_t sound_packets; // 0: as many as the whole file's
    } cases[] = {
        {"one sound chunk named 100,000 times more", [&](Bytes& b) { name_again(b, first_sound); },
         0},
        {"one picture chunk named 100,000 times more",
         [&](Bytes& b) { name_again(b, first_picture); }, 0},
        {"every sound entry naming the first sound chunk",
         [&](Bytes& b) {
             for (std::size_t i = 0; i < entries; ++i) {
                 const std::size_t entry = idx1 + 8 + 16 * i;
                 if (std::memcmp(&b[entry], "01wb", 4) == 0)
                     std::memcpy(&b[entry], &b[first_sound], 16);
             }
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes copy = bytes;
        c.damage(copy);
        const DamagedRead read =
            ReadDamagedCopy(copy, scratch.path() / "repeating.avi", "named before");
        const test::DemuxedPackets& ours = read.packets;
        ASSERT_FALSE(ours.empty());
        EXPECT_EQ(read.lines_said, 1);
        test::ExpectSamePackets({{0, ours.at(0)}}, {{0, whole.at(0)}});
        if (c.sound_packets == 0) {
            test::ExpectSamePackets({{1, ours.at(1)}}, {{1, whole.at(1)}});
        } else {
            ASSERT_EQ(ours.at(1).size(), c.sound_packets);
            EXPECT_EQ(ours.at(1)[0].md5, whole.at(1)[0].md5);
        }
    }
    const fs::path finding = fs::path(PELVOR_TEST_DATA_DIR) / "fuzz-findings" / "avi-demuxer" /
                             "avi-index-one-stream-repeats-chunk-cf71eaa5.avi";
    const auto source = test::OpenDemuxed(finding);
    ASSERT_TRUE(source);
    std::int64_t handed_out = 0;
    for (const auto& [stream, packets] : test::ReadAllDemuxed(*source))
        handed_out += PayloadBytes(packets);
    EXPECT_LE(handed_out, std::int64_t(fs::file_size(finding)));
}

// 64 KiB zeroed in the middle of the file, its index kept: the sound after the stretch plays
// at the times the whole file gives it, whichever codec times it (by its bytes, its frames,
// or the samples of a Vorbis packet). The run of zeroed chunks of a codec whose frames open
// with a sync word is left out (its decoder would complain of each) and said once a stream,
// and so is that of Vorbis (its decoder would make a sound of each); the whole files say
// nothing, PCM's silence included.
TEST(AviDamage, SoundAfterAZeroedStretchKeepsItsTime) {
    const test::ScratchFolder scratch;
    const struct {
        const char* name;
        const char* encoding;
        int zeroed_runs_said; // the pictures' and, for a codec with a sync word, the sound's
        bool zeroed_left_out;
    } sounds[] = {
        {"vorbis", "-c:a libvorbis", 2, true},
        {"ac3", "-c:a ac3", 2, true},
        {"mp3", "-c:a libmp3lame", 2, true},
        {"aac", "-c:a aac", 1, false},
        {"pcm", "-c:a pcm_s16le", 1, false},
        // Silent tenths of a second between the tone's: their one-byte packets, zeroed too,
        // may be silence, and the stretch stays one run.
        {"vorbis_pauses",
         "-af \"adelay=1000:all=1,volume='lt(mod(t\\,0.2)\\,0.1)':eval=frame\" -c:a libvorbis", 2,
         true},
    };
    // The sound starts a second late: PCM's chunks of zeros there are silence, not damage.
    std::string outputs;
    for (const auto& c : sounds)
        outputs += std::string(" -c:v mpeg4 -b:v 1M -af adelay=1000:all=1 ") + c.encoding + " " +
                   test::Quote(scratch.path() / (std::string(c.name) + ".avi"));
    test::RunPeerOrThrow("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=320x240:rate=25:d=4 "
                         "-f lavfi -i sine=f=440:r=48000:d=4" +
                         outputs);
    const auto read_sound = [](const fs::path& file, int& zeroed_runs_said) {
        const test::ReceivedPieces pieces;
        const auto source = test::OpenDemuxed(file);
        EXPECT_TRUE(source);
        if (!source) return std::vector<test::PeerPacket>{};
        const std::vector<test::PeerPacket> sound = test::ReadAllDemuxed(*source).at(1);
        const std::vector<std::string> said = pieces.Pieces();
        zeroed_runs_said =
            int(std::count_if(said.begin(), said.end(), [](const std::string& piece) {
                return piece.find("nothing but zeros") != piece.npos;
            }));
        return sound;
    };
    for (const auto& c : sounds) {
        SCOPED_TRACE(c.name);
        const fs::path whole_file = scratch.path() / (std::string(c.name) + ".avi");
        Bytes bytes = test::ReadFileBytes(whole_file);
        std::fill_n(bytes.begin() + long(bytes.size() / 2), 65536, 0);
        const fs::path damaged_file = scratch.path() / (std::string(c.name) + "-zeroed.avi");
        test::WriteFileBytes(damaged_file, bytes);
        int said_of_whole = 0, said_of_damaged = 0;
        const std::vector<test::PeerPacket> whole = read_sound(whole_file, said_of_whole);
        const std::vector<test::PeerPacket> damaged = read_sound(damaged_file, said_of_damaged);
        EXPECT_EQ(said_of_whole, 0);
        EXPECT_EQ(said_of_damaged, c.zeroed_runs_said);
        ASSERT_LE(damaged.size(), whole.size());
        EXPECT_EQ(damaged.size() < whole.size(), c.zeroed_left_out);
        // Counted from the end, the packets past the stretch are the whole file's, each at its
        // time (the last fifth of the file lies past it).
        std::size_t past = 0;
        for (; past < damaged.size() &&
               damaged[damaged.size() - 1 - past].md5 == whole[whole.size() - 1 - past].md5;
             ++past)
            ASSERT_NEAR(damaged[damaged.size() - 1 - past].dts, whole[whole.size() - 1 - past].dts,
                        0.0015)
                << "packet " << past << " from the end";
        EXPECT_GT(past, whole.size() / 8);
    }
}

// Fuzz findings: header frame counts whose duration overflows 64 bits. The same header on a
// playable file leaves the duration to the packets.
TEST(AviDamage, OverflowingHeaderDurationsAreUnknown) {
    for (const char* finding :
         {"avi-demuxer-avih-duration-overflow.avi", "avi-demuxer-dmlh-duration-overflow.avi"}) {
        SCOPED_TRACE(finding);
        std::unique_ptr<TDemuxSource> source;
        OpenAvi(fs::path(PELVOR_TEST_DATA_DIR) / "fuzz-findings" / "avi-demuxer" / finding, source);
    }
    const test::ScratchFolder scratch;
    Bytes bytes = test::ReadFileBytes(test::MadeAviFixtures().mjpeg_pcm);
    const std::size_t avih = Find(bytes, "avih") + 8;
    StoreLE32(&bytes[avih], 2252382421u); // microseconds per frame
    StoreLE32(&bytes[avih + 16], 0xFFFFFFFFu);
    const fs::path file = scratch.path() / "overflow.avi";
    test::WriteFileBytes(file, bytes);
    std::unique_ptr<TDemuxSource> source;
    ASSERT_EQ(OpenAvi(file, source), 0);
    EXPECT_NEAR(double(source->context()->duration) / AV_TIME_BASE, 1.0, 0.05);
}

// Fuzz finding: an MPEG-4 header naming colour primaries FFmpeg has no name for (204), which
// its decoder copies into the picture. The stream keeps them unknown and every packet reads.
TEST(AviDamage, UnnamedColourCodesStayUnknown) {
    std::unique_ptr<TDemuxSource> source;
    ASSERT_EQ(OpenAvi(fs::path(PELVOR_TEST_DATA_DIR) / "fuzz-findings" / "avi-demuxer" /
                          "avi-demuxer-colour-primaries-out-of-range.avi",
                      source),
              0);
    const AVCodecParameters& video = *source->context()->streams[0]->codecpar;
    EXPECT_EQ(video.color_primaries, AVCOL_PRI_UNSPECIFIED);
    EXPECT_FALSE(test::ReadAllDemuxed(*source).empty());
}

// A format chunk too short for its stream ends that stream; the others play, and the parser
// stage of each remaining stream is the one of its own kind.
TEST(AviDamage, ShortFormatChunkLeavesOutOnlyItsStream) {
    const test::ScratchFolder scratch;
    Bytes bytes = test::ReadFileBytes(test::MadeAviFixtures().dx50_mp3);
    StoreLE32(&bytes[Find(bytes, "strf") + 8], 20); // the video's bitmap header size
    const fs::path file = scratch.path() / "short_strf.avi";
    test::WriteFileBytes(file, bytes);
    std::unique_ptr<TDemuxSource> source;
    ASSERT_EQ(OpenAvi(file, source), 0);
    ASSERT_EQ(source->streams().size(), 1u);
    EXPECT_EQ(source->streams()[0]->codecpar->codec_type, AVMEDIA_TYPE_AUDIO);
    const test::DemuxedPackets packets = test::ReadAllDemuxed(*source);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(int(packets.at(0).size()),
              test::PeerPackets(test::MadeAviFixtures().dx50_mp3).at(1).size());
    // The stream's parameters come from its MP3 headers: its stream had its parser.
    EXPECT_EQ(source->streams()[0]->codecpar->sample_rate, 44100);
    EXPECT_GT(source->streams()[0]->codecpar->frame_size, 0);
}

} // namespace avi_damage_test
} // namespace pelvor
