// A source's own chapters (an MP4's list, Matroska's) reach its copies and conversions as
// ffmpeg's copy and conversion of the same file keep them: each chapter's start, end and
// title, with no word said.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "media/conversion/encoder_profile.h"
#include "tests/common/healthy_run_lines.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/input_test_support.h"
#include "tests/media_conversion/logged_conversion.h"

namespace pelvor::test {
namespace source_chapters_test {

namespace fs = std::filesystem;

// Three chapters over the 3 s of the source; the last ends before the sound does.
constexpr const char* kChapterList =
    ";FFMETADATA1\n"
    "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=Opening\n"
    "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Middle\n"
    "[CHAPTER]\nTIMEBASE=1/1000\nSTART=2000\nEND=2900\ntitle=End\n";

struct Road {
    const char* name;
    const char* video; // our profile's codec
    const char* audio;
    const char* peer; // ffmpeg's options for the same road
    const char* extension;
};

const Road kRoads[] = {
    {"copy", "raw", "raw", "-c copy", "mkv"},
    {"copy", "raw", "raw", "-c copy", "mp4"},
    {"conversion", "ffv1", "flac", "-c:v ffv1 -c:a flac", "mkv"},
};

class SourceChaptersTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new ScratchFolder;
        const fs::path list = *folder_ / "chapters.txt";
        std::ofstream(list) << kChapterList;
        MakeMedia("-f lavfi -i testsrc=size=64x48:rate=10:duration=3 -f lavfi -i sine=d=3 -i " +
                      Quoted(list) + " -map 0 -map 1 -map_chapters 2 -c:v mpeg4 -c:a aac",
                  *folder_ / "chapters.mp4");
        MakeMedia("-i " + Quoted(*folder_ / "chapters.mp4") + " -c copy",
                  *folder_ / "chapters.mkv");
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static inline ScratchFolder* folder_ = nullptr;
};

TEST_F(SourceChaptersTest, CopiesAndConversionsKeepThemAsFfmpegDoes) {
    const std::string entries = "chapter=id,start_time,end_time:chapter_tags=title";
    for (const char* source : {"chapters.mp4", "chapters.mkv"}) {
        const fs::path input = *folder_ / source;
        ASSERT_EQ(ProbeRecords(entries, input).size(), 3u);
        for (const Road& road : kRoads) {
            const std::string name = std::string(source) + "." + road.name + "." + road.extension;
            SCOPED_TRACE(name);
            TZELEncoderContext profile;
            profile.SetDefaultFileExtension(road.extension);
            profile.SetVideoProfile(std::string("codec=") + road.video + "\n");
            profile.SetAudioProfile(std::string("codec=") + road.audio + "\n");
            const fs::path output = *folder_ / name;
            EXPECT_EQ(UnexpectedLines(ConvertLogged({input.string()}, profile, output)), "");
            const fs::path peer =
                MakeMedia("-i " + Quoted(input) + " " + road.peer, *folder_ / ("peer." + name));
            EXPECT_EQ(ProbeRecords(entries, output), ProbeRecords(entries, peer));
        }
    }
}

} // namespace source_chapters_test
} // namespace pelvor::test
