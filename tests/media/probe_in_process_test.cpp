// The in-process answers against ffprobe and ffmpeg themselves: for every question form the
// tests route through them, over containers healthy and damaged, the text must be the peer's
// byte for byte (the addresses in the libraries' own lines aside, which differ from run to run).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"
#include "tests/media/media_fixtures.h"
#include "tests/media/probe_in_process.h"

namespace pelvor::test {
namespace {

namespace fs = std::filesystem;

// The question forms the helpers ask (FILE stands for the quoted path).
const char* const kForms[] = {
    "ffprobe -v error -of compact=p=0  -show_entries "
    "packet=stream_index,pts_time,duration_time,size,pos FILE",
    "ffprobe -v error -show_entries format=format_name,start_time,duration:"
    "packet=stream_index,pts_time,dts_time,flags:packet_side_data=skip_samples:"
    "stream=index,codec_type,codec_name,sample_rate -of compact FILE",
    "ffprobe -v error -show_streams -show_format -of compact FILE",
    "ffprobe -v error -count_frames -show_streams -of compact FILE",
    "ffprobe -v error -select_streams v -count_packets -show_entries "
    "stream=nb_read_packets -of csv=p=0 FILE",
    "ffprobe -v error -of compact=p=0 -v quiet -select_streams a:0 -show_entries "
    "stream=sample_rate FILE",
    "ffprobe -v error -select_streams a -show_packets -of compact FILE",
    "ffprobe -v error -show_entries stream=codec_type:stream_tags=language -of compact FILE",
    "ffprobe -v error -of csv -show_entries packet=pts_time,flags FILE",
    "ffprobe -v error -show_chapters -show_entries stream=codec_type,width,height,"
    "bits_per_raw_sample:stream_side_data=rotation:stream_disposition=attached_pic:chapter=id "
    "-of compact FILE",
    "ffprobe -v error -show_data_hash md5 -show_entries "
    "packet=stream_index,pts_time,data_hash:stream=index,codec_type -of compact FILE",
    "ffprobe -v error -select_streams v:0 -show_streams -show_format -of default FILE",
    "ffprobe -v error -show_streams -select_streams a -of default=nw=1 FILE",
    "ffprobe -v error -of compact=p=0 -show_entries stream_side_data=displaymatrix:"
    "chapter=id,start_time,end_time:chapter_tags=title FILE",
};

// Copies `from` with `length` bytes at `at` (a fraction of its size) overwritten by a
// repeating byte, or cut there where `length` is zero.
fs::path GarbledProbeCopy(const fs::path& from, const fs::path& to, double at, std::size_t length) {
    std::ifstream in(from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fraction is turned into a byte offset and rounded down: 0.4 of a file of 100000 bytes
    // starts at 40000, and a length of 3000 then overwrites bytes 40000 to 42999. The values
    // written run from 0x47 to 0x4B by the byte's position in the file, so the same source gives
    // the same damage on each run. Damage reaching past the end stops at the last byte, which
    // leaves the size as it was.
    const std::size_t start = std::size_t(double(bytes.size()) * at);
    if (length == 0)
        bytes.resize(start);
    else
        for (std::size_t i = start; i < std::min(bytes.size(), start + length); ++i)
            bytes[i] = char(0x47 + i % 5);
    // The unnamed stream is closed at the end of this statement, so the copy is complete on disk
    // before its path is returned.
    std::ofstream(to, std::ios::binary) << bytes;
    return to;
}

// Sets the first track matrix of an MP4 to a quarter turn (a = d = 0, b = 1, c = -1 in 16.16),
// which the reader gives as the stream's display matrix.
void TurnQuarter(const fs::path& file) {
    // Opened for reading and writing without truncation: the file must exist already, and only the
    // matrix bytes in it change.
    std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(io)), std::istreambuf_iterator<char>());
    // In a version 0 track header the matrix starts 44 bytes after the first letter of the box
    // type: 4 bytes of type, 4 of version and flags, 20 of times, track number and duration, 8
    // reserved, then 8 for layer, group and volume.
    const std::size_t matrix = bytes.find("tkhd") + 44;
    ASSERT_LT(matrix + 20, bytes.size());
    // Big-endian 32-bit fields in the order a, b, u, c, d: b is 00 01 00 00, which is 1.0, and c
    // is FF FF 00 00, which is -1.0. Sixteen bytes are listed and the language sets the last four,
    // d, to zero. The rest of the matrix keeps what the muxer wrote.
    const char quarter[20] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, char(0xff), char(0xff), 0, 0};
    io.clear(); // the reading above ended at the end of the file
    io.seekp(std::streamoff(matrix));
    io.write(quarter, sizeof quarter);
}

