/*
 * Exercises the path, drive, folder and version helpers against real files in a scratch folder and
 * against the process environment. Inputs that work are paired with ones that must be refused, and
 * a refusal is expected as a return value, such as a zero size or an invalid handle. Two tests
 * change process-wide state, the CD drive lister and the XDG variables, and clear it before they
 * end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "foundation/drive_helpers.h"
#include "foundation/long_path_files.h"
#include "foundation/system_folders.h"
#include "foundation/version_info.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace file_helpers_test {

TEST(LongPathFilesTest, TestsAndMeasuresFiles) {
    test::ScratchFolder scratch;
    const std::string file = scratch.Write("f.bin", std::string(1234, 'x')).string();
    const std::string folder = scratch.path().string();
    const std::string missing = (scratch / "missing").string();

    EXPECT_TRUE(FileExistsLong(file));
    EXPECT_FALSE(FileExistsLong(folder));
    EXPECT_FALSE(FileExistsLong(missing));
    EXPECT_TRUE(DirectoryExistsLong(folder));
    EXPECT_FALSE(DirectoryExistsLong(file));
    EXPECT_FALSE(DirectoryExistsLong(missing));

    EXPECT_EQ(GetFileSizeLong(file), 1234u);
    EXPECT_EQ(GetFileSize64(file), 1234u);
    EXPECT_EQ(GetFileSizeLong(missing), 0u);
    // The folder exists but still measures 0, so a zero size does not mean that the path is
    // missing.
    EXPECT_EQ(GetFileSize64(folder), 0u);

    // Starts with junk so that the failing call below proves the output is overwritten, not left
    // as it was.
    std::string short_path = "stale";
    EXPECT_EQ(ShortPathName(file, short_path), file.size());
    EXPECT_EQ(short_path, file);
    EXPECT_EQ(ShortPathName(missing, short_path), 0u);
    EXPECT_EQ(short_path, "");
    EXPECT_EQ(LongPathName(file), file);
}

TEST(LongPathFilesTest, LongPathsNeedNoPrefix) {
    test::ScratchFolder scratch;
    // Ten names of 26 characters and twenty of 27, slashes included, add 800 characters to the
    // scratch path. Each single name stays short, so only the total length is put to the test.
    std::string deep;
    for (int i = 0; i < 30; ++i)
        deep += "folder-with-a-long-name-" + std::to_string(i) + "/";
    const std::string file = scratch.Write(deep + "f.txt", "abc").string();
    ASSERT_GT(file.size(), 260u);
    EXPECT_TRUE(FileExistsLong(file));
    EXPECT_EQ(GetFileSizeLong(file), 3u);
    EXPECT_TRUE(OpenFileLong(file, fmOpenRead | fmShareDenyNone).valid());
}

TEST(LongPathFilesTest, OpensWithTheModeOrRefusesIt) {
    test::ScratchFolder scratch;
    const std::string file = scratch.Write("f", "abc").string();
    const struct {
        std::uint8_t mode;
        bool opens;
        bool readable;
    } cases[] = {
        {fmOpenRead | fmShareDenyNone, true, true},
        {fmOpenWrite | fmShareExclusive, true, false},
        {fmOpenReadWrite | fmShareDenyWrite, true, true},
        {fmOpenRead | fmShareDenyRead, true, true},
        {0x03, false, false}, // no such access
        {0x50, false, false}, // no such sharing
        {0xF0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        FileHandle handle = OpenFileLong(file, c.mode);
        EXPECT_EQ(handle.valid(), c.opens);
        char byte = 0;
        if (c.opens) {
            // The file holds three bytes, so a readable handle yields exactly one. On a write-only
            // descriptor read returns -1, which makes the comparison false and matches readable in
            // the second case.
            EXPECT_EQ(::read(handle.fd(), &byte, 1) == 1, c.readable);
        }
    }
    EXPECT_FALSE(OpenFileLong("", fmOpenRead).valid());
    EXPECT_FALSE(OpenFileLong((scratch / "missing").string(), fmOpenRead).valid());
}

TEST(DriveHelpersTest, LinuxHasNoDriveLettersUntilTheDriveLayerNamesSome) {
    EXPECT_EQ(ListFixedDrives(), "");
    EXPECT_EQ(ListCdDrives(), "");
    SetCdDriveLister([] { return std::string("EG"); });
    EXPECT_EQ(ListCdDrives(), "EG");
    // The lister is global, so it has to be removed here or later tests in the same process would
    // still see E and G.
    SetCdDriveLister(nullptr);
    EXPECT_EQ(ListCdDrives(), "");
}

TEST(DriveHelpersTest, FreeSpaceOfAPathOrNothing) {
    test::ScratchFolder scratch;
    EXPECT_EQ(GetDiskFree((scratch / "missing").string()), 0u);
    // Other processes write to the disk between the two questions.
    const double here = static_cast<double>(GetDiskFree("."));
    EXPECT_GT(here, 0.0);
    // The tolerance is 1073741824, wide enough for ordinary disk activity between the two calls.
    EXPECT_NEAR(static_cast<double>(GetDiskFree("")), here, 1 << 30);
}

TEST(SystemFoldersTest, MapsSpecialFolderNumbers) {
    // The final argument 1 replaces a value the environment may already have, so the expected
    // paths do not depend on the machine running the test.
    setenv("XDG_DATA_HOME", "/home/u/.local/share", 1);
    setenv("XDG_DOCUMENTS_DIR", "/home/u/Docs", 1);
    EXPECT_EQ(GetSpecialFolder(CSIDL_APPDATA), "/home/u/.local/share");
    EXPECT_EQ(GetSpecialFolder(CSIDL_PERSONAL), "/home/u/Docs");
    EXPECT_EQ(GetAppDataFolder(), "/home/u/.local/share");
    EXPECT_EQ(GetCommonAppDataFolder(), "/home/u/.local/share");
    // The fonts folder is derived from the data folder by adding /fonts, so it follows
    // XDG_DATA_HOME too.
    EXPECT_EQ(GetFontsFolder(), "/home/u/.local/share/fonts");
    EXPECT_EQ(GetSpecialFolder(0x7777), "");
    EXPECT_EQ(GetSystemDirOrEnv(), GetSystemDir());
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_DOCUMENTS_DIR");
}

TEST(VersionInfoTest, FilesHaveNoVersionTextSoTheDefaultIsUsed) {
    std::string text = "stale";
    EXPECT_FALSE(GetFileVersionText(GetModuleFileNameStr(), text));
    EXPECT_EQ(text, "");
    GetFileVersionTextDef("", "5.0", text);
    EXPECT_EQ(text, "5.0");
    // Shows that the path asked about above is a real file, so the refusal there comes from the
    // lack of version text and not from a bad path.
    EXPECT_TRUE(std::filesystem::exists(GetModuleFileNameStr()));
}

} // namespace file_helpers_test
} // namespace pelvor
