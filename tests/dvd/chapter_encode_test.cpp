// Chapter collections written by real encodes, read back by ffprobe.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dvd/mux/chapter_collection.h"
#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tests/media_encoding/encode_runs.h"

namespace pelvor::test {
namespace chapter_encode_test {

// Three minutes of 8 kHz mono tone: long enough for chapters a minute apart, small to copy.
const fs::path& ThreeMinuteClip() {
    // Built on the first call and kept for the rest of the process, so both tests get the same
    // path and a second call does no work.
    static const fs::path clip = [] {
        const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "chapter_clip_v1";
        MakeOnceUnderLock(root, [](const fs::path& folder) {
            fs::create_directories(folder);
            const Result made = RunPeer(
                "ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=8000:duration=180 "
                "-c:a pcm_s16le " +
                Quote(folder / "clip.wav"));
            // Throwing here skips the touch below, so a failed ffmpeg run never leaves the
            // "complete" marker beside a missing or partial clip.
            if (made.Status != 0) throw std::runtime_error("ffmpeg: " + made.Output);
            RunPeer("touch " + Quote(folder / "complete"));
        });
        return root / "clip.wav";
    }();
    return clip;
}

// "id,start,end,title" of each chapter, as ffprobe lists them.
std::string ProbedChapters(const fs::path& file) {
    // The exit status is dropped: a failed probe shows up only as text that differs from the
    // chapters the caller expects.
    return RunPeer(
               "ffprobe -v error -show_entries chapter=id,start_time,end_time:chapter_tags=title "
               "-of csv=p=0 " +
               Quote(file))
        .Output;
}

TEST(ChapterEncodeTest, AMatroskaEncodeWritesTheCollection) {
    ScratchFolder folder;
    const fs::path output = folder / "chapters.mkv";
    auto chapters = std::make_shared<TChapter_collection>();
    chapters->Setchapter_name_format("Part <c> of <cc>");
    // Only starts are given. Each chapter ends where the next begins, and the last, from 125.5 s,
    // ends with the clip at 180 s.
    for (double start : {0.0, 60.0, 125.5})
        chapters->Add_New_Chapter(start);
    auto encoder = MakeEncoder(ThreeMinuteClip(), output, {{"pcm_s16le", {}}});
    // Stops the test here, since the next lines dereference the encoder.
    ASSERT_NE(encoder, nullptr);
    encoder->set_chapters(chapters);
    ASSERT_EQ(encoder->encode(), ENCRES_SUCCESS);
    EXPECT_EQ(ProbedChapters(output), "257,0.000000,60.000000,Part 1 of 3\n"
                                      "258,60.000000,125.500000,Part 2 of 3\n"
                                      "259,125.500000,180.000000,Part 3 of 3\n");
}

#ifdef PELVOR_MEDIATOOL
TEST(ChapterEncodeTest, TheConvertCommandTakesChapterOptions) {
    // status is the exit code expected of the tool. chapters is compared only when that is 0, and
    // null options stand for a list built in the loop.
    struct Case {
        const char* name;
        const char* options;
        int status;
        const char* chapters;
    };
    // In the 50 s case the starts are 0, 50, 100 and 150, as 200 lies past the 180 s clip. In the
    // mixed case 30,0 is sorted to 0,30 and the period adds only 100. The bad number "1O" ends in
    // a letter O.
    const Case cases[] = {
        {"listed starts", "--chapters 0,60,125.5", 0,
         "257,0.000000,60.000000,Chapter #1\n"
         "258,60.000000,125.500000,Chapter #2\n"
         "259,125.500000,180.000000,Chapter #3\n"},
        {"a chapter every 50 s", "--chapters-every 50", 0,
         "257,0.000000,50.000000,Chapter #1\n"
         "258,50.000000,100.000000,Chapter #2\n"
         "259,100.000000,150.000000,Chapter #3\n"
         "260,150.000000,180.000000,Chapter #4\n"},
        {"starts in any order, then every 100 s past them", "--chapters 30,0 --chapters-every 100",
         0,
         "257,0.000000,30.000000,Chapter #1\n"
         "258,30.000000,100.000000,Chapter #2\n"
         "259,100.000000,180.000000,Chapter #3\n"},
        {"a start that is no number", "--chapters 0,1O", 2, ""},
        {"a negative start", "--chapters 0,-5", 2, ""},
        {"a zero period", "--chapters-every 0", 2, ""},
        {"more than 99 starts", nullptr, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps an earlier case's converted.mkv from upsetting the
        // check that a refused run wrote nothing.
        ScratchFolder folder;
        const fs::path output = folder / "converted.mkv";
        std::string options = c.options ? c.options : "";
        if (!c.options) {
            // Starts 0 to 99 make 100 chapters, one over the limit. The list is well formed, so
            // the expected status is 1 and not the 2 of malformed options.
            options = "--chapters 0";
            for (int i = 1; i < 100; ++i)
                options += "," + std::to_string(i);
        }
        const Result run =
            RunPeer(std::string(PELVOR_MEDIATOOL) + " convert " + options + " codec=pcm_s16le " +
                    Quote(ThreeMinuteClip()) + " " + Quote(output));
        EXPECT_EQ(run.Status, c.status) << run.Output;
        if (c.status != 0) {
            // A refused run must leave no output behind, so there is nothing to probe.
            EXPECT_FALSE(fs::exists(output));
            continue;
        }
        EXPECT_EQ(ProbedChapters(output), c.chapters);
    }
}
#endif

} // namespace chapter_encode_test
} // namespace pelvor::test
