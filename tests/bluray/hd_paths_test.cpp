/*
 * Checks how one Blu-ray or AVCHD member path is derived from another, and how files on the host
 * are found and recognised. The derivations run from a table whose rows are tried twice, as image
 * paths with backslashes and as the host paths HostForm makes of them. Separate tests cover a
 * source that is an image or an index file, the header test for clip information, and the lookup
 * that ignores letter case. The last two write real files into a scratch folder and expect a file
 * system that tells letter cases apart.
 */
#include "bluray/database/hd_paths.h"

#include <gtest/gtest.h>

#include <functional>

#include "foundation/host_file_lookup.h"
#include "storage/zel_file_stream.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace hd_paths_test {

using PathFunction = std::function<std::string(std::string_view)>;

// One derivation to try. Helpers of one argument fit derive directly, those that also need a name
// go through WithName; helper is only printed when a check fails.
struct PathRow {
    const char* helper;
    PathFunction derive;
    const char* path;     // an image path; the host form is derived from it
    const char* expected; // likewise
};

// The same row as a host path: "/" between components and no drive.
std::string HostForm(std::string_view imagePath) {
    // The size test comes first so that an empty expected path is not indexed; it stays empty.
    // "D:\d\BDMV" becomes "/d/BDMV".
    std::string host(imagePath.size() > 1 && imagePath[1] == ':' ? imagePath.substr(2) : imagePath);
    for (char& c : host)
        if (c == '\\') c = '/';
    return host;
}

// Binds the second argument so that the helper fits PathRow. The lambda copies the view, not its
// characters, so name must outlive the function; the string literals passed here do.
PathFunction WithName(std::string (*helper)(std::string_view, std::string_view),
                      std::string_view name) {
    return [=](std::string_view path) { return helper(path, name); };
}

