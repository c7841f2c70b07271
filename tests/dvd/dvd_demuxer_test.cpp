// The DVD title demuxer on authored discs: its packets against ffprobe's reading of the VOB
// set joined with cat and its decoded pictures against ffmpeg's, its cells and times against
// lsdvd and libdvdread, the chain walk (angle blocks, cell links) on chains built in memory,
// and the refusals of damaged sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <numeric>
#include <regex>
#include <sstream>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

extern "C" {
#include <libavutil/md5.h>
}

#include "dvd/demux/dvd_demuxer.h"
#include "dvd/demux/playback_list.h"
#include "dvd/demux/vob_sectors.h"
#include "dvd/ifo/ifo.h"
#include "dvd/ifo/ifo_part.h"
#include "dvd/ifo/source_dvd_controller.h"
#include "dvd_fixtures.h"
#include "libdvdread_peer.h"
#include "media/codec_registry.h"
#include "media/demux_source.h"
#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"
#include "tests/common/recording_log.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/ffmpeg_log_pieces.h"
#include "tests/media/stream_decoding.h"

namespace pelvor {
namespace dvd_demuxer_test {

namespace fs = std::filesystem;
using testing::AuthoredDvd;

// Title set 1: one chain of two VOBs of different clips (their times each start over), its
// VTS_01_1.VOB cut in two files. Title set 2: a chain whose first cell links to its third.
// Title set 3: a chain whose cells 2 and 3 are in an angle block and whose first cell's
// position entry is damaged. Title set 4: 24-bit LPCM.
constexpr const char* DemuxXml = R"(<dvdauthor dest="%DEST%">
  <vmgm/>
  <titleset><titles><video format="pal"/>
    <pgc><vob file="%CLIP%" chapters="0,0:01"/><vob file="%CLIP2%"/></pgc>
  </titles></titleset>
  <titleset><titles><video format="pal"/>
    <pgc><vob file="%CLIP%">
      <cell start="0" end="0.5" chapter="1">jump cell 3;</cell>
      <cell start="0.5" end="1"/><cell start="1" chapter="1"/>
    </vob></pgc>
  </titles></titleset>
  <titleset><titles><video format="pal"/>
    <pgc><vob file="%CLIP%">
      <cell start="0" end="0.5" chapter="1"/><cell start="0.5" end="1"/>
      <cell start="1" end="1.5"/><cell start="1.5"/>
    </vob></pgc>
  </titles></titleset>
  <titleset><titles><video format="pal"/>
    <pgc><vob file="%LPCM24%"/></pgc>
  </titles></titleset>
</dvdauthor>
)";

void Require(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error("DVD demux fixture: " + what);
}

// Cuts a title VOB in two at a sector boundary in its middle.
void CutVob(const fs::path& vob) {
    std::ifstream in(vob, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const std::size_t cut = bytes.size() / kVobSectorSize / 2 * kVobSectorSize;
    std::ofstream(vob, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), std::streamsize(cut));
    fs::path second = vob;
    second.replace_filename("VTS_01_2.VOB");
    std::ofstream(second, std::ios::binary)
        .write(bytes.data() + cut, std::streamsize(bytes.size() - cut));
}

// Marks cells 2 and 3 of the chain of title set 3 (dvdauthor ends cells on VOBU bounds: of
// the four asked for it makes three) as the first and a middle cell of an angle block, and
// damages the first cell's position entry: its VOB id names no VOB of the set, so only the
// unit at the cell's first sector tells that the cell's units are its own.
void MakeAngleBlock(const fs::path& ifo_path) {
    TIfo ifo;
    ifo.LoadFromFile(ifo_path);
    TPGC_Table& chain = *ifo.VTS_PGCI_Table().GetVTS_PGC(0);
    chain.SetCpiCellType(1, 0x50);
    chain.SetCpiCellType(2, 0x90);
    chain.SetCpoVobID(0, std::uint16_t(0xD000 | chain.GetCpoVobID(0)));
    ifo.SaveToFile(ifo_path);
}

fs::path DemuxDisc() {
    static const fs::path disc = [] {
        const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "dvd-demux-v2";
        const fs::path clip = AuthoredDvd("pal_one").folder.parent_path().parent_path() / "pal.mpg";
        test::MakeOnceUnderLock(root, [&clip](const fs::path& at) {
            fs::remove_all(at);
            fs::create_directories(at);
            const fs::path clip2 = at / "pal2.mpg";
            Require(
                testing::RunCommand("ffmpeg -nostdin -y -f lavfi -i testsrc2=duration=2:rate=25 "
                                    "-f lavfi -i sine=duration=2:frequency=660 -target pal-dvd "
                                    "-t 2 " +
                                    test::Quote(clip2)) == 0,
                "ffmpeg failed");
            const fs::path lpcm24 = at / "lpcm24.mpg";
            Require(testing::RunCommand("ffmpeg -nostdin -y -f lavfi -i testsrc=duration=2:rate=25 "
                                        "-f lavfi -i sine=duration=2 -target pal-dvd -c:a pcm_dvd "
                                        "-sample_fmt s32 -ar 48000 -t 2 " +
                                        test::Quote(lpcm24)) == 0,
                    "ffmpeg failed");
            std::string xml = DemuxXml;
            xml = std::regex_replace(xml, std::regex("%CLIP2%"), clip2.string());
            xml = std::regex_replace(xml, std::regex("%LPCM24%"), lpcm24.string());
            xml = std::regex_replace(xml, std::regex("%DEST%"), (at / "disc").string());
            xml = std::regex_replace(xml, std::regex("%CLIP%"), clip.string());
            std::ofstream(at / "disc.xml") << xml;
            Require(
                testing::RunCommand("VIDEO_FORMAT=PAL dvdauthor -x " + test::Quote(at / "disc.xml"),
                                    at / "disc.log") == 0,
                "dvdauthor failed");
            const fs::path folder = at / "disc" / "VIDEO_TS";
            CutVob(folder / "VTS_01_1.VOB");
            MakeAngleBlock(folder / "VTS_03_0.IFO");
            MakeAngleBlock(folder / "VTS_03_0.BUP");
            Require(testing::RunCommand("genisoimage -quiet -dvd-video -o " +
                                        test::Quote(at / "disc.iso") + " " +
                                        test::Quote(at / "disc")) == 0,
                    "genisoimage failed");
            std::ofstream(at / "complete") << "1";
        });
        return root / "disc" / "VIDEO_TS";
    }();
    return disc;
}

int Open(const fs::path& file, std::unique_ptr<TDemuxSource>& source,
         std::vector<std::string> options = {}, std::shared_ptr<TVscDvdVtst> title = {}) {
    RegisterDvdDemuxer();
    RegisterOwnItemTable();
    TDemuxOpenRequest request;
    request.file_name = file.string();
    request.options = std::move(options);
    request.objects.dvd_playlist = std::move(title);
    return TDemuxSource::Open(std::move(request), source);
}

std::string Md5(const std::uint8_t* data, int size) {
    std::uint8_t digest[16];
    av_md5_sum(digest, data, size);
    std::string text;
    for (const std::uint8_t byte : digest) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        text += hex;
    }
    return text;
}

