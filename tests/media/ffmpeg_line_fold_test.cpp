#include "media/ffmpeg_line_fold.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/media/ffmpeg_log_pieces.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/version.h>
}

namespace pelvor {
namespace ffmpeg_line_fold_test {

using test::ReceivedPieces;

// An FFmpeg object of a kind: what its lines are told apart by.
struct FakeObject {
    const AVClass* kind;
};
AVClass KindNamed(const char* name) {
    AVClass kind{};
    kind.class_name = name;
    kind.item_name = av_default_item_name;
    kind.version = LIBAVUTIL_VERSION_INT;
    return kind;
}
const AVClass kAac = KindNamed("aac");
const AVClass kMpegTs = KindNamed("mpegts");

// A damaged stream's decoder says one complaint at every frame: the first few are said, the
// rest said once with their count; other patterns, other kinds of object, lines of no object,
// lines that are only their text and lines nobody sees are not folded.
TEST(FFmpegLineFold, EachPatternIsSaidAFewTimesThenCounted) {
    {
        const ReceivedPieces earlier; // counts other tests left
        ReportFoldedFFmpegLines();
    }
    FakeObject aac{&kAac};
    FakeObject other_aac{&kAac};
    FakeObject mpegts{&kMpegTs};
    const char* const bands = "Number of bands (%d) exceeds limit (%d).\n";
    const struct {
        const char* name;
        void* context;
        int level;
        const char* format;
        int lines;
        int said;
    } cases[] = {
        {"one pattern of one object", &aac, AV_LOG_ERROR, bands, 6, 4},
        {"the same pattern of another object of its kind", &other_aac, AV_LOG_ERROR, bands, 3, 0},
        {"another pattern", &aac, AV_LOG_ERROR, "Reserved bit set.\n", 4, 4},
        {"another kind of object", &mpegts, AV_LOG_ERROR, bands, 5, 4},
        {"no object", nullptr, AV_LOG_ERROR, bands, 9, 9},
        {"only its text", &aac, AV_LOG_ERROR, "%.*s\n", 9, 9},
        {"nobody sees it", &aac, AV_LOG_DEBUG, "Hidden %d\n", 9, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int said = 0;
        for (int i = 0; i < c.lines; ++i)
            said += TakeFFmpegLine(c.context, c.level, c.format) ? 1 : 0;
        EXPECT_EQ(said, c.said);
    }
    const ReceivedPieces received;
    ReportFoldedFFmpegLines();
    EXPECT_EQ(
        ReceivedPieces::Pieces(),
        (std::vector<std::string>{
            "[aac] 5 more lines like \"Number of bands (%d) exceeds limit (%d).\" not shown\n",
            "[mpegts] 1 more lines like \"Number of bands (%d) exceeds limit (%d).\" not "
            "shown\n"}));
    // Counted afresh: a second report has nothing to say, and the pattern is said again.
    ReportFoldedFFmpegLines();
    EXPECT_EQ(ReceivedPieces::Pieces().size(), 2u);
    EXPECT_TRUE(TakeFFmpegLine(&aac, AV_LOG_ERROR, bands));
}

} // namespace ffmpeg_line_fold_test
} // namespace pelvor
