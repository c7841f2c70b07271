/*
 * Checks helpers that cut, join and convert path text. The text itself decides the delimiter: host
 * paths split at a slash and may hold a backslash inside a name, while image paths and iso<...>
 * sources split at a backslash. One table drives the splitting checks; joining and converting use
 * single expectations.
 */
#include "storage/path_text.h"

#include <gtest/gtest.h>

namespace pelvor {
namespace path_text_test {

// The folder keeps its closing delimiter and the extension its dot, so folder plus name gives the
// text back.
struct SplitCase {
    const char* text;
    const char* folder;
    const char* name;
    const char* ext;
};

TEST(PathTextTest, SplitsEachKindAtItsOwnDelimiter) {
    const SplitCase cases[] = {
        {"/home/u/video.vob", "/home/u/", "video.vob", ".vob"},
        {"/home/u/back\\slash.ts", "/home/u/", "back\\slash.ts", ".ts"},
        {"\\VIDEO_TS\\VTS_01_1.VOB", "\\VIDEO_TS\\", "VTS_01_1.VOB", ".VOB"},
        {"iso</data/a.iso>\\VIDEO_TS\\X.VOB", "iso</data/a.iso>\\VIDEO_TS\\", "X.VOB", ".VOB"},
        {"name.tar.gz", "", "name.tar.gz", ".gz"},
        {"/dir.d/noext", "/dir.d/", "noext", ""},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.text), c.folder) << c.text;
        EXPECT_EQ(ExtractFileName(c.text), c.name) << c.text;
        EXPECT_EQ(ExtractFileExt(c.text), c.ext) << c.text;
    }
}

TEST(PathTextTest, JoinsAndChangesExtensions) {
    // The new ending needs no leading dot: 00.iso in place of .iso turns image.iso into
    // image00.iso.
    EXPECT_EQ(ChangeFileExt("/a.b/image.iso", "00.iso"), "/a.b/image00.iso");
    EXPECT_EQ(ChangeFileExt("/a.b/image", ".iso"), "/a.b/image.iso");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp"), "/tmp/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("iso</x.iso>"), "iso</x.iso>\\");
    EXPECT_EQ(IncludeTrailingPathDelimiter(""), "");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("\\VIDEO_TS\\"), "\\VIDEO_TS");
    EXPECT_EQ(JoinPath("/tmp", "a"), "/tmp/a");
    // Folders match without regard to case, and a path outside the folder comes back whole.
    EXPECT_EQ(RelativeToFolder("/Data/Movies", "/data/movies/x/a.vob"), "x/a.vob");
    EXPECT_EQ(RelativeToFolder("/data/movies", "/other/a.vob"), "/other/a.vob");
}

TEST(PathTextTest, ConvertsBetweenImageAndHostPaths) {
    EXPECT_EQ(ImagePathToHost("\\VIDEO_TS\\VTS_01_1.VOB"), "VIDEO_TS/VTS_01_1.VOB");
    // The .. and . parts and the leading backslash leave no trace, so the result is a relative
    // path.
    EXPECT_EQ(ImagePathToHost("\\..\\..\\etc\\.\\passwd"), "etc/passwd");
    EXPECT_EQ(HostPathToImage("VIDEO_TS/VTS_01_1.VOB"), "VIDEO_TS\\VTS_01_1.VOB");
}

} // namespace path_text_test
} // namespace pelvor