// Every packet, by stream id; payloads are hashed only once all were read, so a packet whose
// bytes changed under it with a later read shows.
struct StreamPackets {
    std::vector<TPacket> packets;
    std::vector<std::string> Hashes() const {
        std::vector<std::string> hashes;
        for (const TPacket& packet : packets)
            hashes.push_back(Md5(packet->data, packet->size));
        return hashes;
    }
};
using Demuxed = std::map<int, StreamPackets>;

Demuxed ReadAll(TDemuxSource& source) {
    Demuxed demuxed;
    TPacket packet;
    int result = 0;
    while ((result = source.ReadPacket(packet)) >= 0)
        demuxed[source.streams()[std::size_t(packet->stream_index)]->id].packets.push_back(
            std::move(packet));
    EXPECT_EQ(result, AVERROR_EOF);
    return demuxed;
}

struct PeerPacket {
    int size = 0;
    std::string md5;
};

// A copy of the one-title PAL disc in the scratch folder, to damage.
fs::path CopyOfPalOne(const test::ScratchFolder& scratch, const char* name) {
    const fs::path copy = scratch / name;
    fs::copy(AuthoredDvd("pal_one").folder, copy);
    return copy;
}

// The VOB files joined with cat, as one file in the scratch folder.
fs::path JoinedVobs(const std::vector<fs::path>& vobs, const test::ScratchFolder& scratch) {
    std::string files;
    for (const fs::path& vob : vobs)
        files += " " + test::Quote(vob);
    const fs::path joined = scratch / "joined.vob";
    EXPECT_EQ(testing::RunCommand("(cat" + files + " > " + test::Quote(joined) + ")"), 0);
    return joined;
}

// ffprobe's packets of the VOB files joined with cat, by stream id: one run lists the packets
// (stream index, size, hash) and then the streams (index, id).
std::map<int, std::vector<PeerPacket>> PeerPackets(const std::vector<fs::path>& vobs) {
    const test::ScratchFolder scratch;
    const fs::path joined = JoinedVobs(vobs, scratch);
    std::istringstream lines(
        testing::CommandOutput("ffprobe -v error -show_packets -show_data_hash MD5 -show_entries "
                               "packet=stream_index,size,data_hash:stream=index,id -of csv " +
                               test::Quote(joined)));
    std::map<int, int> ids;
    std::vector<std::pair<int, PeerPacket>> indexed;
    int index = 0, size = 0;
    char md5[33] = {};
    const std::string stream = "stream,";
    for (std::string line; std::getline(lines, line);)
        if (std::sscanf(line.c_str(), "packet,%d,%d,MD5:%32s", &index, &size, md5) == 3)
            indexed.push_back({index, {size, md5}});
        else if (line.rfind(stream, 0) == 0)
            if (const std::size_t comma = line.find(',', stream.size()); comma != std::string::npos)
                ids[std::stoi(line.substr(stream.size()))] =
                    std::stoi(line.substr(comma + 1), nullptr, 16);
    std::map<int, std::vector<PeerPacket>> packets;
    for (auto& [at, packet] : indexed)
        packets[ids[at]].push_back(std::move(packet));
    return packets;
}

// A title set's VOB files, from its first.
std::vector<fs::path> TitleVobs(const fs::path& first) {
    const std::string stem = first.string().substr(0, first.string().size() - 5);
    std::vector<fs::path> vobs;
    for (int part = 1; fs::exists(stem + std::to_string(part) + ".VOB"); ++part)
        vobs.push_back(stem + std::to_string(part) + ".VOB");
    return vobs;
}

// Timestamps on the chain's own timeline: video frames one frame apart from the first to the
// last; audio frames in order, spanning their count (a clip's audio may end a little before
// or after its video).
void ExpectContinuousTimes(const TDemuxSource& source, const Demuxed& demuxed, std::int64_t frame) {
    for (const AVStream* stream : source.streams()) {
        const auto& packets = demuxed.at(stream->id).packets;
        std::vector<std::int64_t> times;
        for (const TPacket& packet : packets)
            if (packet->pts != AV_NOPTS_VALUE) times.push_back(packet->pts);
        SCOPED_TRACE(stream->id);
        const AVCodecParameters& parameters = *stream->codecpar;
        if (parameters.codec_type == AVMEDIA_TYPE_SUBTITLE) continue;
        ASSERT_GT(times.size(), 1u);
        if (parameters.codec_type == AVMEDIA_TYPE_VIDEO) {
            std::sort(times.begin(), times.end());
            for (std::size_t i = 1; i < times.size(); ++i)
                EXPECT_EQ((times[i] - times[i - 1]) % frame, 0) << times[i];
            EXPECT_EQ(times.back() - times.front(), std::int64_t(packets.size() - 1) * frame);
        } else if (parameters.codec_type == AVMEDIA_TYPE_AUDIO && parameters.frame_size > 0) {
            const std::int64_t audio_frame =
                std::int64_t(parameters.frame_size) * 90000 / parameters.sample_rate;
            EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
            EXPECT_NEAR(double(times.back() - times.front()),
                        double(std::int64_t(packets.size() - 1) * audio_frame),
                        double(2 * audio_frame));
        }
    }
}