TEST(HdPathsTest, DerivesMemberPathsInImageAndHostForm) {
    // The extension of the result follows that of the input: .CPI goes with .MTS, .clpi with
    // .m2ts, and an unknown one such as .bin is kept. Folder names below BDMV come out in capitals
    // whatever the input had, while "bdmv" itself keeps its spelling. A path without a BDMV
    // component has no index file and gives an empty string.
    const PathRow rows[] = {
        {"ClipInfPathToStreamPath", ClipInfPathToStreamPath, "D:\\disc\\BDMV\\clipinf\\00001.CPI",
         "D:\\disc\\BDMV\\STREAM\\00001.MTS"},
        {"ClipInfPathToStreamPath", ClipInfPathToStreamPath, "D:\\d\\BDMV\\CLIPINF\\00001.clpi",
         "D:\\d\\BDMV\\STREAM\\00001.m2ts"},
        {"StreamPathToClipInfPath", StreamPathToClipInfPath, "D:\\d\\BDMV\\STREAM\\00001.mts",
         "D:\\d\\BDMV\\CLIPINF\\00001.CPI"},
        {"StreamPathToClipInfPath", StreamPathToClipInfPath, "D:\\d\\BDMV\\Stream\\00001.m2ts",
         "D:\\d\\BDMV\\CLIPINF\\00001.clpi"},
        {"StreamPathToSsifPath", StreamPathToSsifPath, "D:\\d\\BDMV\\STREAM\\00002.m2ts",
         "D:\\d\\BDMV\\STREAM\\SSIF\\00002.ssif"},
        {"StreamPathToSsifPath", StreamPathToSsifPath, "D:\\d\\BDMV\\STREAM\\00002.MTS",
         "D:\\d\\BDMV\\STREAM\\SSIF\\00002.SSF"},
        {"SsifPathToClipInfPath", SsifPathToClipInfPath, "D:\\d\\BDMV\\STREAM\\SSIF\\00002.ssif",
         "D:\\d\\BDMV\\CLIPINF\\00002.clpi"},
        {"SsifPathToClipInfPath", SsifPathToClipInfPath, "D:\\d\\BDMV\\STREAM\\SSIF\\00002.SSF",
         "D:\\d\\BDMV\\CLIPINF\\00002.CPI"},
        {"SsifPathToClipInfPath", SsifPathToClipInfPath, "D:\\d\\BDMV\\STREAM\\SSIF\\00002.bin",
         "D:\\d\\BDMV\\CLIPINF\\00002.bin"},
        {"PlaylistPathToClipInfPath", WithName(PlaylistPathToClipInfPath, "00007"),
         "D:\\d\\BDMV\\PLAYLIST\\00000.MPL", "D:\\d\\BDMV\\CLIPINF\\00007.CPI"},
        {"PlaylistPathToClipInfPath", WithName(PlaylistPathToClipInfPath, "00007"),
         "D:\\d\\BDMV\\playlist\\00000.mpls", "D:\\d\\BDMV\\CLIPINF\\00007.clpi"},
        {"PlaylistPathFromIndex", WithName(PlaylistPathFromIndex, "00001"), "E:\\BDMV\\index.bdmv",
         "E:\\BDMV\\PLAYLIST\\00001.mpls"},
        {"ClipInfPathFromIndex", WithName(ClipInfPathFromIndex, "00001"),
         "E:\\AVCHD\\BDMV\\INDEX.BDM", "E:\\AVCHD\\BDMV\\CLIPINF\\00001.CPI"},
        {"StreamPathFromIndex", WithName(StreamPathFromIndex, "00001"), "E:\\BDMV\\index.bdmv",
         "E:\\BDMV\\STREAM\\00001.m2ts"},
        {"SsifPathFromIndex", WithName(SsifPathFromIndex, "00003"), "E:\\BDMV\\index.bdmv",
         "E:\\BDMV\\STREAM\\SSIF\\00003.ssif"},
        {"SsifPathFromIndex", WithName(SsifPathFromIndex, "00003"), "E:\\AVCHD\\BDMV\\INDEX.BDM",
         "E:\\AVCHD\\BDMV\\STREAM\\SSIF\\00003.SSF"},
        {"IndexFilePathOf", IndexFilePathOf, "C:\\x\\BDMV\\CLIPINF\\00001.CPI",
         "C:\\x\\BDMV\\INDEX.BDM"},
        {"IndexFilePathOf", IndexFilePathOf, "C:\\x\\BDMV\\CLIPINF\\00001.clpi",
         "C:\\x\\BDMV\\index.bdmv"},
        {"IndexFilePathOf", IndexFilePathOf, "C:\\x\\bdmv\\STREAM\\00001.m2ts",
         "C:\\x\\bdmv\\index.bdmv"},
        {"IndexFilePathOf", IndexFilePathOf, "C:\\x\\BDMV", "C:\\x\\BDMV\\index.bdmv"},
        {"IndexFilePathOf", IndexFilePathOf, "C:\\x\\VIDEO\\00001.CPI", ""},
    };
    for (const PathRow& row : rows) {
        EXPECT_EQ(row.derive(row.path), row.expected) << row.helper << " " << row.path;
        // Both sides are converted, so a helper must answer with the separator it was given.
        EXPECT_EQ(row.derive(HostForm(row.path)), HostForm(row.expected))
            << row.helper << " " << HostForm(row.path);
    }
}

TEST(HdPathsTest, MembersOfAnImageSourceArePathsInsideTheImage) {
    // The source's own path does not show in the result, and backslashes are used even when the
    // image lies on a host path. The extension is taken over as passed.
    for (const char* source : {"X:\\img.iso", "/media/img.ISO"}) {
        EXPECT_EQ(SsifPathInSource(source, "00003", "ssif"), "\\BDMV\\STREAM\\SSIF\\00003.ssif");
        EXPECT_EQ(PlaylistPathInSource(source, "00000", "mpls"), "\\BDMV\\PLAYLIST\\00000.mpls");
        EXPECT_EQ(ClipInfPathInSource(source, "00001", "CPI"), "\\BDMV\\CLIPINF\\00001.CPI");
        EXPECT_EQ(StreamPathInSource(source, "00001", "m2ts"), "\\BDMV\\STREAM\\00001.m2ts");
    }
    // Any other source is the index file.
    EXPECT_EQ(StreamPathInSource("/disc/BDMV/INDEX.BDM", "00001", "m2ts"),
              "/disc/BDMV/STREAM/00001.MTS");
    // With an index file as source the passed extension gives way to the index's own family: "MPL"
    // beside index.bdmv becomes .mpls.
    EXPECT_EQ(PlaylistPathInSource("/disc/BDMV/index.bdmv", "00000", "MPL"),
              "/disc/BDMV/PLAYLIST/00000.mpls");
}