// The containers besides the media fixtures', made once per build tree.
fs::path ProbedFilesFolder() {
    const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "probe-in-process-v6";
    // Everything is written below the folder handed in as f, not below root. The steps depend on
    // each other: the damaged and turned files are made from files that earlier steps have
    // finished.
    MakeOnceUnderLock(root, [](const fs::path& f) {
        fs::create_directories(f);
        // Input 0 is the picture and input 1 the sound, one second each, hence 0:v and 1:a in the
        // maps below.
        const std::string av = "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -f lavfi -i "
                               "sine=sample_rate=48000:duration=1 ";
        // One ffmpeg run writes four files; the options in front of each output belong to that
        // output alone. The transport stream maps picture and sound twice, giving output streams 0
        // to 3, and each programme takes one pair. It is therefore the file with two video and two
        // sound streams. The space in its name makes the quoting of paths matter too.
        RunPeerOrThrow("ffmpeg -nostdin -y -v error " + av +
                       "-map 0:v -map 1:a -c:v libvpx -b:v 200k -c:a libopus " +
                       Quote(f / "clip.webm") + " -map 0:v -map 1:a -c:v mpeg4 -c:a pcm_s16le " +
                       Quote(f / "clip.avi") + " -map 0:v -map 1:a -target pal-dvd " +
                       Quote(f / "clip.vob") +
                       " -map 0:v -map 1:a -map 0:v -map 1:a -c:v mpeg2video -c:a mp2 -program "
                       "title=A:st=0:st=1 -program title=B:st=2:st=3 -f mpegts " +
                       Quote(f / "two programmes.ts"));
        // The chapters count in milliseconds and split the one-second clip in half. The comma and
        // quotes in the second title must come out of the chapter form exactly as ffprobe prints
        // them. The unnamed stream closes here, before ffmpeg reads the file.
        std::ofstream(f / "chapters.txt")
            << ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=500\ntitle=One\n"
               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=500\nEND=1000\ntitle=Two, or \"2\"\n";
        // The chapter file is the third input, hence -map_chapters 2. The MP4 maps the picture
        // alone, which also makes it the file without sound in the decoding tests.
        RunPeerOrThrow("ffmpeg -nostdin -y -v error " + av + "-i " + Quote(f / "chapters.txt") +
                       " -map 0:v -map 1:a -map_chapters 2 -c:v mpeg4 -c:a flac " +
                       Quote(f / "chapters.mkv") + " -map 0:v -c:v mpeg4 " +
                       Quote(f / "rotated.mp4"));
        TurnQuarter(f / "rotated.mp4");
        // Pictures at uneven times, decoded out of order; fields of an interlaced programme.
        RunPeerOrThrow("ffmpeg -nostdin -y -v error -f lavfi -i testsrc2=size=160x90:rate=30:"
                       "duration=2 -vf 'settb=1/90000,setpts=N/30/TB+(mod(N*7\\,5)-2)*180' "
                       "-fps_mode passthrough -enc_time_base:v 1/90000 -video_track_timescale "
                       "90000 -c:v libx264 -preset veryfast -bf 3 -pix_fmt yuv420p " +
                       Quote(f / "uneven.mp4") + " " + av +
                       "-vf tinterlace=4 -flags +ilme+ildct "
                       "-top 1 -target pal-dvd " +
                       Quote(f / "interlaced.vob"));
        const MediaFixtures& m = Fixtures();
        // Cutting and overwriting are different kinds of damage: the MP4 loses its last 40
        // percent, while the others keep their size and their healthy data on both sides of the
        // garbled stretch.
        GarbledProbeCopy(m.ts, f / "garbled.ts", 0.4, 3000);
        GarbledProbeCopy(m.mp4, f / "cut.mp4", 0.6, 0);
        GarbledProbeCopy(m.mkv, f / "garbled.mkv", 0.5, 2000);
        GarbledProbeCopy(f / "clip.vob", f / "garbled.vob", 0.3, 5000);
        // Written last, so it exists only where none of the steps above threw.
        std::ofstream(f / "complete") << "1\n";
    });
    return root;
}