struct LsdvdTitle {
    std::int64_t length_ms = 0;
    int chapters = 0;
    int audio_streams = 0;
    int subpictures = 0;
    std::vector<std::int64_t> cell_ms;
};

std::int64_t Milliseconds(const std::string& text) {
    int h = 0, m = 0, s = 0, ms = 0;
    std::sscanf(text.c_str(), "%d:%d:%d.%d", &h, &m, &s, &ms);
    return ((h * 60 + m) * 60 + s) * 1000 + ms;
}

// A title of a disc folder as lsdvd -x lists it.
LsdvdTitle Lsdvd(const fs::path& disc, int number = 1) {
    LsdvdTitle title;
    std::istringstream lines(
        testing::CommandOutput("lsdvd -x -t " + std::to_string(number) + " " + test::Quote(disc)));
    const std::regex title_line("^Title: \\d+, Length: ([0-9:.]+) Chapters: (\\d+), Cells: "
                                "\\d+, Audio streams: (\\d+), Subpictures: (\\d+)");
    const std::regex cell_line("^\\s*Cell: \\d+, Length: ([0-9:.]+)");
    std::smatch match;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_search(line, match, title_line)) {
            title.length_ms = Milliseconds(match[1]);
            title.chapters = std::stoi(match[2]);
            title.audio_streams = std::stoi(match[3]);
            title.subpictures = std::stoi(match[4]);
        }
        if (std::regex_search(line, match, cell_line))
            title.cell_ms.push_back(Milliseconds(match[1]));
    }
    return title;
}

// The first video frame with a time after the last seek, in milliseconds.
double NextVideoMs(TDemuxSource& source) {
    TPacket packet;
    do
        if (source.ReadPacket(packet) < 0) return -1;
    while (packet->stream_index != 0 || packet->pts == AV_NOPTS_VALUE);
    return double(packet->pts) / 90;
}

class DvdDemuxerTest : public ::testing::Test {};

AVCodecID DemuxedCodec(const TDemuxSource& source, int id) {
    for (const AVStream* stream : source.streams())
        if (stream->id == id) return stream->codecpar->codec_id;
    return AV_CODEC_ID_NONE;
}

TEST_F(DvdDemuxerTest, PacketsAreFfprobesOfTheJoinedSetOnOneTimeline) {
    struct Case {
        fs::path vob;
        std::int64_t frame; // 90 kHz
    };
    const Case cases[] = {
        {DemuxDisc() / "VTS_01_1.VOB", 3600},
        {DemuxDisc() / "VTS_04_1.VOB", 3600},
        {AuthoredDvd("pal_streams").folder / "VTS_01_1.VOB", 3600},
        {AuthoredDvd("pal_wide_cells").folder / "VTS_01_1.VOB", 3600},
        {AuthoredDvd("ntsc_lpcm").folder / "VTS_01_1.VOB", 3003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vob);
        std::unique_ptr<TDemuxSource> source;
        ASSERT_EQ(Open(c.vob, source), 0);
        EXPECT_EQ(source->format().name(), "DVD");
        const Demuxed demuxed = ReadAll(*source);
        const auto peers = PeerPackets(TitleVobs(c.vob));
        ASSERT_EQ(demuxed.size() + 1, peers.size()); // the peer lists the NAV packets too
        for (const auto& [id, stream] : demuxed) {
            ASSERT_TRUE(peers.contains(id)) << std::hex << id;
            const std::vector<PeerPacket>& peer = peers.at(id);
            ASSERT_EQ(stream.packets.size(), peer.size()) << std::hex << id;
            // Of 16-bit LPCM, which goes out as plain PCM, the peer keeps the 3 header bytes
            // its decoder reads; 20- and 24-bit LPCM keeps them here too.
            const bool lpcm = DemuxedCodec(*source, id) == AV_CODEC_ID_PCM_S16BE;
            const std::vector<std::string> hashes = stream.Hashes();
            for (std::size_t i = 0; i < peer.size(); ++i) {
                EXPECT_EQ(stream.packets[i]->size + (lpcm ? 3 : 0), peer[i].size) << i;
                if (!lpcm) {
                    EXPECT_EQ(hashes[i], peer[i].md5) << std::hex << id << " " << i;
                }
            }
        }
        ExpectContinuousTimes(*source, demuxed, c.frame);
    }
}

TEST_F(DvdDemuxerTest, StreamsLanguagesAndPaletteComeFromTheIfo) {
    std::unique_ptr<TDemuxSource> source;
    ASSERT_EQ(Open(AuthoredDvd("pal_wide_cells").folder / "VTS_01_0.IFO", source), 0);
    std::vector<std::pair<int, std::string>> streams;
    for (const AVStream* stream : source->streams())
        streams.emplace_back(stream->id, metadata_getstring(stream->metadata, "language", ""));
    const std::vector<std::pair<int, std::string>> expected{
        {0x1E0, ""}, {0x80, "eng"}, {0x1C0, "deu"}, {0x20, "eng"}, {0x21, "fre"}};
    EXPECT_EQ(streams, expected);
    const AVCodecParameters& video = *source->streams()[0]->codecpar;
    EXPECT_EQ(av_cmp_q(video.sample_aspect_ratio, {64, 45}), 0);
    const AVCodecParameters& subpicture = *source->streams()[3]->codecpar;
    ASSERT_EQ(subpicture.extradata_size, 64);
    EXPECT_EQ(subpicture.height, 576);
}

TEST_F(DvdDemuxerTest, CellsChaptersAndDurationAreLsdvds) {
    for (const fs::path& folder :
         {DemuxDisc(), AuthoredDvd("pal_wide_cells").folder, AuthoredDvd("ntsc_one").folder}) {
        SCOPED_TRACE(folder);
        std::unique_ptr<TDemuxSource> source;
        ASSERT_EQ(Open(folder / "VTS_01_1.VOB", source), 0);
        const LsdvdTitle peer = Lsdvd(folder.parent_path());
        const AVFormatContext& context = *source->context();
        ASSERT_EQ(context.nb_chapters, peer.cell_ms.size());
        // The title's length is its cells' (lsdvd's title length is the chain's own field).
        EXPECT_EQ(context.duration / 1000,
                  std::accumulate(peer.cell_ms.begin(), peer.cell_ms.end(), std::int64_t{0}));
        // Each chapter starts on its cell's first picture, shown a frame (the chapters' time
        // unit) into the cell.
        std::int64_t start_ms = 0;
        for (unsigned i = 0; i < context.nb_chapters; ++i) {
            const AVChapter& chapter = *context.chapters[i];
            EXPECT_NEAR(double(av_rescale_q(chapter.start - 1, chapter.time_base, {1, 1000})),
                        double(start_ms), 1);
            start_ms += peer.cell_ms[i];
        }
    }
}

