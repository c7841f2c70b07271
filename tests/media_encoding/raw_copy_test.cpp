// Raw copies keep every packet's bytes and the languages; sources that differ are refused.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/common/peer_tools.h"
#include "tests/common/recording_log.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/input_test_support.h"
#include "tests/media/media_fixtures.h"
#include "tests/media_encoding/encode_runs.h"
#include "tests/media_encoding/encoding_fixtures.h"

namespace pelvor::test {
namespace raw_copy_test {

// The packets' bytes, without their times (a container may shift them).
std::vector<std::string> Hashes(const std::filesystem::path& file, const std::string& type) {
    std::vector<std::string> hashes;
    for (const std::string& line : PacketHashes(file, type)) {
        const std::size_t hash = line.find("MD5:");
        if (hash != std::string::npos) hashes.push_back(line.substr(hash));
    }
    return hashes;
}

TEST(RawCopyTest, Mp3IntoMatroskaKeepsEveryPacket) {
    ScratchFolder folder;
    const auto output = folder / "copy.mka";
    ASSERT_EQ(Encode(EncodeSources().mp3, output, {{"", {}, AVMEDIA_TYPE_AUDIO}}), ENCRES_SUCCESS);
    const auto source = Hashes(EncodeSources().mp3, "a");
    ASSERT_FALSE(source.empty());
    EXPECT_EQ(Hashes(output, "a"), source);
    EXPECT_EQ(ProbeStream(output, "a").at("codec_name"), "mp3");
    EXPECT_EQ(DecodeErrors(output), "");
}

TEST(RawCopyTest, VideoAndAudioIntoMatroskaKeepPacketsAndLanguages) {
    ScratchFolder folder;
    const auto output = folder / "copy.mkv";
    ASSERT_EQ(Encode(EncodeSources().movie, output,
                     {{"", {}, AVMEDIA_TYPE_VIDEO}, {"", {}, AVMEDIA_TYPE_AUDIO}}),
              ENCRES_SUCCESS);
    for (const char* type : {"v", "a"}) {
        SCOPED_TRACE(type);
        const auto source = Hashes(EncodeSources().movie, type);
        ASSERT_FALSE(source.empty());
        EXPECT_EQ(Hashes(output, type), source);
    }
    EXPECT_EQ(ProbeStream(output, "v").at("TAG:language"), "eng");
    EXPECT_EQ(ProbeStream(output, "a").at("TAG:language"), "fre");
    EXPECT_EQ(DecodeErrors(output), "");
}

TEST(RawCopyTest, CopiedVideoAndEncodedAudioAreInterleavedInOneOutput) {
    ScratchFolder folder;
    const auto output = folder / "mixed.mkv";
    ASSERT_EQ(Encode(EncodeSources().movie, output,
                     {{"", {}, AVMEDIA_TYPE_VIDEO}, {"mp2", {"ab=128000"}, AVMEDIA_TYPE_AUDIO}}),
              ENCRES_SUCCESS);
    EXPECT_EQ(Hashes(output, "v"), Hashes(EncodeSources().movie, "v"));
    EXPECT_EQ(ProbeStream(output, "a").at("codec_name"), "mp2");
    EXPECT_EQ(DecodeErrors(output), "");
    // Packets leave in time order: the file never goes back by more than one packet.
    const std::string times = PeerOutput("ffprobe -v error -show_entries packet=dts_time -of "
                                         "csv=p=0 " +
                                         Quote(output));
    std::istringstream lines(times);
    double latest = 0;
    for (std::string line; std::getline(lines, line);) {
        const double dts = std::stod(line);
        EXPECT_GE(dts, latest - 0.1) << line;
        latest = std::max(latest, dts);
    }
    EXPECT_NEAR(ProbeDuration(output), ProbeDuration(EncodeSources().movie), 0.05);
}

TEST(RawCopyTest, SourcesOfDifferentLanguagesAreRefused) {
    ScratchFolder folder;
    const auto output = folder / "copy.mka";
    auto encoder = MakeEncoder(EncodeSources().movie, output, {{"", {}, AVMEDIA_TYPE_AUDIO}});
    const auto german = OpenCluster(EncodeSources().movie_de);
    ASSERT_TRUE(german);
    encoder->Streams(0).add_source(FirstStream(*german, AVMEDIA_TYPE_AUDIO));
    RecordingLog log;
    EXPECT_EQ(encoder->encode(), ENCRES_INITFAILURE);
    EXPECT_EQ(log.Lines(),
              (std::vector<LoggedLine>{
                  {LK_ERROR, "In raw copy mode, all input streams must exactly match output "
                             "streams"}}));
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

} // namespace raw_copy_test
} // namespace pelvor::test
