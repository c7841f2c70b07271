// VOBs muxed from encodes and copies of ffmpeg-made clips, read back by ffprobe, ffmpeg,
// mpeg2desc and libdvdread: every stream under its DVD id, every byte the encoder handed
// over, every pack walkable and every NAV pack sound.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>

#include "dvd/ifo/ifo.h"
#include "dvd/mux/vob_encoder_muxer.h"
#include "dvd_fixtures.h"
#include "dvd_memory_stream.h"
#include "media/encoding/cluster_encoder_source.h"
#include "media/encoding/mm_encoder.h"
#include "storage/file_cluster.h"
#include "storage/file_cluster_stream.h"
#include "tests/common/scratch_folder.h"
#include "tests/dvd/ffmpeg_made_media.h"
#include "tests/dvd/libdvdread_peer.h"
#include "vob_nav_checker.h"

extern "C" {
#include <dvdread/dvd_reader.h>
}

namespace pelvor {
namespace vob_mux_interop_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Keeps what the encoder handed the muxer, stream by stream.
class RecordingMuxer : public IEncoderMuxer {
public:
    // The recorder takes the titleset by reference and does not own it. Mux makes the titleset
    // first, then the recorder around it, and hands both to the MuxRun.
    explicit RecordingMuxer(TDVDMux4_titleset& titleset) : inner_(titleset) {}
    bool open(AVFormatContext& context, std::span<const AVCodecContext* const> encoders) override {
        context_ = &context;
        return inner_.open(context, encoders);
    }
    bool write_packet(const AVPacket& packet, const TCodedFrameInfo* frame) override {
        // The bytes are recorded before the packet is passed on, so the record shows what the
        // encoder produced and none of what the muxer adds later, such as a sequence end code. A
        // packet the inner muxer refuses is recorded as well.
        Bytes& bytes = received[packet.stream_index];
        bytes.insert(bytes.end(), packet.data, packet.data + packet.size);
        return inner_.write_packet(packet, frame);
    }
    bool finish() override { return inner_.finish(); }
    int stream_id(int index) const { return context_->streams[index]->id; }
    // Keyed by output stream index. Mux adds its streams in the order of the specs, and the tests
    // rely on that when they look up received[i] for the i-th expected stream.
    std::map<int, Bytes> received;

private:
    TDVDTitlesetMuxer inner_;
    AVFormatContext* context_ = nullptr;
};

struct OutputStream {
    const char* codec; // "" for a raw copy
    AVMediaType source;
    int source_index = 0; // among the source's streams of that type
    // Settings as "name=value" for the stream's encoder, such as "g=12" for a GOP of 12 frames.
    // The raw copies in these tests leave the list empty.
    std::vector<std::string> options = {};
};

// The result starts as a failure, so a Mux that returns early is caught by the callers' check for
// success before they touch the two pointers, which are still null then. The recorder lives here
// because its bytes are compared long after the encoder is gone.
struct MuxRun {
    EEncodeResult result = ENCRES_INITFAILURE;
    std::unique_ptr<RecordingMuxer> recorder;
    std::unique_ptr<TDVDMux4_titleset> titleset;
};

// Runs one complete encode: the source is opened as a cluster of one file, an output stream is
// added for each spec, and the packets go from the encoder through the recorder and the titleset
// into `output`. The caller owns `output`, since the titleset is given just its address.
MuxRun Mux(const fs::path& source, const std::vector<OutputStream>& streams, TStream& output,
           const char* format = "dvd") {
    MuxRun run;
    auto cluster = std::make_shared<TFFmpegInputFileCluster>();
    cluster->Add_file(source.string(), 0);
    // A source that does not open leaves the run at ENCRES_INITFAILURE, without recorder or
    // titleset.
    if (cluster->open() <= 0) return run;
    TMMEncoder encoder;
    encoder.set_file_name((source.parent_path() / "VTS_01_1.VOB").string());
    encoder.set_output_format(av_guess_format(format, nullptr, nullptr));
    encoder.set_source(std::make_shared<TClusterEncoderSource>(cluster));
    // The next free stream number for each media type; operator[] starts a type at 0 when it is
    // first met.
    std::map<AVMediaType, int> numbers;
    for (const OutputStream& spec : streams) {
        TMMStream_base& stream =
            encoder.add_stream(*spec.codec ? CodecIdFromName(spec.codec) : TCodecID::None);
        stream.set_raw_copy(!*spec.codec);
        stream.options() = spec.options;
        stream.add_source(cluster->streams()->getstream_by_type(spec.source, spec.source_index));
        // Audio and sub-picture streams are numbered separately from 0, and the number becomes
        // part of the DVD id. With AC-3, MP2 and LPCM in that order the numbers are 0, 1 and 2,
        // which gives 0x80, 0xC1 and 0xA2; the first sub-picture is again number 0 and gets 0x20.
        if (spec.source != AVMEDIA_TYPE_VIDEO) stream.set_stream_id(numbers[spec.source]++);
    }
    // Source streams that no output stream draws from are set to be discarded, so that the demuxer
    // does not deliver packets nobody takes. This has to follow the loop above, because is_source
    // can answer only once the sources are attached.
    for (const auto& candidate : cluster->streams()->Streams()) {
        bool used = false;
        for (int i = 0; i < encoder.Count(); ++i)
            used = used || encoder.Streams(i).is_source(candidate.get());
        if (!used) candidate->set_Discard(AVDISCARD_ALL);
    }
    run.titleset = std::make_unique<TDVDMux4_titleset>();
    run.titleset->SetOutput(&output);
    run.recorder = std::make_unique<RecordingMuxer>(*run.titleset);
    // The deleter does nothing because the MuxRun owns the recorder. The encoder is a local
    // object, and an ordinary shared_ptr would delete the recorder with it and leave the caller a
    // dangling pointer.
    encoder.set_muxer(std::shared_ptr<IEncoderMuxer>(run.recorder.get(), [](IEncoderMuxer*) {}));
    run.result = encoder.encode();
    return run;
}

// A file that is missing or cannot be opened gives an empty vector, not an error, so callers
// notice it by the comparison that follows.
Bytes ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Cuts trailing sequence end codes (00 00 01 B7). The comparisons apply it to both sides, so it
// does not matter whether the source, the muxer or both ended the video with one.
Bytes WithoutEndCode(Bytes bytes) {
    const Bytes end = {0, 0, 1, 0xB7};
    // A loop, because codes can stand one after another: a tail of two loses eight bytes. The size
    // test comes first so that end() - 4 stays inside the vector.
    while (bytes.size() >= 4 && std::equal(end.begin(), end.end(), bytes.end() - 4))
        bytes.erase(bytes.end() - 4, bytes.end());
    return bytes;
}

// A stream of a file copied out by ffmpeg into a raw format (`decode`: decoded to it instead).
struct CopiedStream {
    // The argument of ffmpeg's -map: "i:0x80" picks a stream by its id, "0:a" picks by type.
    std::string map;
    std::string format;
    // Put between single quotes on the command line, so the path must not contain one itself.
    fs::path out;
    bool decode = false;
};

// The streams copied out of the file in one ffmpeg run, in turn.
std::vector<Bytes> CopyOut(const fs::path& file, const std::vector<CopiedStream>& streams) {
    // Each stream adds its own output group to a single command line, so the input is demuxed once
    // however many streams are wanted.
    std::string outputs;
    for (const CopiedStream& stream : streams)
        outputs += " -map " + stream.map + (stream.decode ? "" : " -c copy") + " -f " +
                   stream.format + " '" + stream.out.string() + "'";
    // A failed run is reported but does not stop the function. The result still has one entry per
    // requested stream, in the same order, which lets callers pair the copies by position.
    EXPECT_EQ(testing::RunCommand("ffmpeg -nostdin -y -i '" + file.string() + "'" + outputs), 0)
        << outputs;
    std::vector<Bytes> copies;
    for (const CopiedStream& stream : streams)
        copies.push_back(ReadAll(stream.out));
    return copies;
}

// The source clips, made once per build tree.
class VobMuxInterop : public ::testing::Test {
public:
    // The static is initialised on the first call in the process, and that call asks for the whole
    // set of clips whatever name was given. Later calls just append the name to the folder.
    static fs::path Clip(const std::string& name) {
        static const fs::path folder =
            test::MakeMediaOnce("vob_mux_interop_v1", [](const fs::path& f) {
                // Builds one ffmpeg command with a generated picture and a tone as inputs; `args`
                // come after both and so apply to the output. The tone lasts 3 s in every clip, so
                // the sound of long.mpg ends before its 5 s of pictures.
                const auto clip = [&f](const char* name, const char* video, const char* args) {
                    return "ffmpeg -nostdin -y -v error -f lavfi -i " + std::string(video) +
                           " -f lavfi -i sine=duration=3 " + args + " " + test::Quote(f / name);
                };
                // The -target presets choose DVD settings including the frame rate, which is why
                // film.mpg does without one: it has to stay at 24000/1001. "-strict -2" is there
                // because ffmpeg counts its DTS encoder as experimental.
                return std::vector<std::string>{
                    clip("pal.mpg", "testsrc=duration=3:rate=25:size=720x576", "-target pal-dvd"),
                    clip("ntsc.mpg", "testsrc=duration=3:rate=30000/1001:size=720x480",
                         "-target ntsc-dvd -c:a mp2 -b:a 192k"),
                    clip("film.mpg", "testsrc=duration=3:rate=24000/1001:size=720x480",
                         "-c:v mpeg2video -c:a mp2 -f vob"),
                    // Noise keeps the encoder from squeezing 5 s below the 4 MiB of a test part.
                    clip("long.mpg", "testsrc=duration=5:rate=25:size=720x576",
                         "-vf noise=alls=60:allf=t -target pal-dvd -b:v 9000k"),
                    clip("dts.mpg", "testsrc=duration=3:rate=25:size=720x576",
                         "-target pal-dvd -c:a dca -strict -2 -ar 48000 -ac 2"),
                };
            });
        return folder / name;
    }
};

// The clips are made before the test shards: see shared_fixtures_test.cpp.
TEST(DvdSharedFixtures, VobMuxClips) {
    // Asking for one clip is enough, since the folder is made as a whole.
    VobMuxInterop::Clip("pal.mpg");
}

TEST_F(VobMuxInterop, EncodesAndCopiesKeepEveryStreamUnderItsDvdId) {
    // The stream file lies two levels above the authored disc's folder, hence the two
    // parent_path() calls.
    const fs::path streams =
        fs::path(testing::AuthoredDvd("pal_streams").folder).parent_path().parent_path() /
        "streams.mpg";
    // The entries of `streams` and `expected` belong together by position. ffprobe shows MPEG
    // streams as 0x100 plus their stream id, so video 0xE0 reads 0x1e0, while streams inside
    // private stream 1 show their substream id, such as 0x80 or 0xa0.
    const struct {
        const char* name;
        fs::path source;
        bool pal;
        std::vector<OutputStream> streams;
        // Per output stream: ffprobe id, ffmpeg raw format ("" to skip), LPCM check.
        std::vector<std::pair<std::string, std::string>> expected;
    } cases[] = {
        {"PAL MPEG-2 and AC-3 encoded",
         Clip("pal.mpg"),
         true,
         {{"mpeg2video", AVMEDIA_TYPE_VIDEO, 0, {"b=4000000", "g=12"}},
          {"ac3", AVMEDIA_TYPE_AUDIO}},
         {{"0x1e0", "mpeg2video"}, {"0x80", "ac3"}}},
        {"NTSC MPEG-2 and MP2 encoded",
         Clip("ntsc.mpg"),
         false,
         {{"mpeg2video", AVMEDIA_TYPE_VIDEO, 0, {"b=4000000", "g=15"}},
          {"mp2", AVMEDIA_TYPE_AUDIO}},
         {{"0x1e0", "mpeg2video"}, {"0x1c0", "mp2"}}},
        {"PAL LPCM encoded",
         Clip("pal.mpg"),
         true,
         {{"", AVMEDIA_TYPE_VIDEO}, {"pcm_s16be", AVMEDIA_TYPE_AUDIO, 0, {"ar=48000"}}},
         {{"0x1e0", "mpeg2video"}, {"0xa0", "s16be"}}},
        {"DTS copied",
         Clip("dts.mpg"),
         true,
         {{"", AVMEDIA_TYPE_VIDEO}, {"", AVMEDIA_TYPE_AUDIO}},
         {{"0x1e0", "mpeg2video"}, {"0x88", "dts"}}},
        {"AC-3, MP2, LPCM and a sub-picture copied",
         streams,
         true,
         {{"", AVMEDIA_TYPE_VIDEO},
          {"", AVMEDIA_TYPE_AUDIO, 0},
          {"", AVMEDIA_TYPE_AUDIO, 1},
          {"", AVMEDIA_TYPE_AUDIO, 2},
          {"", AVMEDIA_TYPE_SUBTITLE}},
         {{"0x1e0", "mpeg2video"},
          {"0x80", "ac3"},
          {"0x1c1", "mp2"},
          {"0xa2", "s16be"},
          {"0x20", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::DvdMemoryStream output;
        MuxRun run = Mux(c.source, c.streams, output);
        ASSERT_EQ(run.result, ENCRES_SUCCESS);
        test::ScratchFolder out;
        const fs::path vob = out / "VTS_01_1.VOB";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the external programs open it.
        std::ofstream(vob, std::ios::binary)
            .write(reinterpret_cast<const char*>(output.data().data()),
                   std::streamsize(output.data().size()));
        testing::CheckVobNavPacks(output.data(), c.pal);

        // The ids come back as plain text without section names and are searched as text below.
        const std::string ids = testing::CommandOutput(
            "ffprobe -v error -show_entries stream=id -of csv=p=0 '" + vob.string() + "'");
        int status = 0;
        const std::string walk =
            testing::CommandOutput("mpeg2desc < '" + vob.string() + "' 2>&1", &status);
        EXPECT_EQ(status, 0);
        std::size_t packs = 0;
        // Counts the pack headers in the listing. Starting the next search at `at + 1` keeps it
        // from finding the same one again.
        for (std::size_t at = walk.find("pack hdr"); at != std::string::npos;
             at = walk.find("pack hdr", at + 1))
            ++packs;
        // A DVD pack is 2048 bytes, so the file size fixes how many headers must be listed; a
        // place where the reader lost its footing would make the count fall short.
        EXPECT_EQ(packs, output.data().size() / 2048) << "mpeg2desc walks every pack";

        // Each stream with a raw format copied out, LPCM also decoded, in one ffmpeg run.
        std::vector<CopiedStream> copied;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const auto& [id, format] = c.expected[i];
            if (format.empty()) continue;
            copied.push_back({"i:" + id, format, out / ("stream" + std::to_string(i))});
            // An LPCM stream is listed twice, first as a raw copy and then decoded, and so takes
            // two places in the results.
            if (format == "s16be")
                copied.push_back({"i:" + id, format, out / ("pcm" + std::to_string(i)), true});
        }
        const std::vector<Bytes> copies = CopyOut(vob, copied);
        // Walks the copies in step with the loop below, which has to skip and double the same
        // entries as the loop that filled `copied`.
        auto copy = copies.begin();
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const auto& [id, format] = c.expected[i];
            EXPECT_NE(ids.find(id), std::string::npos) << id << " in " << ids;
            if (format.empty()) continue;
            const Bytes& handed = run.recorder->received[int(i)];
            // Taken for LPCM too, although only its decoded form is compared; without this step
            // the iterator would fall behind by one for the streams after it.
            const Bytes& raw = *copy++;
            if (format == "s16be") {
                // LPCM decodes to the samples handed over.
                EXPECT_EQ(*copy++, handed) << id;
            } else {
                EXPECT_EQ(WithoutEndCode(raw), WithoutEndCode(handed)) << id;
            }
        }
    }
}

TEST_F(VobMuxInterop, FilmInAnNtscDomainShowsThreeTwoRepeats) {
    testing::DvdMemoryStream output;
    // The plain program-stream format keeps the film rate the DVD defaults would replace.
    MuxRun run =
        Mux(Clip("film.mpg"),
            {{"mpeg2video", AVMEDIA_TYPE_VIDEO, 0, {"b=4000000", "g=12", "time_base=1001/24000"}},
             {"ac3", AVMEDIA_TYPE_AUDIO}},
            output, "vob");
    ASSERT_EQ(run.result, ENCRES_SUCCESS);
    // Film runs at 24000/1001 frames and NTSC at 60000/1001 fields a second, which makes 2.5
    // fields per frame; the value is printed when the check fails.
    EXPECT_TRUE(run.titleset->pulldown()) << run.titleset->fields_per_frame();
    test::ScratchFolder out;
    const fs::path vob = out / "VTS_01_1.VOB";
    std::ofstream(vob, std::ios::binary)
        .write(reinterpret_cast<const char*>(output.data().data()),
               std::streamsize(output.data().size()));
    // Prints one line per decoded frame, with the number of extra fields the frame is shown for.
    const std::string repeats = testing::CommandOutput(
        "ffprobe -v error -select_streams v -show_entries frame=repeat_pict -of csv=p=0 '" +
        vob.string() + "'");
    std::size_t repeated = 0;
    std::size_t frames = 0;
    std::istringstream lines(repeats);
    for (std::string line; std::getline(lines, line);) {
        // Lines that do not begin with 0 or 1 are not counted as frames.
        if (line.empty() || (line[0] != '0' && line[0] != '1')) continue;
        ++frames;
        repeated += line[0] == '1';
    }
    // Three seconds of film are about 72 frames. The lower bound keeps the ratio below from being
    // judged on a handful of frames, or divided by zero.
    EXPECT_GT(frames, 60u);
    // Every other film frame carries a third field.
    EXPECT_NEAR(double(repeated) / double(frames), 0.5, 0.05);
    // Every sequence header names the NTSC rate (frame_rate_code 4).
    const Bytes& vob_bytes = output.data();
    int headers = 0;
    // Looks for the start code 00 00 01 B3 in the multiplexed bytes. Width and height take the
    // three bytes after it, and the low half of byte 7 is the frame rate code; the loop bound
    // keeps that byte in range.
    for (std::size_t i = 0; i + 8 < vob_bytes.size(); ++i)
        if (vob_bytes[i] == 0 && vob_bytes[i + 1] == 0 && vob_bytes[i + 2] == 1 &&
            vob_bytes[i + 3] == 0xB3) {
            ++headers;
            EXPECT_EQ(vob_bytes[i + 7] & 0x0F, 4) << "at " << i;
        }
    // Without this check the loop would also pass on a VOB in which it found no header at all.
    EXPECT_GT(headers, 0);
    testing::CheckVobNavPacks(output.data(), false);
}

TEST_F(VobMuxInterop, PartsStayWithinTheirLimitAndLibdvdreadReadsTheSet) {
    test::ScratchFolder out;
    TFileCluster parts;
    parts.SetPath(out.text());
    // 4 MiB is exactly 2048 packs of 2048 bytes, so a full part can end on a pack boundary.
    constexpr std::int64_t kPartLimit = 4 << 20;
    for (int part = 1; part <= 9; ++part)
        parts.AddFileAtom(out.file("VTS_01_" + std::to_string(part) + ".VOB"), kPartLimit);
    auto stream = parts.GetRWStream(false);
    MuxRun run =
        Mux(Clip("long.mpg"), {{"", AVMEDIA_TYPE_VIDEO}, {"", AVMEDIA_TYPE_AUDIO}}, *stream);
    ASSERT_EQ(run.result, ENCRES_SUCCESS);
    // The stream is let go before the parts are read back from disk.
    stream.reset();
    Bytes joined;
    int files = 0;
    for (int part = 1; part <= 9; ++part) {
        const fs::path file = out / ("VTS_01_" + std::to_string(part) + ".VOB");
        // Parts are numbered without gaps, so the first missing file ends the set.
        if (!fs::exists(file)) break;
        ++files;
        const Bytes bytes = ReadAll(file);
        EXPECT_EQ(bytes.size() % 2048, 0u) << file;
        EXPECT_LE(std::int64_t(bytes.size()), kPartLimit) << file;
        joined.insert(joined.end(), bytes.begin(), bytes.end());
    }
    // Proves that a split took place: 5 s at the requested 9000 kbit/s are about 5.6 MB, more than
    // one part may hold.
    EXPECT_GE(files, 2);
    testing::CheckVobNavPacks(joined, true);

    dvd_reader_t* dvd = testing::OpenDvdQuietly(out.path());
    ASSERT_NE(dvd, nullptr);
    dvd_file_t* title = DVDOpenFile(dvd, 1, DVD_READ_TITLE_VOBS);
    ASSERT_NE(title, nullptr);
    Bytes read(joined.size());
    // libdvdread counts in blocks of 2048 bytes. Reading the whole length in one call makes it
    // cross from part to part, and the result must equal the files joined by hand.
    const std::size_t blocks = joined.size() / 2048;
    EXPECT_EQ(DVDReadBlocks(title, 0, blocks, read.data()), ssize_t(blocks));
    EXPECT_EQ(read, joined);
    DVDCloseFile(title);
    DVDClose(dvd);
}

// Each packet of the file's first video ("v") and first audio ("a") stream as "size,MD5:hash",
// from one ffprobe run listing every packet (stream index, size, hash) and then the streams.
std::map<std::string, std::vector<std::string>> PacketSizesAndHashes(const fs::path& file) {
    std::istringstream lines(testing::CommandOutput(
        "ffprobe -v error -show_entries packet=stream_index,size,data_hash:stream=index,codec_type "
        "-show_data_hash md5 -of csv '" +
        file.string() + "'"));
    // Packets are listed before the streams, so their types are not known yet; they are gathered
    // by stream index and given a type at the end.
    std::map<int, std::vector<std::string>> byIndex;
    std::map<std::string, int> firstOfType;
    const std::map<std::string, std::string> types = {{"video", "v"}, {"audio", "a"}};
    // A line "packet,0,2048,MD5:..." splits into section, index and the rest "2048,MD5:...", while
    // "stream,0,video" leaves "video" as the rest.
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string section, index, rest;
        std::getline(fields, section, ',');
        std::getline(fields, index, ',');
        std::getline(fields, rest);
        if (section == "packet") byIndex[std::stoi(index)].push_back(rest);
        const auto type = types.find(rest.substr(0, rest.find(',')));
        // emplace does nothing for a type already present, which keeps the first stream of each
        // type. The index is converted only for packets and known streams, since std::stoi throws
        // on text without a number.
        if (section == "stream" && type != types.end())
            firstOfType.emplace(type->second, std::stoi(index));
    }
    std::map<std::string, std::vector<std::string>> packets;
    for (const auto& [type, index] : firstOfType)
        packets[type] = byIndex[index];
    return packets;
}

// The folder's information files, read back by us and by libdvdread: one title set whose
// cells cover the title VOB, which lies where the manager says.
void ExpectInformationFilesPlayTheVob(const fs::path& folder, const fs::path& vob) {
    const auto vob_sectors = std::uint32_t(fs::file_size(vob) / 2048);
    TIfo vts;
    vts.LoadFromFile(folder / "VTS_01_0.IFO");
    ASSERT_TRUE(vts.GoodIFO());
    ASSERT_TRUE(vts.VTS());
    // The title set ends with a backup as long as its IFO. If LastIfoSector() is 7 and the title
    // VOB covers 1000 sectors from sector 8, the VOB ends at 1007 and the backup fills 1008 to
    // 1015, which is 8 + 1000 + 7.
    EXPECT_EQ(vts.LastSector(), vts.StartSectorOfTitleVob() + vob_sectors + vts.LastIfoSector());
    const TCell_Address_Table& cells = vts.VTS_C_ADT_Table();
    ASSERT_GE(cells.NumberOfCells(), 1u);
    EXPECT_EQ(cells.GetStartingSectorWithinVOB(0), 0u);
    // Sectors count from 0, so the last cell ends one below the VOB's sector count.
    EXPECT_EQ(cells.GetEndingSectorWithinVOB(int(cells.NumberOfCells()) - 1), vob_sectors - 1);
    testing::ExpectSameAsLibdvdread(vts, folder, 1);

    TIfo vmg;
    vmg.LoadFromFile(folder / "VIDEO_TS.IFO");
    ASSERT_TRUE(vmg.GoodIFO());
    EXPECT_EQ(vmg.VMGNumberOfTitleSets(), 1);
    // The title set follows VIDEO_TS.IFO, the manager's menu VOB and VIDEO_TS.BUP.
    const auto menu_sectors = std::uint32_t(fs::file_size(folder / "VIDEO_TS.VOB") / 2048);
    // LastIfoSector() is an index, hence the + 1. With a value of 5 and a menu VOB of 10 sectors,
    // the title set starts at 2 * 6 + 10 = 22.
    EXPECT_EQ(vmg.VMG_PTT_SRPT().GetTitleSetStartingSector(0),
              2 * (vmg.LastIfoSector() + 1) + menu_sectors);
    testing::ExpectSameAsLibdvdread(vmg, folder, 0);
}

TEST_F(VobMuxInterop, DvdToolMuxCopiesAProgramStreamIntoAPlayableFolder) {
#ifndef PELVOR_DVDTOOL
    GTEST_SKIP() << "pelvor-dvdtool is built with the benchmarks";
#else
    // Both start decoding with a B-frame stream's picture before the container's start. Every
    // packet of each stream arrives, the final ones too; the muxer ends the video with a
    // sequence end code, which changes its last packet's size and hash but no other byte.
    const struct {
        const char* clip;
        bool pal;
        const char* audio_format;
    } cases[] = {{"pal.mpg", true, "ac3"}, {"ntsc.mpg", false, "mp2"}};
    test::ScratchFolder out;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip);
        const fs::path titles = out / c.clip / "VIDEO_TS"; // as libdvdread finds a disc
        ASSERT_EQ(testing::RunCommand(std::string("'") + PELVOR_DVDTOOL + "' mux '" +
                                      Clip(c.clip).string() + "' '" + titles.string() + "/'"),
                  0);
        const fs::path vob = titles / "VTS_01_1.VOB";
        testing::CheckVobNavPacks(ReadAll(vob), c.pal);
        // An ASSERT that fails in this helper leaves the helper alone; the stream comparisons
        // below still run.
        ExpectInformationFilesPlayTheVob(titles, vob);
        const struct {
            const char* map;
            const char* format;
        } streams[] = {{"v", "mpeg2video"}, {"a", c.audio_format}};
        std::vector<CopiedStream> fromInput, fromVob;
        for (const auto& stream : streams) {
            const std::string map = std::string("0:") + stream.map;
            // The copies from the input and from the VOB get different names, so that one does not
            // overwrite the other.
            fromInput.push_back({map, stream.format, titles / (std::string("in_") + stream.map)});
            fromVob.push_back({map, stream.format, titles / (std::string("out_") + stream.map)});
        }
        const std::vector<Bytes> inputCopies = CopyOut(Clip(c.clip), fromInput);
        const std::vector<Bytes> vobCopies = CopyOut(vob, fromVob);
        auto inputPackets = PacketSizesAndHashes(Clip(c.clip));
        auto vobPackets = PacketSizesAndHashes(vob);
        for (std::size_t i = 0; i < std::size(streams); ++i) {
            SCOPED_TRACE(streams[i].map);
            const Bytes& from_input = inputCopies[i];
            const Bytes& from_vob = vobCopies[i];
            // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not the whole
            // streams.
            EXPECT_TRUE(WithoutEndCode(from_vob) == WithoutEndCode(from_input))
                << from_vob.size() << " of " << from_input.size() << " bytes";
            const auto& input_packets = inputPackets[streams[i].map];
            const auto& vob_packets = vobPackets[streams[i].map];
            // Also makes `end() - 1` below valid; a stream type ffprobe did not list arrives here
            // as an empty vector.
            ASSERT_FALSE(input_packets.empty());
            // The three-iterator std::equal does not check the length of its second range, so the
            // counts have to agree first.
            ASSERT_EQ(vob_packets.size(), input_packets.size());
            EXPECT_TRUE(
                std::equal(input_packets.begin(), input_packets.end() - 1, vob_packets.begin()));
        }
    }
    // A missing input must show in the exit status.
    EXPECT_NE(testing::RunCommand(std::string("'") + PELVOR_DVDTOOL + "' mux '" +
                                  out.file("missing.mpg") + "' '" + out.text() + "'"),
              0);
#endif
}

} // namespace vob_mux_interop_test
} // namespace pelvor