using DvdReader = std::unique_ptr<dvd_reader_t, decltype(&DVDClose)>;
using IfoHandle = std::unique_ptr<ifo_handle_t, decltype(&ifoClose)>;

// A title of a disc as libdvdread reads its chain; times in frames at the nominal rate.
struct ReadTitle {
    int title_set = 0;
    int chain = 0; // 1-based, in its title set
    AVRational frame{1, 25};
    bool walks_every_cell = true; // no angle block, no cell command
    std::vector<std::int64_t> cell_frames;
    // On the timeline that counts still times.
    std::vector<std::int64_t> cell_starts;
    std::vector<std::int64_t> chapter_starts;
    std::int64_t length = 0;
};

// Every title of a disc, in the manager's order.
std::vector<ReadTitle> LibdvdreadTitles(const fs::path& disc) {
    std::vector<ReadTitle> titles;
    const DvdReader dvd(testing::OpenDvdQuietly(disc), &DVDClose);
    const IfoHandle manager(dvd ? ifoOpen(dvd.get(), 0) : nullptr, &ifoClose);
    EXPECT_TRUE(manager && manager->tt_srpt) << disc;
    if (!manager || !manager->tt_srpt) return titles;
    for (int i = 0; i < manager->tt_srpt->nr_of_srpts; ++i) {
        const title_info_t& info = manager->tt_srpt->title[i];
        const IfoHandle set(ifoOpen(dvd.get(), info.title_set_nr), &ifoClose);
        EXPECT_TRUE(set && set->vts_ptt_srpt && set->vts_pgcit) << info.title_set_nr;
        if (!set || !set->vts_ptt_srpt || !set->vts_pgcit) return titles;
        const ttu_t& parts = set->vts_ptt_srpt->title[info.vts_ttn - 1];
        const bool chain_known = parts.nr_of_ptts > 0 && parts.ptt[0].pgcn >= 1 &&
                                 parts.ptt[0].pgcn <= set->vts_pgcit->nr_of_pgci_srp;
        EXPECT_TRUE(chain_known) << info.title_set_nr;
        if (!chain_known) return titles;
        ReadTitle& title = titles.emplace_back();
        title.title_set = info.title_set_nr;
        title.chain = parts.ptt[0].pgcn;
        const pgc_t& chain = *set->vts_pgcit->pgci_srp[title.chain - 1].pgc;
        for (int c = 0; c < chain.nr_of_cells; ++c) {
            const cell_playback_t& cell = chain.cell_playback[c];
            const dvd_time_t& time = cell.playback_time;
            const std::uint8_t bcd[4] = {time.hour, time.minute, time.second, time.frame_u};
            std::uint8_t fps = 0;
            title.cell_frames.push_back(BcdTimeToFrames(bcd, fps));
            title.frame = fps == 25 ? AVRational{1, 25} : AVRational{1001, 30000};
            title.cell_starts.push_back(title.length);
            title.length += title.cell_frames.back() +
                            std::llround(cell.still_time * av_q2d(av_inv_q(title.frame)));
            title.walks_every_cell &= cell.block_type == 0 && cell.cell_cmd_nr == 0;
        }
        for (int p = 0; p < parts.nr_of_ptts; ++p)
            title.chapter_starts.push_back(
                title.cell_starts.at(chain.program_map[parts.ptt[p].pgn - 1] - 1u));
    }
    return titles;
}

std::int64_t ChapterStartFrames(const AVChapter& chapter, AVRational frame) {
    return av_rescale_q(chapter.start, chapter.time_base, frame);
}

// Chapters and durations against libdvdread's chains: in file mode the chapters are the
// played cells, in title mode the title's own chapters, its time counting still times. A seek
// to a chapter's start lands on its first VOBU: the next picture is the chapter's first.
TEST_F(DvdDemuxerTest, ChaptersDurationAndSeeksFollowLibdvdreadsChains) {
    for (const fs::path& folder :
         {DemuxDisc(), AuthoredDvd("pal_wide_cells").folder, AuthoredDvd("ntsc_one").folder,
          AuthoredDvd("pal_several").folder}) {
        const fs::path disc = folder.parent_path();
        const std::vector<ReadTitle> peers = LibdvdreadTitles(disc);
        auto model =
            std::make_unique<TDvdVsController>((folder / "VIDEO_TS.IFO").string(), nullptr);
        ASSERT_EQ(model->Playlists.Count(), peers.size()) << disc;
        for (std::size_t t = 0; t < peers.size(); ++t) {
            const ReadTitle& peer = peers[t];
            SCOPED_TRACE(disc.filename().string() + " title " + std::to_string(t + 1));
            const std::shared_ptr<TVscDvdVtst> title = TVscDvdVtst::CreateVtstForDemuxer(
                model->Playlists.Items(t), false, EHDCheckState::hdcsYes);
            std::unique_ptr<TDemuxSource> by_title;
            ASSERT_EQ(Open(title->DemuxerPath(), by_title, {}, title), 0);
            const AVFormatContext& titled = *by_title->context();
            // A chapter starts on its first picture, shown a frame into its cell.
            ASSERT_EQ(titled.nb_chapters, peer.chapter_starts.size());
            for (std::size_t i = 0; i < peer.chapter_starts.size(); ++i)
                EXPECT_EQ(ChapterStartFrames(*titled.chapters[i], peer.frame),
                          peer.chapter_starts[i] + 1)
                    << i;
            const std::int64_t fps = peer.frame.num == 1 ? 25 : 30;
            EXPECT_EQ(titled.duration, peer.length * AV_TIME_BASE / fps);
            if (peer.chain != 1 || !peer.walks_every_cell) continue;
            std::unique_ptr<TDemuxSource> source;
            const std::string ifo = "VTS_0" + std::to_string(peer.title_set) + "_0.IFO";
            ASSERT_EQ(Open(folder / ifo, source), 0);
            const AVFormatContext& context = *source->context();
            ASSERT_EQ(context.nb_chapters, peer.cell_frames.size());
            std::int64_t start = 0;
            for (unsigned i = 0; i < context.nb_chapters; ++i) {
                const AVChapter& chapter = *context.chapters[i];
                EXPECT_EQ(ChapterStartFrames(chapter, peer.frame), start + 1) << i;
                const std::int64_t end = start + peer.cell_frames[i];
                EXPECT_EQ(av_rescale_q(chapter.end, chapter.time_base, peer.frame), end + 1) << i;
                ASSERT_EQ(source->Seek(-1, av_rescale_q(start, peer.frame, AV_TIME_BASE_Q), 0), 0);
                // The chain's timestamps run one frame ahead of its time.
                EXPECT_EQ(std::llround(NextVideoMs(*source) * 90),
                          av_rescale_q(start + 1, peer.frame, {1, 90000}))
                    << i;
                start = end;
            }
            EXPECT_EQ(context.duration, start * AV_TIME_BASE / fps);
        }
    }
}

