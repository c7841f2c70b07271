/*
 * Checks how the path helpers treat path text, using tables that pair an input with its expected
 * result. Slash and backslash both count as separators on input. The first three tests take names
 * apart, swap extensions and adjust a trailing separator. The last two make paths relative to a
 * base or absolute, and run two functions over the same table, so both must give the same answers.
 */
#include "foundation/path_names.h"

#include <gtest/gtest.h>

namespace pelvor {
namespace path_names_test {

// The split falls at the last separator, so the folder with its delimiter followed by the name
// gives back the input. Without the delimiter the root still keeps its slash, because an empty
// folder would mean that the path had none. The extension starts at the last dot of the name, so a
// name such as .hidden is all extension.
TEST(PathNamesTest, SplitsNames) {
    const struct {
        const char* path;
        const char* name;
        const char* folder;
        const char* folder_with_delimiter;
        const char* ext;
        const char* name_no_ext;
    } cases[] = {
        {"/dir/file.txt", "file.txt", "/dir", "/dir/", ".txt", "file"},
        {"dir\\sub\\file.tar.gz", "file.tar.gz", "dir\\sub", "dir\\sub\\", ".gz", "file.tar"},
        {"file", "file", "", "", "", "file"},
        {"/file", "file", "/", "/", "", "file"},
        {"/a.b/c", "c", "/a.b", "/a.b/", "", "c"},
        {"a.b\\c", "c", "a.b", "a.b\\", "", "c"},
        {"/dir/", "", "/dir", "/dir/", "", ""},
        {"c:file.txt", "c:file.txt", "", "", ".txt", "c:file"}, // no drive letters
        {"/x/.hidden", ".hidden", "/x", "/x/", ".hidden", ""},
        {"", "", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileNamePart(c.path), c.name);
        EXPECT_EQ(FilePathPart(c.path, false), c.folder);
        EXPECT_EQ(FilePathPart(c.path, true), c.folder_with_delimiter);
        EXPECT_EQ(FileExtPart(c.path), c.ext);
        EXPECT_EQ(FileNameNoExt(c.path), c.name_no_ext);
    }
    // The flag drops the leading dot from the result.
    EXPECT_EQ(FileExtPart("x.tar.gz", true), "gz");
}

// The new extension brings its own dot. It replaces just the last extension, as in x.tar.gz to
// x.tar.BUP, and is appended where the name has none.
TEST(PathNamesTest, ChangesAndRemovesExtensions) {
    const struct {
        const char* path;
        const char* changed; // to ".BUP"
        const char* removed;
    } cases[] = {
        {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VIDEO_TS"},
        {"/a/b.c/file", "/a/b.c/file.BUP", "/a/b.c/file"}, // a dot in a folder is no extension
        {"/home/u/.local/share/log", "/home/u/.local/share/log.BUP", "/home/u/.local/share/log"},
        {"x.tar.gz", "x.tar.BUP", "x.tar"},
        {".profile", ".BUP", ""},
        {"noext", "noext.BUP", "noext"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ChangeFileExtension(c.path, ".BUP"), c.changed);
        EXPECT_EQ(RemoveFileExt(c.path), c.removed);
    }
}

// An empty path stays empty, since adding a separator would turn it into the root, and the root
// keeps its only one. A trailing backslash already counts as a separator and is not doubled.
TEST(PathNamesTest, AddsAndRemovesTrailingSeparators) {
    const struct {
        const char* path;
        const char* included;
        const char* excluded;
    } cases[] = {
        {"/a", "/a/", "/a"}, {"/a/", "/a/", "/a"}, {"a\\", "a\\", "a"},
        {"", "", ""},        {"/", "/", "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IncludeBackslash(c.path), c.included);
        EXPECT_EQ(ExcludeBackslash(c.path), c.excluded);
    }
}

// The base must match up to a separator, with or without one at its own end, and the comparison is
// case-sensitive. A path below the base comes back with forward slashes; one that is not below it
// is returned as it was given.
TEST(PathNamesTest, MakesPathsRelativeToABase) {
    const struct {
        const char* base;
        const char* path;
        const char* expected;
    } cases[] = {
        {"/data", "/data/sub/f.txt", "sub/f.txt"},
        {"/data/", "/data/sub/f.txt", "sub/f.txt"},
        {"\\data", "\\data\\sub\\f.txt", "sub/f.txt"},
        {"/data", "/database/f.txt", "/database/f.txt"}, // only below the folder itself
        {"/data", "/Data/f.txt", "/Data/f.txt"},         // another folder on Linux
        {"/data", "/other/x", "/other/x"},
        {"", "rel/x", "rel/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(MakeRelativePath(c.base, c.path), c.expected);
        EXPECT_EQ(PathMakeRelative(c.base, c.path), c.expected);
    }
}

// Parts are resolved from left to right. For /a/b and ../../../c, the first two steps remove b and
// a, the third finds nothing left to remove, and c gives /c. Empty and single-dot parts vanish,
// and so does a trailing separator. An empty path gives an empty result and not the base.
TEST(PathNamesTest, MakesPathsAbsolute) {
    const struct {
        const char* base;
        const char* path;
        const char* expected;
    } cases[] = {
        {"/a", "./x/./y", "/a/x/y"},
        {"/a/b", "../c", "/a/c"},
        {"/a/b", "../../../c", "/c"}, // never above the root
        {"/a/b", "../../../../..", "/"},
        {"/any", "/z", "/z"}, // absolute paths stand alone
        {"/any", "\\z\\y", "/z/y"},
        {"\\\\srv\\share", "x", "//srv/share/x"}, // a network name keeps its "//"
        {"//srv/share", "../../x", "//x"},
        {"/a", "///x", "/x"},
        {"rel", "../../x", "../x"}, // a relative result keeps what it cannot resolve
        {"a/b", "../c", "a/c"},
        {"/a/", "x//y/", "/a/x/y"},
        {"/a", "", ""},
        {"", "x", "x"},
    };
    for (const auto& c : cases) {
        // The trace names both inputs because the same path occurs with different bases.
        SCOPED_TRACE(std::string(c.base) + " + " + c.path);
        EXPECT_EQ(MakeAbsolutePath(c.base, c.path), c.expected);
        EXPECT_EQ(PathMakeAbsolute(c.base, c.path), c.expected);
    }
}

} // namespace path_names_test
} // namespace pelvor