// The path is a function rather than a value because the tables are filled before any test runs:
// the files are made when a test first asks for them, not when the program starts or merely lists
// its tests.
struct ProbedFile {
    const char* name;
    fs::path (*path)();
};

fs::path MadeProbedFile(const char* name) {
    return ProbedFilesFolder() / name;
}

// The names become parts of test names, so they must be unique within the table and hold only
// letters, digits and underscores.
const ProbedFile kProbedFiles[] = {
    {"mp4_edit_list", [] { return Fixtures().mp4; }},
    {"mkv", [] { return Fixtures().mkv; }},
    {"ts", [] { return Fixtures().ts; }},
    {"ogg", [] { return Fixtures().ogg; }},
    {"mp3", [] { return Fixtures().mp3; }},
    {"wav", [] { return Fixtures().wav; }},
    {"webm", [] { return MadeProbedFile("clip.webm"); }},
    {"avi", [] { return MadeProbedFile("clip.avi"); }},
    {"vob", [] { return MadeProbedFile("clip.vob"); }},
    {"ts_two_programmes", [] { return MadeProbedFile("two programmes.ts"); }},
    {"mkv_chapters", [] { return MadeProbedFile("chapters.mkv"); }},
    {"mp4_rotated", [] { return MadeProbedFile("rotated.mp4"); }},
    {"ts_garbled", [] { return MadeProbedFile("garbled.ts"); }},
    {"mp4_cut", [] { return MadeProbedFile("cut.mp4"); }},
    {"mkv_garbled", [] { return MadeProbedFile("garbled.mkv"); }},
    {"vob_garbled", [] { return MadeProbedFile("garbled.vob"); }},
};

class ProbeInProcessFiles : public testing::TestWithParam<ProbedFile> {};

// A line beginning "[mpegts @ 0x55d0c8]" becomes "[mpegts @ 0x]": the object's name stays in the
// comparison and only its address drops out.
std::string WithoutAddresses(const std::string& text) {
    static const std::regex address("@ 0x[0-9a-f]+");
    return std::regex_replace(text, address, "@ 0x");
}

TEST_P(ProbeInProcessFiles, AnswersAsFfprobeDoes) {
    const fs::path file = GetParam().path();
    for (const std::string form : kForms) {
        const std::string command =
            std::regex_replace(form, std::regex("FILE"), Quote(file).c_str());
        // RunPeer and not RunProbe: the latter would take the in-process answer first, and the
        // comparison would hold that answer against itself.
        const Result peer = RunPeer(command);
        const std::optional<Result> ours = ProbeInProcess(command);
        // Damaged files must be answered as well, with the libraries' complaints in the text. An
        // empty result here means that the form was not recognised, that the answering process
        // could not be started or reached, or that it gave up.
        ASSERT_TRUE(ours) << command;
        EXPECT_EQ(ours->Status, peer.Status) << command;
        EXPECT_EQ(WithoutAddresses(ours->Output), WithoutAddresses(peer.Output)) << command;
    }
}