TEST_F(DvdDemuxerTest, ASeekToTheCurrentVobuKeepsTheReadPosition) {
    std::unique_ptr<TDemuxSource> source;
    ASSERT_EQ(Open(AuthoredDvd("ntsc_lpcm").folder / "VTS_01_1.VOB", source), 0);
    // The LPCM stream is not parsed, so its packets carry their positions.
    const auto next_lpcm_position = [&source] {
        TPacket packet;
        do
            if (source->ReadPacket(packet) < 0) return std::int64_t{-1};
        while (source->streams()[std::size_t(packet->stream_index)]->id != 0xA0);
        return packet->pos;
    };
    const std::int64_t first = next_lpcm_position();
    const std::int64_t second = next_lpcm_position();
    ASSERT_GT(second, first);
    ASSERT_EQ(source->Seek(-1, 0, 0), 0);
    EXPECT_GT(next_lpcm_position(), second);
    // Elsewhere the seek moves: back to the start after a later VOBU was reached.
    ASSERT_EQ(source->Seek(-1, 1500000, 0), 0);
    const double later_ms = NextVideoMs(*source);
    EXPECT_GT(later_ms, 1000);
    ASSERT_EQ(source->Seek(-1, 0, 0), 0);
    EXPECT_LT(NextVideoMs(*source), later_ms);
    EXPECT_EQ(source->Seek(-1, 3600000000, 0), AVERROR(EINVAL));
}

