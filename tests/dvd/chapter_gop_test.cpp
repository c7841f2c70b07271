// Chapters asked at a time start there: the encode starts a GOP at each chapter's first frame,
// so its cell begins at the chapter's time instead of at the next GOP (up to half a second
// late). pelvor-dvdtool titles reads the cells' lengths back from the authored disc.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "tests/common/scratch_folder.h"
#include "tests/dvd/ffmpeg_made_media.h"

namespace pelvor::test {
namespace chapter_gop_test {

#ifdef PELVOR_DVDTOOL
// 4 s clips with stereo AC-3, PAL and NTSC.
const fs::path& Clips() {
    static const fs::path root = MakeMediaOnce("chapter_gop_v1", [](const fs::path& f) {
        const auto clip = [&f](const char* size, const char* rate, const char* name) {
            return "ffmpeg -nostdin -y -v error -f lavfi -i testsrc2=size=" + std::string(size) +
                   ":rate=" + rate + ":duration=4 -f lavfi -i sine=sample_rate=48000:duration=4 " +
                   "-ac 2 -c:v mpeg4 -q:v 2 -c:a ac3 " + Quote(f / name);
        };
        return std::vector<std::string>{clip("720x576", "25", "pal.mkv"),
                                        clip("720x480", "30000/1001", "ntsc.mkv")};
    });
    return root;
}

// Where each chapter of title 1 starts, in frames, as `titles` prints the chapters' marks
// (the times of the cells they start at).
std::vector<int> ChapterMarks(const std::string& titles) {
    std::vector<int> marks;
    const std::regex chapter(R"(^chapter 1 \d+ cell \d+ mark (\d+)$)");
    std::istringstream lines(titles);
    std::smatch match;
    for (std::string line; std::getline(lines, line);)
        if (std::regex_search(line, match, chapter)) marks.push_back(std::stoi(match[1]));
    return marks;
}

TEST(ChapterGop, EachChapterStartsAtTheFirstFrameOfItsTime) {
    const struct {
        const char* name;
        const char* options;
        const char* clip;
        std::vector<int> marks;
    } cases[] = {
        // 1.2 s and 2.6 s are frames 30 and 65, neither on the 12-frame GOP grid.
        {"PAL", "--chapters 1.2,2.6", "pal.mkv", {0, 30, 65}},
        // 1.7 s falls inside frame 50 (1.668-1.702 s): the chapter starts with frame 51.
        {"NTSC", "--ntsc --chapters 1.7", "ntsc.mkv", {0, 51}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder out;
        const Result authored =
            RunPeer(std::string(PELVOR_DVDTOOL) + " author --target-mb 3 " + c.options + " " +
                    Quote(out.path()) + " " + Quote(Clips() / c.clip));
        ASSERT_EQ(authored.Status, 0) << authored.Output;
        const Result titles =
            RunPeer(std::string(PELVOR_DVDTOOL) + " titles " + Quote(out / "VIDEO_TS"));
        ASSERT_EQ(titles.Status, 0) << titles.Output;
        EXPECT_EQ(ChapterMarks(titles.Output), c.marks) << titles.Output;
    }
}
#endif

} // namespace chapter_gop_test
} // namespace pelvor::test
