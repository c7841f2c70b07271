/*
 * Makes a small set of Blu-ray transport streams with ffmpeg and derives a clip information file
 * for each from what ffprobe reports. The first call of BdFixtures in a process goes through a
 * lock shared between processes; WriteAll then encodes, pads, probes and saves recipe by recipe,
 * and puts its marker file down last. Probe turns the text listing into plain records, and
 * ClipFromProbe works from those records alone, so the clip information describes the padded file
 * on disk. The recipe table ties it together: its order is the fixture index that other code uses,
 * and its codecs and frame rates must be known to AttributeOf.
 */
#include "tests/bd_support/bd_fixtures.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"

namespace pelvor::testing {

namespace {

namespace fs = std::filesystem;

// A change of the streams takes a new folder, so build trees holding older ones remake them.
constexpr const char* kFixtureFolder = "bd-fixtures-v5";
// A 188-byte transport packet behind its 4-byte header. Clip information counts file positions in
// this unit.
constexpr std::size_t kSourcePacket = 192;
// 32 source packets of 192 bytes.
constexpr std::size_t kAlignedUnit = 6144;

// The strings go into the ffmpeg command line as they stand, without quoting, so they must not
// hold text that needs it.
struct StreamRecipe {
    const char* name;
    const char* video;   // lavfi source
    const char* seconds; // of the sound, as long as the pictures
    const char* audioCodec;
    const char* extra; // further output options
    int repeats = 1;   // copies of the encoded stream played in a row
};

// The peer tests pick fixtures by their place here, so a new recipe belongs at the end. The third
// one starts at 47,800 s, which is 4,302,000,000 ticks of 90 kHz and thus past 2^32 =
// 4,294,967,296. The last one maps the sound twice and overrides the codec of the second copy,
// giving one E-AC-3 and one DTS stream.
const StreamRecipe kRecipes[] = {
    {"h264_1080p24_ac3", "testsrc2=size=1920x1080:rate=24000/1001:duration=3", "3", "ac3", "-g 24"},
    {"h264_720p50_lpcm", "testsrc2=size=1280x720:rate=50:duration=2", "2", "pcm_bluray", "-g 50"},
    {"h264_past_2_32", "testsrc2=size=1280x720:rate=50:duration=2", "2", "ac3",
     "-g 25 -output_ts_offset 47800"},
    // Long enough for players that list only titles of three minutes or more: six copies of
    // 768 pictures at 23.976 Hz, which last as long as 1,001 AC-3 frames, so that neither
    // stream's times jump where a copy starts; a plain picture at a low rate keeps it small.
    {"h264_720p24_192s", "color=c=gray:size=1280x720:rate=24000/1001:duration=32.032", "32.032",
     "ac3", "-g 256 -b:v 200k -b:a 64k", 6},
    {"h264_720p25_eac3_dts", "testsrc2=size=1280x720:rate=25:duration=2", "2", "eac3",
     "-map 0 -map 1 -map 1 -c:a:1 dca -strict -2 -streamid 2:0x1101 -g 25"},
};

void Require(bool condition, const std::string& what) {
    if (!condition) throw std::runtime_error(what);
}

// Without -nostdin ffmpeg would read the input of the test process, and without -y it could stop
// to ask before overwriting a file.
void Ffmpeg(const std::string& arguments) {
    test::RunPeerOrThrow("ffmpeg -nostdin -loglevel error -y " + arguments);
}

// Appends null packets (each with its 4-byte arrival time header) up to a whole unit.
void PadToAlignedUnits(const fs::path& file) {
    // Sync byte 0x47, then PID 0x1FFF, which marks a null packet, then payload only. Just these
    // four bytes are taken from the array; the payload is written as 0xFF below.
    const std::uint8_t nullPacket[kSourcePacket - 4] = {0x47, 0x1F, 0xFF, 0x10};
    std::ofstream out(file, std::ios::binary | std::ios::app);
    // The size is read once and then counted on, because the appended bytes may still sit in the
    // stream's buffer. The file must already be a whole number of 192-byte packets, or the
    // remainder never reaches 0. A file of 53 packets (10,176 bytes) gets 11 more and ends at
    // 12,288; an aligned one gets none.
    for (std::uintmax_t size = fs::file_size(file); size % kAlignedUnit != 0;
         size += kSourcePacket) {
        const char header[4] = {0, 0, 0, 0};
        out.write(header, 4);
        out.write(reinterpret_cast<const char*>(nullPacket), 4);
        out.write(std::string(kSourcePacket - 8, '\xFF').data(), kSourcePacket - 8);
    }
}

// The encoders run on one thread: their thread count changes the bytes, and the damage
// tables must hit the same data on every machine.
void WriteAll(const fs::path& root) {
    // Clears whatever an interrupted run left, so that old and new streams never mix.
    fs::remove_all(root);
    fs::create_directories(root);
    for (const StreamRecipe& recipe : kRecipes) {
        const fs::path file = root / (std::string(recipe.name) + ".m2ts");
        // 192-byte packets with the PIDs Blu-ray uses for the first video and audio stream. The
        // PMT PID must stay equal to ProgramMapPID in ClipFromProbe.
        const std::string m2ts = "-mpegts_m2ts_mode 1 -streamid 0:0x1011 -streamid 1:0x1100 "
                                 "-mpegts_pmt_start_pid 0x100 ";
        // The sound of a copied stream keeps its last frame, which ends with the pictures.
        const std::string encode = std::string("-f lavfi -i ") + recipe.video +
                                   " -f lavfi -i sine=duration=" + recipe.seconds +
                                   ":sample_rate=48000 " +
                                   (recipe.repeats == 1 ? "-shortest " : "") +
                                   "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -b:v 1M -c:a " +
                                   recipe.audioCodec + " " + recipe.extra + " -threads 1 ";
        if (recipe.repeats == 1) {
            Ffmpeg(encode + m2ts + test::Quote(file));
        } else {
            // An MP4 keeps the encoded times exact for the copies.
            const fs::path once = fs::path(file).replace_extension(".mp4");
            Ffmpeg(encode + test::Quote(once));
            // -stream_loop counts the extra rounds, so six copies need 5. The transport stream
            // options belong to this second step, since the first one writes an MP4.
            Ffmpeg("-stream_loop " + std::to_string(recipe.repeats - 1) + " -i " +
                   test::Quote(once) + " -map 0 -c copy " + m2ts + test::Quote(file));
            fs::remove(once);
        }
        // Padding comes before probing, as the source packet count is taken from the file size and
        // must include the null packets. They are appended, so no listed position moves.
        PadToAlignedUnits(file);
        const fs::path clip = fs::path(file).replace_extension(".clpi");
        Require(ClipFromProbe(Probe(file)).save(clip.string()) == 0,
                "cannot write " + clip.string());
    }
    // Written after the loop: a run that throws on the way leaves the folder without this file.
    std::ofstream(root / "complete") << kFixtureFolder;
}

// Splits a line such as "index=0|codec_name=h264" into index -> 0 and codec_name -> h264. The cut
// is at the first equals sign, an item without one is dropped, and a repeated key keeps its last
// value.
std::map<std::string, std::string> Fields(const std::string& line) {
    std::map<std::string, std::string> fields;
    std::stringstream items(line);
    for (std::string item; std::getline(items, item, '|');) {
        const std::size_t equals = item.find('=');
        if (equals != std::string::npos) fields[item.substr(0, equals)] = item.substr(equals + 1);
    }
    return fields;
}

// One map per non-empty output line. In the compact format p=0 drops the section name, which would
// otherwise stand before the first key, and nk=0 keeps the keys that Fields splits on.
std::vector<std::map<std::string, std::string>> Listing(const fs::path& file,
                                                        const std::string& entries) {
    const test::Result listing = test::RunPeer("ffprobe -v error -show_entries " + entries +
                                               " -of compact=p=0:nk=0 " + test::Quote(file));
    Require(listing.Status == 0, "ffprobe failed: " + listing.Output);
    std::vector<std::map<std::string, std::string>> rows;
    std::stringstream lines(listing.Output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) rows.push_back(Fields(line));
    return rows;
}

std::int64_t Number(const std::map<std::string, std::string>& fields, const std::string& key,
                    std::int64_t missing = 0) {
    const auto found = fields.find(key);
    if (found == fields.end() || found->second == "N/A" || found->second.empty()) return missing;
    // Base 0 takes both notations ffprobe prints: "0x1011" gives 4113 and "1920" gives 1920. Text
    // that is no number throws.
    return std::stoll(found->second, nullptr, 0);
}

// Answers the attribute and sets the coding type beside it, so that the two always belong
// together. A codec or frame rate outside the tables throws std::out_of_range, so a recipe with a
// new one needs an entry here first.
std::unique_ptr<TStreamAttributeType> AttributeOf(const ProbedStream& stream,
                                                  std::uint8_t& codingType) {
    if (stream.codec == "h264") {
        codingType = 0x1B;
        auto video = std::make_unique<TStreamAttributeVideo>();
        // Every height but 1080 becomes 5, which holds for the 720-line recipes; another picture
        // size needs its own case.
        video->VideoFormat = stream.height == 1080 ? 6 : 5;
        static const std::map<std::string, std::uint8_t> kFrameRates = {
            {"24000/1001", 1}, {"25/1", 3}, {"50/1", 6}};
        video->FrameRate = kFrameRates.at(stream.frameRate);
        video->AspectRatio = 3;
        return video;
    }
    static const std::map<std::string, std::uint8_t> kAudioCodings = {
        {"ac3", 0x81}, {"dts", 0x82}, {"eac3", 0x84}, {"pcm_bluray", 0x80}};
    codingType = kAudioCodings.at(stream.codec);
    auto audio = std::make_unique<TStreamAttributeAudio>();
    audio->AudioPresentationType = stream.channels == 1 ? 1 : 3;
    // Fixed, because WriteAll makes all sound at 48,000 Hz.
    audio->SamplingFrequency = 1;
    audio->AudioLanguageCode = "und";
    return audio;
}

} // namespace

const std::vector<BdFixture>& BdFixtures() {
    // A static local is set up once even when several threads call. If making the fixtures throws,
    // it stays unset and the next call tries again.
    static const std::vector<BdFixture> fixtures = [] {
        const fs::path root = fs::path(PELVOR_BINARY_DIR) / kFixtureFolder;
        test::MakeOnceUnderLock(root, WriteAll);
        std::vector<BdFixture> list;
        for (const StreamRecipe& recipe : kRecipes)
            list.push_back({recipe.name, root / (std::string(recipe.name) + ".m2ts"),
                            root / (std::string(recipe.name) + ".clpi")});
        return list;
    }();
    return fixtures;
}

std::vector<std::string> BdFixtureNames() {
    std::vector<std::string> names;
    for (const StreamRecipe& recipe : kRecipes)
        names.push_back(recipe.name);
    return names;
}

// Runs ffprobe twice, for the streams and for the packets, and keeps both in listing order.
ProbedFile Probe(const fs::path& stream) {
    ProbedFile probed;
    probed.size = static_cast<std::int64_t>(fs::file_size(stream));
    for (const auto& row :
         Listing(stream, "stream=index,id,codec_name,width,height,r_frame_rate,channels")) {
        const int index = static_cast<int>(Number(row, "index"));
        if (std::any_of(probed.streams.begin(), probed.streams.end(),
                        [&](const ProbedStream& s) { return s.index == index; }))
            continue; // the program section lists each stream again
        // Keys that a stream lacks become 0, such as the width of a sound stream or the channels
        // of a video. A row without codec_name throws.
        probed.streams.push_back({index, static_cast<std::uint16_t>(Number(row, "id")),
                                  row.at("codec_name"), static_cast<int>(Number(row, "width")),
                                  static_cast<int>(Number(row, "height")),
                                  row.count("r_frame_rate") ? row.at("r_frame_rate") : "",
                                  static_cast<int>(Number(row, "channels"))});
    }
    for (const auto& row : Listing(stream, "packet=stream_index,pts,pos,flags"))
        probed.packets.push_back({static_cast<int>(Number(row, "stream_index")), Number(row, "pts"),
                                  Number(row, "pos", -1),
                                  row.count("flags") && row.at("flags").front() == 'K'});
    return probed;
}

// Needs at least one stream, with the video first, and at least one packet. WriteAll's streams
// meet this because the video is the first input of each encode.
THdClipInformationFile ClipFromProbe(const ProbedFile& probed) {
    THdClipInformationFile clip;
    clip.blkClipInfo.ClipstreamType = 1;
    clip.blkClipInfo.ApplicationType = 1;
    clip.blkClipInfo.TSRecordingRate = 6000000;
    clip.blkClipInfo.NumberOfSourcePackets =
        static_cast<std::uint32_t>(probed.size / static_cast<std::int64_t>(kSourcePacket));
    clip.blkClipInfo.TSTypeInfoBlock.Formatidentifier = "HDMV";

    const ProbedStream& video = probed.streams.front();
    std::int64_t first = INT64_MAX;
    std::int64_t last = INT64_MIN;
    // The range covers sound and pictures alike. It ends where the latest packet starts, not where
    // that packet stops playing.
    for (const ProbedPacket& packet : probed.packets) {
        first = std::min(first, packet.pts);
        last = std::max(last, packet.pts);
    }
    clip.blkSequenceInfo.One = 1;
    // Sequence times count at 45 kHz, half the rate of the packets' time stamps, so 4,302,000,000
    // becomes 2,151,000,000 and fits into 32 bits again.
    clip.blkSequenceInfo.Items.push_back({video.pid, 0, static_cast<std::uint32_t>(first / 2),
                                          static_cast<std::uint32_t>(last / 2)});

    clip.blkProgramInfo.One = 1;
    clip.blkProgramInfo.ProgramMapPID = 0x100;
    for (const ProbedStream& stream : probed.streams) {
        TblkStreamCodingInfo& info = clip.blkProgramInfo.Streams.emplace_back();
        info.StreamPID = stream.pid;
        info.blkStreamCodingType = AttributeOf(stream, info.StreamCodingType);
    }

    clip.blkCPI.CPIType = 1;
    TStreamPIDEntry& map = clip.blkCPI.Entries.emplace_back();
    map.StreamPID = video.pid;
    map.EPStreamType = 1;
    // Key frames without a listed position are left out, as they could not be sought. The time
    // stays at 90 kHz with its low nine bits cleared, so an entry never lies after its picture:
    // 126,000 becomes 125,952. The position becomes a packet number: byte 9,600 is packet 50.
    for (const ProbedPacket& packet : probed.packets)
        if (packet.streamIndex == video.index && packet.key && packet.position >= 0)
            map.EntryPointsCollection.addInit(
                packet.pts & ~std::int64_t{511},
                static_cast<std::uint32_t>(packet.position /
                                           static_cast<std::int64_t>(kSourcePacket)),
                0, 1);
    return clip;
}

} // namespace pelvor::testing