TEST_F(DvdDemuxerTest, OpensAndRefusals) {
    const test::ScratchFolder scratch;
    const fs::path bup_only = CopyOfPalOne(scratch, "bup_only");
    fs::remove(bup_only / "VTS_01_0.IFO");
    const fs::path cut_ifo = CopyOfPalOne(scratch, "cut_ifo");
    fs::resize_file(cut_ifo / "VTS_01_0.IFO", 100);
    const fs::path short_set = CopyOfPalOne(scratch, "short");
    fs::resize_file(short_set / "VTS_01_1.VOB", fs::file_size(short_set / "VTS_01_1.VOB") / 2);
    // The first NAV pack's VOBU end address points far beyond the set.
    const fs::path bad_end = CopyOfPalOne(scratch, "bad_end");
    {
        std::fstream vob(bad_end / "VTS_01_1.VOB", std::ios::in | std::ios::out | std::ios::binary);
        vob.seekp(0x40C);
        vob.write("\x7F\xFF\xFF\xFF", 4);
    }
    struct Case {
        const char* what;
        fs::path file;
        int result;
        std::string ifo_suffix;
    };
    const fs::path one = AuthoredDvd("pal_one").folder;
    const Case cases[] = {
        {"title VOB", one / "VTS_01_1.VOB", 0, "VTS_01_0.IFO"},
        {"BUP", one / "VTS_01_0.BUP", 0, "VTS_01_0.BUP"},
        {"IFO missing", bup_only / "VTS_01_1.VOB", 0, "VTS_01_0.BUP"},
        {"IFO damaged", cut_ifo / "VTS_01_0.IFO", 0, "VTS_01_0.BUP"},
        {"manager", AuthoredDvd("pal_several").folder / "VIDEO_TS.IFO", AVERROR(EINVAL), ""},
        // A set shorter than its IFO says, or a VOBU said to end past it: what is there plays.
        {"cells past the set", short_set / "VTS_01_1.VOB", 0, "VTS_01_0.IFO"},
        {"VOBU end past the set", bad_end / "VTS_01_1.VOB", 0, "VTS_01_0.IFO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TDemuxSource> source;
        ASSERT_EQ(Open(c.file, source, {"menu=1"}), c.result);
        if (c.result == 0) {
            EXPECT_TRUE(
                metadata_getstring(source->context()->metadata, "ifo", "").ends_with(c.ifo_suffix));
        }
    }
    std::unique_ptr<TDemuxSource> source;
    ASSERT_EQ(Open(DemuxDisc() / "VTS_01_1.VOB", source), 0);
    const AVDictionary* metadata = source->context()->metadata;
    EXPECT_EQ(metadata_getstring(metadata, "file_cluster", ""), "2");
    EXPECT_EQ(metadata_getstring(metadata, "file2", ""), (DemuxDisc() / "VTS_01_2.VOB").string());
}

// A title VOB read without its IFO says once which file it passed over: through the backup
// when the IFO is missing or damaged, as a plain program stream (its title set lost) when the
// backup is damaged too.
TEST_F(DvdDemuxerTest, FallbacksNameTheInformationFileTheyPassOver) {
    const test::ScratchFolder scratch;
    const fs::path missing = CopyOfPalOne(scratch, "missing");
    fs::remove(missing / "VTS_01_0.IFO");
    const fs::path damaged = CopyOfPalOne(scratch, "damaged");
    fs::resize_file(damaged / "VTS_01_0.IFO", 100);
    const fs::path both = CopyOfPalOne(scratch, "both");
    fs::resize_file(both / "VTS_01_0.IFO", 100);
    fs::resize_file(both / "VTS_01_0.BUP", 100);
    const std::string backup_read =
        "DVD: VTS_01_0.IFO is missing or damaged; its backup VTS_01_0.BUP is read";
    const struct {
        const char* what;
        fs::path vob;
        std::string demuxer;
        std::vector<std::string> logged;
    } cases[] = {
        {"IFO missing", missing / "VTS_01_1.VOB", "DVD", {backup_read}},
        {"IFO damaged", damaged / "VTS_01_1.VOB", "DVD", {backup_read}},
        {"IFO and backup damaged",
         both / "VTS_01_1.VOB",
         "mpeg",
         {"DVD: title set 1 cannot be read",
          "DVD: VTS_01_0.IFO is damaged and has no whole backup; " +
              (both / "VTS_01_1.VOB").string() + " is read as a plain program stream"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const test::ReceivedPieces received;
        const test::RecordingLog log;
        std::unique_ptr<TDemuxSource> source;
        ASSERT_EQ(Open(c.vob, source), 0);
        EXPECT_EQ(source->format().name(), c.demuxer);
        // FFmpeg's log and the layers' log together. A backup read is said once, when the
        // demuxer opens; what only the probe can say comes again as FFmpeg probes more bytes.
        std::string said;
        for (const std::string& piece : test::ReceivedPieces::Pieces())
            said += piece;
        for (const test::LoggedLine& line : log.Lines())
            said += line.text + "\n";
        for (const std::string& line : c.logged) {
            const std::size_t at = said.find(line);
            EXPECT_NE(at, std::string::npos) << line << "\n" << said;
            if (at != std::string::npos && line == backup_read) {
                EXPECT_EQ(said.find(line, at + 1), std::string::npos) << line << "\n" << said;
            }
        }
    }
}

#ifdef PELVOR_MEDIATOOL
// The seconds ffprobe reads of each line of a csv listing.
std::vector<double> ProbedSeconds(const std::string& command) {
    std::vector<double> seconds;
    std::istringstream lines(testing::CommandOutput(command));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) seconds.push_back(std::stod(line));
    return seconds;
}

// A copy of a title keeps a chapter on each cell's first picture as ffprobe reads the copy:
// through the title set's IFO (its cells) and through the disc (the title's chapters). The
// cells start on key pictures (a GOP each), so every chapter lies on one.
TEST_F(DvdDemuxerTest, ACopysChaptersStartOnTheirCellsFirstPictures) {
    const fs::path folder = AuthoredDvd("own_versions").folder;
    const test::ScratchFolder scratch;
    for (const fs::path& input : {folder / "VTS_01_0.IFO", folder.parent_path()}) {
        SCOPED_TRACE(input);
        const fs::path copy = scratch.path() / "copy.mkv";
        fs::remove(copy);
        const test::Result run = test::RunPeer(std::string(PELVOR_MEDIATOOL) +
                                               " convert 'video:codec=raw;audio:codec=raw' " +
                                               test::Quote(input) + " " + test::Quote(copy));
        ASSERT_EQ(run.Status, 0) << run.Output;
        const std::vector<double> chapters = ProbedSeconds(
            "ffprobe -v error -show_entries chapter=start_time -of csv=p=0 " + test::Quote(copy));
        const std::vector<double> keys =
            ProbedSeconds("ffprobe -v error -select_streams v:0 -skip_frame nokey -show_entries "
                          "frame=pts_time -of csv=p=0 " +
                          test::Quote(copy));
        ASSERT_FALSE(chapters.empty());
        for (const double start : chapters) {
            const auto nearest =
                std::ranges::min(keys, {}, [start](double key) { return std::abs(key - start); });
            EXPECT_NEAR(start, nearest, 0.001);
        }
    }
}
#endif

TEST_F(DvdDemuxerTest, ChainWalkFollowsLinksAndKeepsAnAngleBlocksFirstCell) {
    struct Case {
        int title;
        std::vector<std::string> options;
        std::vector<std::size_t> cells; // of lsdvd's list, in playing order
    };
    const Case cases[] = {
        {2, {}, {0, 2}},
        {3, {}, {0, 1}},
        {3, {"pgc=3", "angle=2", "menu=1"}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::unique_ptr<TDemuxSource> source;
        const std::string ifo = "VTS_0" + std::to_string(c.title) + "_0.IFO";
        ASSERT_EQ(Open(DemuxDisc() / ifo, source, c.options), 0);
        const LsdvdTitle peer = Lsdvd(DemuxDisc().parent_path(), c.title);
        const AVFormatContext& context = *source->context();
        ASSERT_EQ(context.nb_chapters, c.cells.size());
        std::int64_t length_ms = 0;
        for (std::size_t i = 0; i < c.cells.size(); ++i) {
            const AVChapter& chapter = *context.chapters[i];
            const std::int64_t ms =
                av_rescale_q(chapter.end - chapter.start, chapter.time_base, {1, 1000});
            EXPECT_EQ(ms, peer.cell_ms.at(c.cells[i]));
            length_ms += ms;
        }
        EXPECT_EQ(context.duration / 1000, length_ms);
        EXPECT_EQ(ReadAll(*source).at(0x1E0).packets.size(), std::size_t(length_ms / 40));
    }
}

// Every title of a disc handed over as a detached title of the source-DVD model, which is
// freed before the title is played.
TEST_F(DvdDemuxerTest, TitlesOfTheSourceModelPlayWithTheirOwnChainsAndStreams) {
    for (const char* name : {"pal_several", "pal_wide_cells"}) {
        const fs::path disc = AuthoredDvd(name).folder.parent_path();
        auto model = std::make_unique<TDvdVsController>(
            (disc / "VIDEO_TS" / "VIDEO_TS.IFO").string(), nullptr);
        std::vector<std::shared_ptr<TVscDvdVtst>> titles;
        for (std::size_t i = 0; i < model->Playlists.Count(); ++i)
            titles.push_back(TVscDvdVtst::CreateVtstForDemuxer(model->Playlists.Items(i), false,
                                                               EHDCheckState::hdcsYes));
        model.reset();
        ASSERT_FALSE(titles.empty());
        for (std::size_t i = 0; i < titles.size(); ++i) {
            const TVscDvdVtst& title = *titles[i];
            SCOPED_TRACE(std::string(name) + " title " + std::to_string(i + 1));
            std::unique_ptr<TDemuxSource> source;
            ASSERT_EQ(Open(title.DemuxerPath(), source, {}, titles[i]), 0);
            const LsdvdTitle peer = Lsdvd(disc, int(i) + 1);
            const AVFormatContext& context = *source->context();
            EXPECT_EQ(int(context.nb_chapters), peer.chapters);
            EXPECT_EQ(int(context.nb_streams), 1 + peer.audio_streams + peer.subpictures);
            // The title's time counts still times, lsdvd's does not.
            EXPECT_EQ(context.duration, title.Duration() * AV_TIME_BASE / 25);
            const Demuxed demuxed = ReadAll(*source);
            EXPECT_GT(demuxed.at(0x1E0).packets.size(), 25u);
            if (title.LittleIndex != 1) continue;
            std::unique_ptr<TDemuxSource> chain_one;
            ASSERT_EQ(Open(title.DemuxerPath(), chain_one), 0);
            const Demuxed file_mode = ReadAll(*chain_one);
            ASSERT_EQ(demuxed.size(), file_mode.size());
            // The model names MPEG audio by its stream id byte (0xC0 + n).
            for (const auto& [id, stream] : file_mode)
                EXPECT_EQ(demuxed.at((id & ~7) == 0x1C0 ? id - 0x100 : id).Hashes(),
                          stream.Hashes())
                    << std::hex << id;
        }
    }
}

void ExpectSamePackets(const Demuxed& ours, const Demuxed& expected) {
    ASSERT_EQ(ours.size(), expected.size());
    for (const auto& [id, stream] : expected)
        EXPECT_EQ(ours.at(id).Hashes(), stream.Hashes()) << std::hex << id;
}

// Inside an image each title set plays as from its folder, chosen by "vts" or by a title of
// the source model read from the image.
TEST_F(DvdDemuxerTest, ImagesPlayTheirTitleSetsAsTheirFolders) {
    const fs::path image = DemuxDisc().parent_path().parent_path() / "disc.iso";
    auto model = std::make_unique<TDvdVsController>(image.string(), nullptr);
    ASSERT_EQ(model->Playlists.Count(), 4u);
    std::vector<std::shared_ptr<TVscDvdVtst>> titles;
    for (std::size_t i = 0; i < model->Playlists.Count(); ++i)
        titles.push_back(TVscDvdVtst::CreateVtstForDemuxer(model->Playlists.Items(i), false,
                                                           EHDCheckState::hdcsYes));
    model.reset();
    for (int set = 1; set <= 3; ++set) {
        SCOPED_TRACE(set);
        std::unique_ptr<TDemuxSource> folder;
        ASSERT_EQ(Open(DemuxDisc() / ("VTS_0" + std::to_string(set) + "_0.IFO"), folder), 0);
        const Demuxed expected = ReadAll(*folder);
        std::unique_ptr<TDemuxSource> by_option;
        ASSERT_EQ(Open(image, by_option, {"vts=" + std::to_string(set)}), 0);
        EXPECT_EQ(by_option->context()->nb_chapters, folder->context()->nb_chapters);
        ExpectSamePackets(ReadAll(*by_option), expected);
        // A title plays its own cells: all of them, where the chain links or has an angle block.
        const TVscDvdVtst& title = *titles[std::size_t(set - 1)];
        std::unique_ptr<TDemuxSource> by_title;
        ASSERT_EQ(Open(title.DemuxerPath(), by_title, {}, titles[std::size_t(set - 1)]), 0);
        std::int64_t every_cell = 0; // each angle's cells too, unlike the title's Duration
        for (std::size_t c = 0; c < title.Cells.Count(); ++c)
            every_cell += title.Cells.Items(c).FullPlaybackTime();
        EXPECT_EQ(by_title->context()->duration, every_cell * AV_TIME_BASE / 25);
        if (set == 1) ExpectSamePackets(ReadAll(*by_title), expected);
    }
    std::unique_ptr<TDemuxSource> source;
    EXPECT_EQ(Open(image, source, {"vts=5"}), AVERROR(EINVAL));
    // A title set whose VOB files the image lacks.
    const test::ScratchFolder scratch;
    fs::create_directories(scratch / "disc");
    fs::copy(AuthoredDvd("pal_one").folder, scratch / "disc" / "VIDEO_TS",
             fs::copy_options::recursive);
    fs::remove(scratch / "disc" / "VIDEO_TS" / "VTS_01_1.VOB");
    ASSERT_EQ(testing::RunCommand("genisoimage -quiet -dvd-video -o " +
                                  test::Quote(scratch / "disc.iso") + " " +
                                  test::Quote(scratch / "disc")),
              0);
    EXPECT_EQ(Open(scratch / "disc.iso", source), AVERROR(EIO));
}

// Through the decoder seam, the title's pictures are ffmpeg's of the joined VOB files, across
// the cut between them and the second clip's times starting over.
TEST_F(DvdDemuxerTest, DecodedVideoIsFfmpegsOfTheJoinedSetFrameForFrame) {
    const fs::path vob = DemuxDisc() / "VTS_01_1.VOB";
    const test::ScratchFolder scratch;
    const fs::path joined = JoinedVobs(TitleVobs(vob), scratch);
    RegisterDvdDemuxer();
    RegisterOwnItemTable();
    std::vector<std::string> ours;
    test::DecodeFirst(vob, AVMEDIA_TYPE_VIDEO, [&ours](const AVFrame& frame) {
        ours.push_back(test::Md5(test::FrameBytes(frame, AVMEDIA_TYPE_VIDEO)));
    });
    const std::vector<std::string> peer =
        test::PeerHashes("-i " + test::Quote(joined) + " -map 0:v -fps_mode passthrough");
    ASSERT_GT(peer.size(), 50u);
    EXPECT_EQ(ours, peer);
}

#ifdef PELVOR_MEDIATOOL
TEST_F(DvdDemuxerTest, MediatoolPacketsOfTheFirstVobAreFfprobesOfTheJoinedSet) {
    const fs::path vob = DemuxDisc() / "VTS_01_1.VOB";
    std::unique_ptr<TDemuxSource> source;
    ASSERT_EQ(Open(vob, source), 0);
    std::map<int, std::vector<std::string>> ours;
    std::istringstream lines(
        testing::CommandOutput(std::string(PELVOR_MEDIATOOL) + " packets " + test::Quote(vob)));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "demuxer=DVD");
    while (std::getline(lines, line)) {
        const std::size_t md5 = line.rfind(", ");
        ASSERT_NE(md5, std::string::npos) << line;
        ours[source->streams()[std::size_t(std::stoi(line))]->id].push_back(line.substr(md5 + 2));
    }
    const auto peers = PeerPackets(TitleVobs(vob));
    ASSERT_EQ(ours.size(), 2u);
    for (const auto& [id, hashes] : ours) {
        std::vector<std::string> peer;
        for (const PeerPacket& packet : peers.at(id))
            peer.push_back(packet.md5);
        EXPECT_EQ(hashes, peer) << std::hex << id;
    }
}
#endif

// Chains built in memory: which cells the walk plays.
TEST(DvdPlaybackListTest, WalkTable) {
    constexpr std::uint64_t kLinkToCell3 = 0x20 | (std::uint64_t{3} << 56);
    constexpr std::uint64_t kLinkToCell1 = 0x20 | (std::uint64_t{1} << 56);
    constexpr std::uint64_t kLinkToCell5 = 0x20 | (std::uint64_t{5} << 56);
    constexpr std::uint64_t kLinkToCell0 = 0x20;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> types;
        std::vector<std::uint8_t> commands; // per cell: 0 none, else 1-based index
        std::vector<std::uint64_t> table;
        std::vector<std::uint8_t> played; // cell ids
    };
    const Case cases[] = {
        {"plain", {0, 0, 0, 0, 0}, {}, {}, {1, 2, 3, 4, 5}},
        {"angle block", {0, 0x50, 0x90, 0xD0, 0}, {}, {}, {1, 2, 5}},
        {"link", {0, 0, 0, 0, 0}, {1}, {kLinkToCell3}, {1, 3, 4, 5}},
        {"link to the last cell", {0, 0, 0, 0, 0}, {0, 1}, {kLinkToCell5}, {1, 2, 5}},
        {"link taken once", {0, 0, 0, 0, 0}, {0, 0, 1}, {kLinkToCell1}, {1, 2, 3, 1, 2, 3}},
        {"link to no cell", {0, 0, 0, 0, 0}, {1}, {kLinkToCell0}, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTitle_Program_Chain_Table chains;
        const std::uint8_t cells = std::uint8_t(c.types.size());
        chains.AllocFor(std::vector<std::uint8_t>{1}, std::vector<std::uint8_t>{cells},
                        std::vector<std::uint8_t>{std::uint8_t(c.table.size())});
        TPGC_Table& chain = *chains.GetVTS_PGC(0);
        chain.SetNumberOfCells(cells);
        chain.SetCtNumberOfCellCommands(std::uint16_t(c.table.size()));
        for (std::size_t i = 0; i < c.table.size(); ++i)
            chain.SetCtCellCommands(int(i), c.table[i]);
        for (int i = 0; i < cells; ++i) {
            chain.SetCpiCellType(i, c.types[std::size_t(i)]);
            chain.SetCpoCellID(i, std::uint8_t(i + 1));
            if (std::size_t(i) < c.commands.size())
                chain.SetCpiCellCommandNumber(i, c.commands[std::size_t(i)]);
        }
        TPlaybackList list;
        list.BuildFromChain(chain, TVOBU_Address_Map(), 1);
        std::vector<std::uint8_t> played;
        for (const TPlaybackEntry& entry : list.cells())
            played.push_back(entry.cell_id);
        EXPECT_EQ(played, c.played);
    }
}

TEST(DvdPlaybackListTest, SeekSectorOfACellWithoutTimeOrVobusIsItsFirst) {
    TPlaybackEntry cell;
    cell.first_sector = 10;
    cell.last_sector = 99;
    EXPECT_EQ(cell.StartSectorOfVobuAt(5), 10u);
    cell.playback_time = 0;
    cell.vobu_sectors = {10, 40, 70};
    EXPECT_EQ(cell.StartSectorOfVobuAt(5), 10u);
    cell.playback_time = 30;
    EXPECT_EQ(cell.StartSectorOfVobuAt(0), 10u);
    EXPECT_EQ(cell.StartSectorOfVobuAt(15), 40u);
    EXPECT_EQ(cell.StartSectorOfVobuAt(30), 70u);
}

// A sector holding a pack header and one PES packet whose lengths are given.
std::vector<std::uint8_t> PesSector(std::size_t pes_length, std::uint8_t header_length) {
    std::vector<std::uint8_t> sector(kVobSectorSize, 0xFF);
    const std::uint8_t pack[] = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8};
    std::copy(std::begin(pack), std::end(pack), sector.begin());
    const std::uint8_t pes[] = {0,
                                0,
                                1,
                                0xE0,
                                std::uint8_t(pes_length >> 8),
                                std::uint8_t(pes_length),
                                0x81,
                                0x80,
                                header_length,
                                0x21,
                                0,
                                1,
                                0,
                                1};
    std::copy(std::begin(pes), std::end(pes), sector.begin() + 14);
    return sector;
}

TEST(DvdVobSectorsTest, PesLengthsAreCheckedAgainstTheSector) {
    struct Case {
        std::size_t pes_length;
        std::uint8_t header_length;
        bool delivered;
        std::size_t payload;
    };
    const Case cases[] = {
        {2028, 5, true, 2020}, // ends at the sector's end
        {2029, 5, false, 0},   // one byte past it
        {0xFFFF, 5, false, 0}, // far past it
        {7, 5, false, 0},      // header longer than the packet
        {8, 5, true, 0},       // a header and no payload
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pes_length);
        const auto pes = ParseSectorPes(PesSector(c.pes_length, c.header_length));
        ASSERT_EQ(pes.has_value(), c.delivered);
        if (!pes) continue;
        EXPECT_EQ(pes->payload_offset, 14u + 9 + 5);
        EXPECT_EQ(pes->payload_size, c.payload);
        EXPECT_EQ(pes->pts, 0);
    }
}

} // namespace dvd_demuxer_test
} // namespace pelvor