// One test for each file, going through all the forms: an unanswered form ends the test of that
// file, while the other files are still tried.
INSTANTIATE_TEST_SUITE_P(Containers, ProbeInProcessFiles, testing::ValuesIn(kProbedFiles),
                         [](const testing::TestParamInfo<ProbedFile>& info) {
                             return std::string(info.param.name);
                         });

// Forms it does not answer go to ffprobe itself.
TEST(ProbeInProcess, LeavesOtherFormsToFfprobe) {
    const std::string file = Quote(Fixtures().mp4);
    // Apart from the switch to another input, the commands stay close to forms that are answered
    // and differ in a section, a writer, an option, the log level or a shell redirection. A reader
    // that skipped what it does not know would answer them wrongly instead of leaving them.
    const std::string kOthers[] = {
        "ffprobe -v error -show_entries frame=pkt_pts_time -of compact " + file,
        "ffprobe -v error -show_streams -of json " + file,
        "ffprobe -v error -show_streams -of flat " + file,
        "ffprobe -v error -f lavfi -show_streams -of compact testsrc",
        "ffprobe -v error -show_streams -of compact " + Quote(Fixtures().folder),
        "ffprobe -v error -read_intervals %+#1 -show_packets -of compact " + file,
        "ffprobe -v warning -show_streams -of compact " + file,
        "ffprobe -show_streams -of compact " + file,
        "ffprobe -v error -show_entries program=program_id -of compact " + file,
        "ffprobe -v error -show_streams -of compact " + file + " 2>/dev/null",
    };
    for (const std::string& command : kOthers)
        EXPECT_FALSE(ProbeInProcess(command)) << command;
}

// The ffmpeg question forms the helpers ask of a video stream and of a sound stream.
const char* const kVideoForms[] = {
    "ffmpeg -nostdin -v error -i FILE -map 0:v:0 -fps_mode passthrough -enc_time_base -1 "
    "-f framemd5 -",
    "ffmpeg -nostdin -v quiet -copyts -i FILE -map 0:v:0 -fps_mode passthrough -enc_time_base -1 "
    "-f framemd5 -",
    "ffmpeg -nostdin -v error -i FILE -map 0:v -fps_mode passthrough -enc_time_base:v -1 "
    "-f framemd5 -",
    "ffmpeg -nostdin -v error -i FILE -map 0:v -fps_mode passthrough -f framemd5 -",
};
// The first form hashes decoded frames; the other two print the first channel as raw 32-bit
// floats. The last names neither stream nor encoder, so ffmpeg's own choice of both has to be
// matched.
const char* const kSoundForms[] = {
    "ffmpeg -nostdin -v quiet -i FILE -map 0:a:0 -f framemd5 -",
    "ffmpeg -nostdin -v error -i FILE -map 0:a:0 -af 'pan=mono|c0=c0' -f f32le -c:a pcm_f32le -",
    "ffmpeg -nostdin -v error -i FILE -af 'pan=mono|c0=c0' -f f32le -",
};

// A file decoded by the forms of one kind; `answered`: in this process, not only alike where
// answered (a turned picture, a damaged stream whose decoder speaks at the error level).
struct DecodedFile {
    const char* name;
    fs::path (*path)();
    // False does not demand a refusal: an answer given all the same is still compared. The flag
    // covers all the forms of a table, so one form left to ffmpeg is enough for false.
    bool answered;
};

