// One damaged sector of a title costs only what that sector held: a NAV pack nothing (its
// VOBU's packs keep their own times), a picture's pack some of the pictures but no sound, a
// sound pack the sound frames it carried but no picture, a sub-picture pack its unit but no
// picture; whole VOBUs lost at a title's start or end move nothing else. Each disc (AC-3, MP2
// and LPCM sound, PAL, NTSC and film shown with 3:2 flags) is a short dvdauthor title, whose
// intact read is held against ffprobe's packets of its VOB; every row damages a copy of it
// and demuxes the title, each stream's packets held against the intact disc's by their bytes
// and times. The subtitled titles are our own author's, of numbered pictures: their
// conversion and copy show every picture at the time ffmpeg shows it from the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "dvd/demux/dvd_demuxer.h"
#include "foundation/format.h"
#include "media/codec_registry.h"
#include "media/demux_source.h"
#include "nav_pack_peer.h"
#include "tests/common/kept_peer_run.h"
#include "tests/common/scratch_folder.h"
#include "tests/dvd/ffmpeg_made_media.h"
#include "tests/media/demuxed_packets.h"
#include "tests/media_conversion/numbered_pictures.h"

namespace pelvor::test {
namespace damaged_sector_streams_test {

using pelvor::testing::PeerVobu;

struct Disc {
    const char* name;
    const char* sound; // ffmpeg's audio options
    bool pal;
    // Film: NTSC pictures at 23.976 a second shown with 3:2 flags, only each group's first
    // timed, muxed by mplex with the sound written to a file of this extension.
    const char* film_sound_file = nullptr;
};
constexpr Disc kDiscs[] = {
    {"ac3_pal", "-c:a ac3 -b:a 192k", true},
    {"ac3_ntsc", "-c:a ac3 -b:a 192k", false},
    {"mp2_pal", "-c:a mp2 -b:a 224k", true},
    {"mp2_ntsc", "-c:a mp2 -b:a 224k", false},
    {"lpcm_pal", "-c:a pcm_s16be", true},
    {"lpcm_ntsc", "-c:a pcm_s16be", false},
    {"ac3_film", "-c:a ac3 -b:a 192k -f ac3", false, ".ac3"},
    {"mp2_film", "-c:a mp2 -b:a 224k -f mp2", false, ".mp2"},
    {"lpcm_film", "-f s16be", false, ".lpcm"},
};

const std::string kFfmpeg = "ffmpeg -nostdin -y -v error ";

// NAME.mpg: five seconds of a moving picture and a tone for the disc.
std::vector<std::string> ClipCommands(const Disc& disc, const fs::path& folder) {
    const std::string clip = Quote(folder / (std::string(disc.name) + ".mpg"));
    if (!disc.film_sound_file)
        return {kFfmpeg + "-f lavfi -i testsrc2=size=" +
                (disc.pal ? "352x288:rate=25" : "352x240:rate=30000/1001") +
                ":duration=5 -f lavfi -i sine=f=440:r=48000:d=5 -target " +
                (disc.pal ? "pal-dvd -s 352x288 " : "ntsc-dvd -s 352x240 ") + "-threads 1 " +
                disc.sound + " " + clip};
    const std::string video = Quote(folder / (std::string(disc.name) + ".m2v"));
    const std::string sound = Quote(folder / (std::string(disc.name) + disc.film_sound_file));
    return {kFfmpeg +
                "-f lavfi -i testsrc2=size=352x240:rate=24000/1001:duration=5 -pix_fmt "
                "yuv420p -f yuv4mpegpipe - | mpeg2enc -v 0 -f 8 -F 1 -a 2 -n n -p -R 2 -o " +
                video,
            kFfmpeg + "-f lavfi -i sine=f=440:r=48000:d=5 -ac 2 " + disc.sound + " " + sound,
            "mplex -v 0 -f 8 -o " + clip + " " + video + " " + sound};
}

// One cell of about ten VOBUs.
const fs::path& DamageDiscs() {
    static const fs::path root =
        MakeMediaOnce("damaged_sector_discs_with_film", [](const fs::path& f) {
            std::vector<std::string> commands;
            for (const Disc& disc : kDiscs) {
                const std::string clip = Quote(f / (std::string(disc.name) + ".mpg"));
                const std::string folder = Quote(f / disc.name);
                const std::string system = disc.pal ? "PAL" : "NTSC";
                for (std::string& command : ClipCommands(disc, f))
                    commands.push_back(std::move(command));
                commands.push_back("VIDEO_FORMAT=" + system + " dvdauthor -o " + folder + " -t " +
                                   clip + " >/dev/null 2>&1");
                commands.push_back("VIDEO_FORMAT=" + system + " dvdauthor -o " + folder +
                                   " -T >/dev/null 2>&1");
            }
            return commands;
        });
    return root;
}

TEST(DvdSharedFixtures, DamagedSectorDiscs) {
    EXPECT_TRUE(fs::exists(DamageDiscs() / "complete"));
}

// What the demuxer logs at error level while a title is read.
std::mutex g_log_mutex;
std::string g_log;
void RecordLine(void*, int level, const char* format, va_list args) {
    if (level > AV_LOG_ERROR) return;
    char line[1024];
    std::vsnprintf(line, sizeof line, format, args);
    const std::lock_guard lock(g_log_mutex);
    g_log += line;
}

struct Read {
    DemuxedPackets packets;
    std::string log;
    double seconds = 0;
};

Read ReadTitle(const fs::path& ifo) {
    RegisterDvdDemuxer();
    RegisterOwnItemTable();
    Read read;
    g_log.clear();
    av_log_set_callback(RecordLine);
    TDemuxOpenRequest request;
    request.file_name = ifo.string();
    std::unique_ptr<TDemuxSource> source;
    if (TDemuxSource::Open(std::move(request), source) == 0) {
        read.packets = ReadAllDemuxed(*source);
        read.seconds = double(source->context()->duration) / AV_TIME_BASE;
    }
    av_log_set_callback(av_log_default_callback);
    read.log = g_log;
    return read;
}

enum class EDamage { Flipped, Zeroed };
enum class EWhere { NavPack, VideoPack, SoundPack, FirstVobu, FirstTwoVobus, LastVobu };

struct Row {
    const char* name;
    EDamage damage;
    EWhere where;
};
constexpr Row kRows[] = {
    {"flipped NAV pack", EDamage::Flipped, EWhere::NavPack},
    {"zeroed NAV pack", EDamage::Zeroed, EWhere::NavPack},
    {"flipped video pack", EDamage::Flipped, EWhere::VideoPack},
    {"zeroed video pack", EDamage::Zeroed, EWhere::VideoPack},
    {"flipped sound pack", EDamage::Flipped, EWhere::SoundPack},
    {"zeroed sound pack", EDamage::Zeroed, EWhere::SoundPack},
    {"zeroed first VOBU", EDamage::Zeroed, EWhere::FirstVobu},
    {"flipped first two VOBUs", EDamage::Flipped, EWhere::FirstTwoVobus},
    {"zeroed last VOBU", EDamage::Zeroed, EWhere::LastVobu},
};

// The start code of the PES packet a sector of the VOB holds.
std::uint32_t PackStream(const FileBytes& vob, std::uint32_t sector) {
    const std::uint8_t* at = vob.data() + std::size_t(sector) * 2048 + 14;
    return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 |
           at[3];
}

// The middle one of a VOBU's video packs (`video`), or of its sound packs.
std::uint32_t MiddlePackOf(const FileBytes& vob, const PeerVobu& vobu, bool video) {
    std::vector<std::uint32_t> found;
    for (std::uint32_t s = vobu.first_sector + 1; s <= vobu.last_sector; ++s) {
        const std::uint32_t code = PackStream(vob, s);
        const bool is_video = code == 0x1E0;
        const bool is_sound = code == 0x1BD || (code >= 0x1C0 && code <= 0x1C7);
        if (video ? is_video : is_sound) found.push_back(s);
    }
    return found.empty() ? vobu.first_sector : found[found.size() / 2];
}

void Damage(FileBytes& vob, std::uint32_t first, std::uint32_t last, EDamage damage) {
    for (std::size_t at = std::size_t(first) * 2048; at < std::size_t(last + 1) * 2048; ++at)
        vob[at] = damage == EDamage::Zeroed ? 0 : std::uint8_t(~vob[at]);
}

// Seconds of the title where a damaged stretch may cost a stream's packets; empty: none.
struct Window {
    double from = 1, to = 0;
    bool holds(double t) const { return t >= from && t <= to; }
};

// A packet without a time of its own (a frame after the first of its pack, a picture the
// stream gives no decoding time) takes the time of the one before it.
std::vector<PeerPacket> WithTimes(std::vector<PeerPacket> packets) {
    double last = 0;
    for (PeerPacket& packet : packets)
        packet.dts = packet.dts > -1e6 ? (last = packet.dts) : last;
    return packets;
}

// Every packet of `intact` outside the window comes as it was, at its time, and nothing
// comes that was not in it; inside, at most `most_lost` packets go (-1: any).
void ExpectKeptOutside(const std::vector<PeerPacket>& intact_packets,
                       const std::vector<PeerPacket>& read_packets, Window window, int most_lost) {
    const std::vector<PeerPacket> intact = WithTimes(intact_packets);
    const std::vector<PeerPacket> read = WithTimes(read_packets);
    std::multimap<std::string, double> left;
    for (const PeerPacket& packet : read)
        left.emplace(packet.md5, packet.dts);
    int lost = 0;
    std::string missing;
    for (const PeerPacket& packet : intact) {
        auto [first, last] = left.equal_range(packet.md5);
        const auto same = std::find_if(first, last, [&](const auto& entry) {
            return std::abs(entry.second - packet.dts) < 0.002;
        });
        if (same != last) {
            left.erase(same);
            continue;
        }
        if (window.holds(packet.dts)) {
            ++lost;
        } else if (missing.size() < 300) {
            missing += " " + std::to_string(packet.dts);
        }
    }
    EXPECT_TRUE(missing.empty()) << "packets lost or moved outside the damage:" << missing;
    if (most_lost >= 0) {
        EXPECT_LE(lost, most_lost);
    }
    std::string added;
    for (const auto& [md5, dts] : left)
        if (!window.holds(dts) && added.size() < 300) added += " " + std::to_string(dts);
    EXPECT_TRUE(added.empty()) << "packets outside the damage that the disc does not hold:"
                               << added;
}

// Packets read whose bytes the intact disc does not hold.
std::size_t PacketsNotHeld(const std::vector<PeerPacket>& intact,
                           const std::vector<PeerPacket>& read) {
    std::multiset<std::string> held;
    for (const PeerPacket& packet : intact)
        held.insert(packet.md5);
    std::size_t not_held = 0;
    for (const PeerPacket& packet : read) {
        const auto found = held.find(packet.md5);
        if (found == held.end())
            ++not_held;
        else
            held.erase(found);
    }
    return not_held;
}

// ffprobe's packets of a file by stream index, their payloads' hashes and sizes (kept: each
// stream of the file is matched against them).
std::map<int, std::vector<PeerPacket>> PeerPayloads(const fs::path& file) {
    std::map<int, std::vector<PeerPacket>> packets;
    std::istringstream lines(KeptPeerRun("ffprobe",
                                         "ffprobe -v error -show_packets -show_data_hash MD5 "
                                         "-show_entries packet=stream_index,size,data_hash -of "
                                         "csv=p=0 " +
                                             Quote(file),
                                         {file})
                                 .Output);
    int index = 0, size = 0;
    char md5[33] = {};
    for (std::string line; std::getline(lines, line);)
        if (std::sscanf(line.c_str(), "%d,%d,MD5:%32s", &index, &size, md5) == 3)
            packets[index].push_back({0, size, false, md5});
    return packets;
}

// The packets of one of ffprobe's streams of the VOB whose payloads are most like `ours`.
std::vector<PeerPacket> PeerStreamLike(const std::vector<PeerPacket>& ours, const fs::path& vob) {
    std::vector<PeerPacket> best;
    std::size_t best_held = 0;
    for (const auto& [index, packets] : PeerPayloads(vob)) {
        const std::size_t held = ours.size() - PacketsNotHeld(packets, ours);
        if (held > best_held) {
            best_held = held;
            best = packets;
        }
    }
    return best;
}

// The intact title's pictures and coded sound frames are the ones ffprobe reads from its VOB,
// each as it is stored (LPCM goes out without its packs' header bytes: only its pictures).
void ExpectPeersPayloads(const DemuxedPackets& read, const fs::path& vob, bool sound_frames) {
    for (const int index : {0, 1}) {
        if (index == 1 && !sound_frames) continue;
        SCOPED_TRACE(index == 0 ? "video held against ffprobe" : "sound held against ffprobe");
        const std::vector<PeerPacket>& ours = read.at(index);
        const std::vector<PeerPacket> peers = PeerStreamLike(ours, vob);
        EXPECT_EQ(ours.size(), peers.size());
        EXPECT_EQ(PacketsNotHeld(peers, ours), 0u);
    }
}

class DamagedSectorStreams : public ::testing::TestWithParam<Disc> {};

INSTANTIATE_TEST_SUITE_P(EachDisc, DamagedSectorStreams, ::testing::ValuesIn(kDiscs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(DamagedSectorStreams, ADamagedSectorCostsOnlyWhatItHeld) {
    const fs::path intact = DamageDiscs() / GetParam().name;
    const fs::path vob_path = intact / "VIDEO_TS" / "VTS_01_1.VOB";
    const FileBytes vob = ReadFileBytes(vob_path);
    const std::vector<PeerVobu> vobus = pelvor::testing::PeerVobus(vob);
    ASSERT_GE(vobus.size(), 6u);
    // The healthy title: read whole, and nothing said of damage.
    const Read whole = ReadTitle(intact / "VIDEO_TS" / "VTS_01_0.IFO");
    ASSERT_EQ(whole.packets.size(), 2u);
    EXPECT_EQ(whole.log, "");
    ExpectPeersPayloads(whole.packets, vob_path, !std::string(GetParam().name).starts_with("lpcm"));
    const auto title_seconds = [&](std::uint32_t ptm) {
        return double(ptm - vobus.front().start_ptm) / 90000;
    };

    const ScratchFolder scratch;
    fs::copy(intact, scratch.path() / "disc", fs::copy_options::recursive);
    const fs::path folder = scratch.path() / "disc" / "VIDEO_TS";
    const PeerVobu& middle = vobus[vobus.size() / 2];
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        std::uint32_t first = middle.first_sector, last = middle.first_sector;
        // Sound is muxed up to about half a second ahead of its pictures.
        Window video, sound;
        int sound_most_lost = 0;
        switch (row.where) {
        case EWhere::NavPack:
            break;
        case EWhere::VideoPack:
            first = last = MiddlePackOf(vob, middle, true);
            video = {title_seconds(middle.start_ptm) - 0.5, title_seconds(middle.end_ptm) + 0.5};
            break;
        case EWhere::SoundPack:
            first = last = MiddlePackOf(vob, middle, false);
            sound = {title_seconds(middle.start_ptm) - 1, title_seconds(middle.end_ptm) + 1};
            sound_most_lost = 5; // the frames one pack holds a part of
            break;
        case EWhere::FirstVobu:
        case EWhere::FirstTwoVobus:
        case EWhere::LastVobu: {
            const bool at_end = row.where == EWhere::LastVobu;
            const PeerVobu& from = at_end ? vobus.back() : vobus.front();
            const PeerVobu& to = row.where == EWhere::FirstTwoVobus ? vobus[1] : from;
            first = from.first_sector;
            last = to.last_sector;
            video = sound = {at_end ? title_seconds(from.start_ptm) - 1 : -1,
                             at_end ? 1e9 : title_seconds(to.end_ptm) + 1};
            sound_most_lost = -1;
            break;
        }
        }
        ASSERT_NE(PackStream(vob, first), 0u);
        FileBytes damaged = vob;
        Damage(damaged, first, last, row.damage);
        WriteFileBytes(folder / "VTS_01_1.VOB", damaged);
        const Read read = ReadTitle(folder / "VTS_01_0.IFO");
        ASSERT_EQ(read.packets.size(), 2u) << read.log;
        EXPECT_DOUBLE_EQ(read.seconds, whole.seconds);
        {
            SCOPED_TRACE("video");
            ExpectKeptOutside(whole.packets.at(0), read.packets.at(0), video, -1);
            // Only the head of the picture the loss cut is new: the rest of it after the loss
            // is no picture (a stream copy would give it a time of another).
            EXPECT_LE(PacketsNotHeld(whole.packets.at(0), read.packets.at(0)), 1u);
        }
        {
            SCOPED_TRACE("sound");
            ExpectKeptOutside(whole.packets.at(1), read.packets.at(1), sound, sound_most_lost);
        }
        // A lost NAV pack is one damaged sector; its VOBU's packs are read.
        if (row.where == EWhere::NavPack) {
            EXPECT_NE(read.log.find("no pack at sector " + std::to_string(first) +
                                    ": 1 damaged sectors skipped"),
                      std::string::npos)
                << read.log;
        }
    }
}

#if defined(PELVOR_DVDTOOL) && defined(PELVOR_MEDIATOOL)
// Titles of 5 s of numbered pictures, a tone and one subtitle shown from 1 s to 4 s (over
// several VOBUs). Our own author's from an SRT: a word, whose unit fits one pack, or a
// screenful of text, whose unit takes several packs among the pictures'; and dvdauthor's with
// spumux's unit of a noisy picture, whose packs lie side by side.
struct SubtitledDisc {
    const char* name;
    const char* text; // of the SRT; none: spumux's picture
    bool long_unit;
};
constexpr SubtitledDisc kSubtitledDiscs[] = {
    {"one_pack_unit", "Hello", false},
    {"long_unit",
     "A subtitle of many words in many lines,\\nso that the sub-picture unit drawn of "
     "it\\ntakes several packs of the VOB,\\nwhich a damaged sector may cut\\nin the "
     "middle of the unit\\nwhile the pictures go on",
     true},
    {"spumux_unit", nullptr, true},
};

std::vector<std::string> SubtitledDiscCommands(const fs::path& f) {
    const std::string pictures = "-f lavfi -i color=gray:size=720x576:rate=25:duration=5 -f lavfi "
                                 "-i sine=f=440:r=48000:d=5 -vf \"" +
                                 NumberBarsFilter() + "\" -ac 2 -threads 1 ";
    const fs::path clip = f / "clip.mkv", plain = f / "plain.mpg", muxed = f / "spumux.mpg";
    const fs::path xml = f / "spumux.xml", noise = f / "noise.png";
    std::vector<std::string> commands{
        kFfmpeg + pictures + "-c:v mpeg4 -q:v 2 -c:a ac3 " + Quote(clip),
        kFfmpeg + pictures + "-target pal-dvd -c:a ac3 " + Quote(plain),
        // Noise makes a unit of several packs; at 600 pixels a row of it may pass the
        // 1440 bits a sub-picture row can take, which spumux refuses. One filter thread
        // keeps the noise the same from run to run.
        kFfmpeg +
            "-filter_threads 1 -f lavfi -i \"nullsrc=s=360x160,geq=r='if(gt(random(1),0.5),"
            "255,0)':g=0:b=0:a=255\" -frames:v 1 -pix_fmt rgba " +
            Quote(noise),
        "printf '<subpictures><stream><spu start=\"00:00:01.00\" end=\"00:00:04.00\" "
        "image=\"%s\" xoffset=\"60\" yoffset=\"400\"/></stream></subpictures>\\n' " +
            Quote(noise) + " > " + Quote(xml),
        // A shell of its own keeps the clip as spumux's output, whatever its messages.
        "VIDEO_FORMAT=PAL sh -c \"spumux -m dvd " + Quote(xml) + " < " + Quote(plain) + " > " +
            Quote(muxed) + " 2>/dev/null\"",
        "VIDEO_FORMAT=PAL dvdauthor -o " + Quote(f / "spumux_unit") + " -t " + Quote(muxed) +
            " >/dev/null 2>&1",
        "VIDEO_FORMAT=PAL dvdauthor -o " + Quote(f / "spumux_unit") + " -T >/dev/null 2>&1"};
    for (const SubtitledDisc& disc : kSubtitledDiscs) {
        if (!disc.text) continue;
        const fs::path srt = f / (std::string(disc.name) + ".srt");
        commands.push_back(Format("printf '1\\n00:00:01,000 --> 00:00:04,000\\n%s\\n' > %s",
                                  disc.text, Quote(srt).c_str()));
        commands.push_back(std::string(PELVOR_DVDTOOL) + " author --target-mb 4 " +
                           Quote(f / disc.name) + " " + Quote(clip) + "," + Quote(srt));
    }
    return commands;
}

const fs::path& SubtitledDiscs() {
    static const fs::path root = MakeMediaOnce("subtitled_damage_discs", SubtitledDiscCommands);
    return root;
}

TEST(DvdSharedFixtures, SubtitledDamageDiscs) {
    EXPECT_TRUE(fs::exists(SubtitledDiscs() / "complete"));
}

// The sectors of each sub-picture unit of a VOB, in order: a unit begins with a pack whose
// PES packet has a time.
std::vector<std::vector<std::uint32_t>> SubPictureUnits(const FileBytes& vob) {
    std::vector<std::vector<std::uint32_t>> units;
    for (std::uint32_t sector = 0; sector < vob.size() / 2048; ++sector) {
        const std::uint8_t* pes = vob.data() + std::size_t(sector) * 2048 + 14;
        if (PackStream(vob, sector) != 0x1BD || pes[8] + 9 >= 2048 - 14 ||
            (pes[9 + pes[8]] & 0xE0) != 0x20)
            continue;
        if ((pes[7] & 0x80) || units.empty()) units.emplace_back();
        units.back().push_back(sector);
    }
    return units;
}

// Every packet of `intact` comes as it was, at its time, but at most `most_lost`.
void ExpectAllKept(const std::vector<PeerPacket>& intact, const std::vector<PeerPacket>& read,
                   int most_lost) {
    ExpectKeptOutside(intact, read, most_lost > 0 ? Window{-1e9, 1e9} : Window{}, most_lost);
}

// Every picture ffmpeg shows from the VOB is shown once by the output, at the time ffmpeg
// shows it (each timeline from its first picture), within half a picture.
void ExpectPicturesAsFfmpegShows(const ShownPictures& peer, const ShownPictures& ours) {
    ASSERT_TRUE(ours.opened);
    ASSERT_FALSE(peer.numbers.empty());
    ASSERT_FALSE(ours.numbers.empty());
    EXPECT_EQ(ours.numbers.front(), peer.numbers.front());
    std::map<int, std::vector<double>> shown;
    for (std::size_t i = 0; i < ours.numbers.size(); ++i)
        shown[ours.numbers[i]].push_back(ours.times[i] - ours.times.front());
    std::string faults;
    for (std::size_t i = 0; i < peer.numbers.size() && faults.size() < 300; ++i) {
        const double at = peer.times[i] - peer.times.front();
        const std::vector<double>& times = shown[peer.numbers[i]];
        if (times.size() != 1 || std::abs(times.front() - at) > 0.02)
            faults +=
                Format(" %d (shown %zu times, first at %.3f s, ffmpeg at %.3f s)", peer.numbers[i],
                       times.size(), times.empty() ? -1.0 : times.front(), at);
    }
    EXPECT_EQ(faults, "") << "pictures not shown as ffmpeg shows them";
    EXPECT_EQ(ours.numbers.size(), peer.numbers.size());
}

enum class ESubtitledDamage { None, UnitPack, PictureByUnit };
struct SubtitledRow {
    const char* name;
    ESubtitledDamage where;
    EDamage damage = EDamage::Zeroed;
};
constexpr SubtitledRow kSubtitledRows[] = {
    {"healthy", ESubtitledDamage::None},
    {"zeroed sub-picture pack", ESubtitledDamage::UnitPack, EDamage::Zeroed},
    {"flipped sub-picture pack", ESubtitledDamage::UnitPack, EDamage::Flipped},
    // A picture's pack among the unit's packs, else the last before them: the unit is whole,
    // the picture not.
    {"zeroed picture pack by the unit", ESubtitledDamage::PictureByUnit},
};

// The picture's pack a row damages: one among the unit's packs, else the last before them.
std::uint32_t PicturePackByUnit(const FileBytes& vob, const std::vector<std::uint32_t>& unit) {
    for (std::uint32_t sector = unit.front(); sector < unit.back(); ++sector)
        if (PackStream(vob, sector) == 0x1E0) return sector;
    std::uint32_t sector = unit.front();
    while (sector > 0 && PackStream(vob, sector) != 0x1E0)
        --sector;
    return sector;
}

// A stream's packets as read; none when the stream gave none.
const std::vector<PeerPacket>& StreamPackets(const Read& read, int index) {
    static const std::vector<PeerPacket> none;
    const auto found = read.packets.find(index);
    return found == read.packets.end() ? none : found->second;
}

class DamagedSubPictureSector : public ::testing::TestWithParam<SubtitledDisc> {};

INSTANTIATE_TEST_SUITE_P(EachDisc, DamagedSubPictureSector, ::testing::ValuesIn(kSubtitledDiscs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(DamagedSubPictureSector, ASubPicturePackCostsItsUnitAndNoPicture) {
    const fs::path intact = SubtitledDiscs() / GetParam().name;
    const FileBytes vob = ReadFileBytes(intact / "VIDEO_TS" / "VTS_01_1.VOB");
    const std::vector<std::vector<std::uint32_t>> units = SubPictureUnits(vob);
    ASSERT_EQ(units.size(), 1u);
    const std::vector<std::uint32_t>& unit = units.front();
    ASSERT_EQ(unit.size() > 2, GetParam().long_unit) << unit.size() << " packs";
    const std::vector<PeerVobu> vobus = pelvor::testing::PeerVobus(vob);
    ASSERT_FALSE(vobus.empty());
    const Read whole = ReadTitle(intact / "VIDEO_TS" / "VTS_01_0.IFO");
    ASSERT_EQ(whole.packets.size(), 3u) << whole.log;

    const ScratchFolder scratch;
    const fs::path disc = scratch.path() / "disc";
    fs::copy(intact, disc, fs::copy_options::recursive);
    const fs::path ifo = disc / "VIDEO_TS" / "VTS_01_0.IFO";
    const std::string unit_lost = ", a unit of sub-picture stream 1 lost";
    for (const SubtitledRow& row : kSubtitledRows) {
        SCOPED_TRACE(row.name);
        const std::uint32_t sector = row.where == ESubtitledDamage::PictureByUnit
                                         ? PicturePackByUnit(vob, unit)
                                         : unit[unit.size() / 2];
        FileBytes damaged = vob;
        if (row.where != ESubtitledDamage::None) Damage(damaged, sector, sector, row.damage);
        WriteFileBytes(disc / "VIDEO_TS" / "VTS_01_1.VOB", damaged);
        const Read read = ReadTitle(ifo);
        ExpectAllKept(whole.packets.at(1), StreamPackets(read, 1), 0);
        if (row.where == ESubtitledDamage::PictureByUnit) {
            // The picture loses what the sector held; the unit beside it is whole.
            ASSERT_EQ(PackStream(vob, sector), 0x1E0u);
            const auto vobu = std::ranges::find_if(
                vobus, [&](const PeerVobu& v) { return v.last_sector >= sector; });
            ASSERT_NE(vobu, vobus.end());
            const auto seconds = [&](std::uint32_t ptm) {
                return double(ptm - vobus.front().start_ptm) / 90000;
            };
            ExpectKeptOutside(whole.packets.at(0), StreamPackets(read, 0),
                              {seconds(vobu->start_ptm) - 0.5, seconds(vobu->end_ptm) + 0.5}, -1);
            EXPECT_EQ(StreamPackets(read, 2).size(), whole.packets.at(2).size());
            EXPECT_EQ(PacketsNotHeld(whole.packets.at(2), StreamPackets(read, 2)), 0u);
            EXPECT_EQ(read.log.find(unit_lost), std::string::npos) << read.log;
            continue;
        }
        // Every picture kept; the unit the sector held is lost, nothing else, and said once.
        ExpectAllKept(whole.packets.at(0), StreamPackets(read, 0), 0);
        EXPECT_EQ(PacketsNotHeld(whole.packets.at(0), StreamPackets(read, 0)), 0u);
        ExpectAllKept(whole.packets.at(2), StreamPackets(read, 2), 1);
        EXPECT_EQ(PacketsNotHeld(whole.packets.at(2), StreamPackets(read, 2)), 0u);
        EXPECT_EQ(read.log, row.where == ESubtitledDamage::None
                                ? ""
                                : Format("no pack at sector %u: 1 damaged sectors skipped%s\n",
                                         sector, unit_lost.c_str()));
        // Converted and copied, every picture shows when ffmpeg shows it from the same bytes.
        const ShownPictures peer = ReadShownPictures(disc / "VIDEO_TS" / "VTS_01_1.VOB");
        for (const char* profile :
             {"video:codec=mpeg4;audio:codec=pcm_s16le", "video:codec=raw;audio:codec=raw"}) {
            SCOPED_TRACE(profile);
            const fs::path output = scratch.path() / "title.mkv";
            fs::remove(output);
            const Result run = RunPeer(std::string(PELVOR_MEDIATOOL) + " convert '" + profile +
                                       "' " + Quote(ifo) + " " + Quote(output));
            ASSERT_EQ(run.Status, 0) << run.Output;
            ExpectPicturesAsFfmpegShows(peer, ReadShownPictures(output));
        }
    }
}
#endif

} // namespace damaged_sector_streams_test
} // namespace pelvor::test