TEST(HdPathsTest, AClipInformationFileIsKnownByItsHeaderInAnyLetterCase) {
    const test::ScratchFolder folder;
    folder.Write("disc/bdmv/clipinf/00001.clpi", "HDMV0200 and the rest of the file");
    // Seven characters, one short of the full header.
    folder.Write("disc/bdmv/clipinf/00002.clpi", "HDMV020");
    // A letter among the version digits must be refused.
    folder.Write("disc/bdmv/clipinf/00003.clpi", "HDMV02a0....");
    folder.Write("disc/bdmv/clipinf/00004.clpi", "MPLS0200....");
    struct Case {
        const char* path;
        bool clipInf;
    };
    // The scratch folder holds lower-case names only, so the true rows with capitals pass only
    // through the lookup that ignores case. 00009 was never written, and the last path is a
    // folder.
    const Case cases[] = {
        {"disc/bdmv/clipinf/00001.clpi", true},  {"DISC/BDMV/CLIPINF/00001.CLPI", true},
        {"disc/BDMV/CLIPINF/00001.clpi", true},  {"disc/bdmv/clipinf/00002.clpi", false},
        {"disc/bdmv/clipinf/00003.clpi", false}, {"disc/bdmv/clipinf/00004.clpi", false},
        {"disc/bdmv/clipinf/00009.clpi", false}, {"disc/bdmv/clipinf", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsClipInfFile(folder.file(c.path)), c.clipInf) << c.path;

    const std::unique_ptr<TZelFileStream> stream =
        TZelFileStream::Create_to_read(folder.file("disc/bdmv/clipinf/00001.clpi"));
    // The check reads from the stream's current position and does not return to it, so a caller
    // that goes on to parse the file must seek back first.
    EXPECT_TRUE(IsClipInfStream(*stream));
    EXPECT_FALSE(IsClipInfStream(*stream)); // the position moved on
}

TEST(HdPathsTest, HostLookupPrefersTheExactSpellingAndFailsForMissingComponents) {
    const test::ScratchFolder folder;
    // Two names that differ only in case, so that the exact spelling has something to win against.
    folder.Write("BDMV/STREAM/00001.m2ts", "a");
    folder.Write("BDMV/STREAM/00001.M2TS", "b");
    folder.Write("BDMV/stream/00002.M2TS", "c");
    EXPECT_EQ(FindHostPathIgnoringCase(folder.file("BDMV/STREAM/00001.M2TS")),
              folder.file("BDMV/STREAM/00001.M2TS"));
    // A wrong case in one folder does not spoil the choice further down: the file name still
    // matches exactly.
    EXPECT_EQ(FindHostPathIgnoringCase(folder.file("bdmv/STREAM/00001.m2ts")),
              folder.file("BDMV/STREAM/00001.m2ts"));
    // Here "stream" is an exact match and wins over "STREAM", which has no 00002.
    EXPECT_EQ(FindHostPathIgnoringCase(folder.file("bdmv/stream/00002.m2ts")),
              folder.file("BDMV/stream/00002.M2TS"));
    // One missing component empties the whole result; no partly resolved path comes back.
    EXPECT_EQ(FindHostPathIgnoringCase(folder.file("BDMV/CLIPINF/00001.clpi")), "");
    EXPECT_EQ(FindHostPathIgnoringCase(""), "");
}

} // namespace hd_paths_test
} // namespace pelvor