// The file with two programmes is false because -map 0:v takes both of its video streams, while
// the reader decodes one. The WAV file has no video stream to map.
const DecodedFile kDecodedVideo[] = {
    {"mp4_edit_list", [] { return Fixtures().mp4; }, true},
    {"mkv_b_pictures", [] { return Fixtures().mkv; }, true},
    {"ts", [] { return Fixtures().ts; }, true},
    {"webm", [] { return MadeProbedFile("clip.webm"); }, true},
    {"avi", [] { return MadeProbedFile("clip.avi"); }, true},
    {"vob", [] { return MadeProbedFile("clip.vob"); }, true},
    {"vob_interlaced", [] { return MadeProbedFile("interlaced.vob"); }, true},
    {"mp4_uneven_times", [] { return MadeProbedFile("uneven.mp4"); }, true},
    {"ts_two_programmes", [] { return MadeProbedFile("two programmes.ts"); }, false},
    {"mkv_chapters", [] { return MadeProbedFile("chapters.mkv"); }, true},
    {"mp4_rotated", [] { return MadeProbedFile("rotated.mp4"); }, false},
    {"mp4_cut", [] { return MadeProbedFile("cut.mp4"); }, false},
    {"vob_garbled", [] { return MadeProbedFile("garbled.vob"); }, false},
    {"wav_without_pictures", [] { return Fixtures().wav; }, false},
};

// The file with two programmes is true here, unlike in the video table: the forms either name the
// first sound stream or leave ffmpeg to pick a single one.
const DecodedFile kDecodedSound[] = {
    {"mp4_aac", [] { return Fixtures().mp4; }, true},
    {"mkv", [] { return Fixtures().mkv; }, true},
    {"ts_mp2", [] { return Fixtures().ts; }, true},
    {"wav", [] { return Fixtures().wav; }, true},
    {"wav_24_bits", [] { return Fixtures().wav24; }, true},
    {"flac", [] { return Fixtures().flac; }, true},
    {"ogg_vorbis", [] { return Fixtures().ogg; }, true},
    {"mp3", [] { return Fixtures().mp3; }, true},
    {"ac3_frames", [] { return Fixtures().raw_ac3; }, true},
    {"webm_opus", [] { return MadeProbedFile("clip.webm"); }, true},
    {"avi_pcm", [] { return MadeProbedFile("clip.avi"); }, true},
    {"vob_ac3", [] { return MadeProbedFile("clip.vob"); }, true},
    {"ts_two_programmes", [] { return MadeProbedFile("two programmes.ts"); }, true},
    {"mkv_flac", [] { return MadeProbedFile("chapters.mkv"); }, true},
    {"ts_garbled", [] { return MadeProbedFile("garbled.ts"); }, false},
    {"mkv_garbled", [] { return MadeProbedFile("garbled.mkv"); }, false},
    {"vob_garbled", [] { return MadeProbedFile("garbled.vob"); }, false},
    {"mp4_without_sound", [] { return MadeProbedFile("rotated.mp4"); }, false},
};

// The forms arrive as a bare pointer because the two tables differ in length, so the caller passes
// the count along.
void ExpectDecodedAsFfmpeg(const DecodedFile& decoded, const char* const* forms, int count) {
    const fs::path file = decoded.path();
    for (int i = 0; i < count; ++i) {
        const std::string command =
            std::regex_replace(forms[i], std::regex("FILE"), Quote(file).c_str());
        // Run directly, as in the ffprobe test, so that the expected text comes from ffmpeg
        // itself.
        const Result peer = RunPeer(command);
        const std::optional<Result> ours = DecodeInProcess(command);
        if (decoded.answered) {
            ASSERT_TRUE(ours) << command;
        }
        // No answer is allowed for this file, and then there is nothing to compare: a caller such
        // as RunReadingPeer would run ffmpeg instead.
        if (!ours) continue;
        EXPECT_EQ(ours->Status, peer.Status) << command;
        // Compared inside EXPECT_TRUE so that a failure prints at most 2000 characters of each
        // side: one second of sound at 48000 Hz is 192000 bytes of float samples. Addresses need
        // no removal here, since a decoding during which the libraries logged anything is not
        // answered at all.
        EXPECT_TRUE(ours->Output == peer.Output) << command << "\n"
                                                 << ours->Output.substr(0, 2000) << "\n"
                                                 << peer.Output.substr(0, 2000);
    }
}

