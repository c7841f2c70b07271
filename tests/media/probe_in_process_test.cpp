// The in-process answers against ffprobe itself: for every question form the tests route
// through it, over containers healthy and damaged, the text must be ffprobe's byte for byte
// (the addresses in the libraries' own lines aside, which differ from run to run).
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
    const std::size_t start = std::size_t(double(bytes.size()) * at);
    if (length == 0)
        bytes.resize(start);
    else
        for (std::size_t i = start; i < std::min(bytes.size(), start + length); ++i)
            bytes[i] = char(0x47 + i % 5);
    std::ofstream(to, std::ios::binary) << bytes;
    return to;
}

// Sets the first track matrix of an MP4 to a quarter turn (a = d = 0, b = 1, c = -1 in 16.16),
// which the reader gives as the stream's display matrix.
void TurnQuarter(const fs::path& file) {
    std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(io)), std::istreambuf_iterator<char>());
    const std::size_t matrix = bytes.find("tkhd") + 44;
    ASSERT_LT(matrix + 20, bytes.size());
    const char quarter[20] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, char(0xff), char(0xff), 0, 0};
    io.clear(); // the reading above ended at the end of the file
    io.seekp(std::streamoff(matrix));
    io.write(quarter, sizeof quarter);
}

// The containers besides the media fixtures', made once per build tree.
fs::path ProbedFilesFolder() {
    const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "probe-in-process-v5";
    MakeOnceUnderLock(root, [](const fs::path& f) {
        fs::create_directories(f);
        const std::string av = "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -f lavfi -i "
                               "sine=sample_rate=48000:duration=1 ";
        RunPeerOrThrow("ffmpeg -nostdin -y -v error " + av +
                       "-map 0:v -map 1:a -c:v libvpx -b:v 200k -c:a libopus " +
                       Quote(f / "clip.webm") + " -map 0:v -map 1:a -c:v mpeg4 -c:a pcm_s16le " +
                       Quote(f / "clip.avi") + " -map 0:v -map 1:a -target pal-dvd " +
                       Quote(f / "clip.vob") +
                       " -map 0:v -map 1:a -map 0:v -map 1:a -c:v mpeg2video -c:a mp2 -program "
                       "title=A:st=0:st=1 -program title=B:st=2:st=3 -f mpegts " +
                       Quote(f / "two programmes.ts"));
        std::ofstream(f / "chapters.txt")
            << ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=500\ntitle=One\n"
               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=500\nEND=1000\ntitle=Two, or \"2\"\n";
        RunPeerOrThrow("ffmpeg -nostdin -y -v error " + av + "-i " + Quote(f / "chapters.txt") +
                       " -map 0:v -map 1:a -map_chapters 2 -c:v mpeg4 -c:a flac " +
                       Quote(f / "chapters.mkv") + " -map 0:v -c:v mpeg4 " +
                       Quote(f / "rotated.mp4"));
        TurnQuarter(f / "rotated.mp4");
        const MediaFixtures& m = Fixtures();
        GarbledProbeCopy(m.ts, f / "garbled.ts", 0.4, 3000);
        GarbledProbeCopy(m.mp4, f / "cut.mp4", 0.6, 0);
        GarbledProbeCopy(m.mkv, f / "garbled.mkv", 0.5, 2000);
        GarbledProbeCopy(f / "clip.vob", f / "garbled.vob", 0.3, 5000);
        std::ofstream(f / "complete") << "1\n";
    });
    return root;
}

struct ProbedFile {
    const char* name;
    fs::path (*path)();
};

fs::path MadeProbedFile(const char* name) {
    return ProbedFilesFolder() / name;
}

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

std::string WithoutAddresses(const std::string& text) {
    static const std::regex address("@ 0x[0-9a-f]+");
    return std::regex_replace(text, address, "@ 0x");
}

TEST_P(ProbeInProcessFiles, AnswersAsFfprobeDoes) {
    const fs::path file = GetParam().path();
    for (const std::string form : kForms) {
        const std::string command =
            std::regex_replace(form, std::regex("FILE"), Quote(file).c_str());
        const Result peer = RunPeer(command);
        const std::optional<Result> ours = ProbeInProcess(command);
        ASSERT_TRUE(ours) << command;
        EXPECT_EQ(ours->Status, peer.Status) << command;
        EXPECT_EQ(WithoutAddresses(ours->Output), WithoutAddresses(peer.Output)) << command;
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, ProbeInProcessFiles, testing::ValuesIn(kProbedFiles),
                         [](const testing::TestParamInfo<ProbedFile>& info) {
                             return std::string(info.param.name);
                         });

// Forms it does not answer go to ffprobe itself.
TEST(ProbeInProcess, LeavesOtherFormsToFfprobe) {
    const std::string file = Quote(Fixtures().mp4);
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

} // namespace
} // namespace pelvor::test