// Two classes, because an instantiation applies to every test of its class: with a single one, the
// video forms would also run over the sound table and the other way round.
class DecodeInProcessVideo : public testing::TestWithParam<DecodedFile> {};
class DecodeInProcessSound : public testing::TestWithParam<DecodedFile> {};

TEST_P(DecodeInProcessVideo, AnswersAsFfmpegDoes) {
    ExpectDecodedAsFfmpeg(GetParam(), kVideoForms, int(std::size(kVideoForms)));
}

TEST_P(DecodeInProcessSound, AnswersAsFfmpegDoes) {
    ExpectDecodedAsFfmpeg(GetParam(), kSoundForms, int(std::size(kSoundForms)));
}

// Shared by both instantiations. A name such as vob_garbled may stand in both tables, as the class
// name keeps the tests apart.
std::string DecodedFileName(const testing::TestParamInfo<DecodedFile>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Containers, DecodeInProcessVideo, testing::ValuesIn(kDecodedVideo),
                         DecodedFileName);
INSTANTIATE_TEST_SUITE_P(Containers, DecodeInProcessSound, testing::ValuesIn(kDecodedSound),
                         DecodedFileName);

// Forms it does not answer go to ffmpeg itself.
TEST(DecodeInProcess, LeavesOtherFormsToFfmpeg) {
    const std::string file = Quote(Fixtures().mkv);
    // The tail of the first video form, which is answered, so a refusal of a command built with it
    // comes from the part that was changed. It begins with a space and can follow the quoted path
    // directly.
    const std::string passed = " -map 0:v:0 -fps_mode passthrough -enc_time_base -1 -f framemd5 -";
    // The sound and video options are also crossed: a time base or a missing pan filter on sound,
    // the pan filter on a picture, a sample encoder with frame hashes. Each option is known from
    // an answered form, but the combination is not. The command that writes hashes.txt drops the
    // final "-" of the tail to name a file instead of standard output.
    const std::string kOthers[] = {
        "ffmpeg -nostdin -v error -i " + file + " -map 0:v:0 -c copy -f framemd5 -",
        "ffmpeg -nostdin -v error -i " + file + " -map 0:v:0 -f framemd5 -",
        "ffmpeg -nostdin -v error -i " + file + " -map 0:a:0 -enc_time_base -1 -f framemd5 -",
        "ffmpeg -nostdin -v error -i " + file + " -map 0:a:0 -f f32le -",
        "ffmpeg -nostdin -v error -i " + file + " -map 0:v:0 -af 'pan=mono|c0=c0' -f f32le -",
        "ffmpeg -nostdin -v error -i " + file + " -map 0:a:0 -c:a pcm_f32le -f framemd5 -",
        "ffmpeg -nostdin -v error -ss 1 -i " + file + passed,
        "ffmpeg -nostdin -v error -i " + file + " -pix_fmt gray" + passed,
        "ffmpeg -nostdin -v error -i " + file + " -map 0" + passed,
        "ffmpeg -nostdin -v warning -i " + file + passed,
        "ffmpeg -nostdin -i " + file + passed,
        "ffmpeg -nostdin -v error -i " + file + passed + " 2>/dev/null",
        "ffmpeg -nostdin -y -v error -i " + file + passed.substr(0, passed.size() - 1) +
            Quote(Fixtures().folder / "hashes.txt"),
        "ffmpeg -nostdin -v error -f lavfi -i testsrc" + passed,
        "ffmpeg -nostdin -v error -i " + Quote(Fixtures().folder) + passed,
    };
    // Only the refusal is checked. DecodeInProcess leaves running ffmpeg to its caller, and this
    // loop does not do so.
    for (const std::string& command : kOthers)
        EXPECT_FALSE(DecodeInProcess(command)) << command;
}

} // namespace
} // namespace pelvor::test
