// CUE sheets of data images read against a data file in the sheet's folder: the tracks and
// slices they give, and every way a sheet is refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "storage/cue_sheet.h"
#include "tests/common/recording_log.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace cue_sheet_test {

using test::ScratchFolder;
namespace fs = std::filesystem;

// Bytes in a raw sector, so that data file sizes can be written as sector counts: 10 * kRaw is ten
// sectors.
constexpr std::uint64_t kRaw = 2352;

// One sheet and its outcome. When Error is set the call must throw and the fields after it are not
// looked at, which is why the error rows end there.
struct SheetCase {
    const char* Name;
    std::string Text;
    std::uint64_t DataBytes; // of "d.bin" in the sheet's folder
    // Expected: an error text ("{dir}" for the sheet's folder), else the answer and tracks.
    std::string Error;
    // False with no Error means that the sheet is refused quietly: ReadCueSheet answers false
    // instead of throwing.
    bool Read = true;
    std::int32_t SectorSize = 2048;
    bool Mode2 = false;
    // The first sector of each track in order, then the end of the data file in whole sectors, so
    // n tracks give n + 1 numbers.
    std::vector<std::uint32_t> Slices = {};
};

// Ends with a line break so that rows can append further lines. It has to stand above the table,
// whose rows are built from it in order of definition.
const std::string kOneTrack = "FILE \"d.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n";

// Times are minutes:seconds:frames with 75 frames, each one sector, to the second. INDEX 01 at
// 00:06:00 is 6 * 75 = 450, and the INDEX 00 before it opens no slice; 100:00:74 is 100 * 60 * 75
// + 74 = 450074. A start must lie below the end of the file: 00:00:10 is sector 10, which a file
// of ten sectors does not have. It must also lie above the start before it, so a second track at 0
// is refused.
const SheetCase kSheetCases[] = {
    {"one MODE1/2352 track", kOneTrack, 10 * kRaw, "", true, 2352, false, {0, 10}},
    {"MODE1/2048",
     "FILE \"d.bin\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n",
     10 * 2048,
     "",
     true,
     2048,
     false,
     {0, 10}},
    {"MODE2/2352",
     "FILE d.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n",
     10 * kRaw,
     "",
     true,
     2352,
     true,
     {0, 10}},
    {"two tracks of one mode, the second with a pregap",
     kOneTrack + "TRACK 02 MODE1/2352\nINDEX 00 00:04:00\nINDEX 01 00:06:00\n",
     1000 * kRaw,
     "",
     true,
     2352,
     false,
     {0, 450, 1000}},
    {"times of more than two digits of minutes",
     kOneTrack + "TRACK 02 MODE1/2352\nINDEX 01 100:00:74\n",
     500000 * kRaw,
     "",
     true,
     2352,
     false,
     {0, 450074, 500000}},
    {"FLAGS before INDEX 00 and INDEX 01",
     "FILE \"d.bin\" BINARY\nTRACK 01 MODE1/2352\nFLAGS DCP\nINDEX 00 00:00:00\n"
     "INDEX 01 00:02:00\n",
     10 * kRaw + 150 * kRaw,
     "",
     true,
     2352,
     false,
     {150, 160}},
    {"byte-order mark, CR LF, lower-case keywords, comments",
     "\xEF\xBB\xBFREM made by hand\r\nfile \"d.bin\" binary\r\n  track 01 mode1/2352\r\n"
     "    index 01 00:00:00\r\n",
     10 * kRaw,
     "",
     true,
     2352,
     false,
     {0, 10}},
    {"a data file ending with part of a sector",
     kOneTrack,
     10 * kRaw + 100,
     "",
     true,
     2352,
     false,
     {0, 10}},
    {"a name reaching out of the folder is looked up in it",
     "FILE \"..\\other\\d.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
     10 * kRaw,
     "",
     true,
     2352,
     false,
     {0, 10}},
    {"an absolute name is looked up in the folder",
     "FILE \"/elsewhere/d.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
     10 * kRaw,
     "",
     true,
     2352,
     false,
     {0, 10}},

    {"empty sheet", "", 0, "", false},
    {"no FILE line", "TRACK 01 MODE1/2352\nINDEX 01 00:00:00\n", 10 * kRaw, "", false},
    {"no track", "FILE \"d.bin\" BINARY\nREM nothing\n", 10 * kRaw, "", false, 2048},

    {"WAVE", "FILE \"d.bin\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", 10 * kRaw,
     "CUE error: support only BINARY file type"},
    {"WAVE with BINARY in the name", "FILE \"binary.wav\" WAVE\n", 10 * kRaw,
     "CUE error: support only BINARY file type"},
    {"missing data file", "FILE \"none.bin\" BINARY\nTRACK 01 MODE1/2352\n", 10 * kRaw,
     "CUE error: File \"{dir}/none.bin\" doesn't exist"},
    {"a name naming the folder", "FILE \"..\" BINARY\nTRACK 01 MODE1/2352\n", 10 * kRaw,
     "CUE error: File \"{dir}/..\" doesn't exist"},
    {"second FILE line", kOneTrack + "FILE \"d.bin\" BINARY\n", 10 * kRaw,
     "CUE error: Only one binary file allowed"},
    {"audio track", "FILE \"d.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", 10 * kRaw,
     "CUE error: only MODE1/2352, MODE1/2048 or MODE2/2352 data tracks allowed"},
    {"mixed sector sizes", kOneTrack + "TRACK 02 MODE1/2048\nINDEX 01 00:01:00\n", 100 * kRaw,
     "CUE error: Can't mix sector size between tracks"},
    {"mixed modes", kOneTrack + "TRACK 02 MODE2/2352\nINDEX 01 00:01:00\n", 100 * kRaw,
     "CUE error: Can't mix between MODE1 and MODE2 tracks"},
    {"no INDEX 01 within two lines",
     "FILE \"d.bin\" BINARY\nTRACK 01 MODE1/2352\nTITLE \"x\"\nPERFORMER \"y\"\n"
     "INDEX 01 00:00:00\n",
     10 * kRaw, "CUE error: Can't find INDEX 01 in current track"},
    {"a track at the end of the sheet", "FILE \"d.bin\" BINARY\nTRACK 01 MODE1/2352\n", 10 * kRaw,
     "CUE error: Can't find INDEX 01 in current track"},
    {"seconds out of range", "FILE \"d.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:60:00\n",
     10 * kRaw, "CUE error: Can't read the time of \"INDEX 01 00:60:00\""},
    {"frames out of range", "FILE \"d.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:75\n",
     10 * kRaw, "CUE error: Can't read the time of \"INDEX 01 00:00:75\""},
    {"a time that is no number", "FILE \"d.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 0a:00\n",
     10 * kRaw, "CUE error: Can't read the time of \"INDEX 01 0a:00\""},
    {"a track beyond the data file",
     "FILE \"d.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:10\n", 10 * kRaw,
     "CUE error: Track 1 starts beyond the end of \"{dir}/d.bin\""},
    {"tracks out of order", kOneTrack + "TRACK 02 MODE1/2352\nINDEX 01 00:00:00\n", 10 * kRaw,
     "CUE error: Track 2 does not start after the track before it"},
};

// Puts the real folder into an expected error, as its path is known only once the case runs. Only
// the first {dir} is replaced, and a text without one comes back unchanged.
std::string WithFolder(std::string text, const std::string& folder) {
    if (const std::size_t at = text.find("{dir}"); at != std::string::npos)
        text.replace(at, 5, folder);
    return text;
}

TEST(CueSheetTest, SheetsGiveTheirTracksOrTheirError) {
    for (const SheetCase& c : kSheetCases) {
        SCOPED_TRACE(c.Name);
        ScratchFolder folder;
        folder.Write("d.bin", "");
        // The file must exist before it can be resized. Resizing sets the length without building
        // the content in memory, which matters for the row of 500,000 raw sectors, over a billion
        // bytes.
        fs::resize_file(folder / "d.bin", c.DataBytes);
        // This folder holds no d.bin, so the row that names ..\other\d.bin passes only if the
        // directories in the name are dropped.
        fs::create_directories(folder / "other");
        // Written beside d.bin, because data file names are looked up in the sheet's own folder.
        const std::string sheetPath = folder.Write("d.cue", c.Text).string();
        TCueSheet sheet;
        if (!c.Error.empty()) {
            // Caught by hand rather than with EXPECT_THROW, as the message is compared too. An
            // exception of another type leaves the loop and fails the test.
            try {
                ReadCueSheet(sheetPath, sheet);
                // Reached only when the call returned without throwing, whatever it answered.
                ADD_FAILURE() << "no error";
            } catch (const ECueSheetError& e) {
                EXPECT_EQ(e.what(), WithFolder(c.Error, folder.path().string()));
            }
            continue;
        }
        // A wrong answer ends the whole test here, including the cases still to come.
        ASSERT_EQ(ReadCueSheet(sheetPath, sheet), c.Read);
        // Checked before the rows that answer false are skipped: for them the sector size must
        // still be 2048.
        EXPECT_EQ(sheet.SectorSize, c.SectorSize);
        if (!c.Read) continue;
        EXPECT_EQ(sheet.DataFile, folder.file("d.bin"));
        EXPECT_EQ(sheet.Mode2, c.Mode2);
        // Cooked must be true for sectors that are user data alone, 2048 bytes, and false for raw
        // ones.
        EXPECT_EQ(sheet.Cooked, c.SectorSize == 2048);
        EXPECT_EQ(sheet.Slices, c.Slices);
    }
}

TEST(CueSheetTest, AMissingSheetAnswersFalseAndATooLargeOneIsNotRead) {
    ScratchFolder folder;
    TCueSheet sheet;
    // A missing sheet is no error, unlike a missing data file named by a sheet, which throws.
    EXPECT_FALSE(ReadCueSheet(folder.file("none.cue"), sheet));
    // 2 << 20 is 2,097,152 blanks. They hold no line that could be wrong, so the error expected
    // below comes from the size.
    folder.Write("huge.cue", std::string(2 << 20, ' '));
    EXPECT_THROW(ReadCueSheet(folder.file("huge.cue"), sheet), ECueSheetError);
}

TEST(CueSheetTest, TheBytesLeftOutOfAPartialSectorAreLogged) {
    // Made before the read so that the warning is recorded.
    test::RecordingLog log;
    ScratchFolder folder;
    // 2 * 2352 + 100 = 4804 bytes: two whole sectors, and 100 bytes that belong to none.
    folder.Write("d.bin", std::string(2 * kRaw + 100, '\0'));
    TCueSheet sheet;
    ASSERT_TRUE(ReadCueSheet(folder.Write("d.cue", kOneTrack).string(), sheet));
    const auto lines = log.Lines();
    // Exactly one line may be logged, and the checks below need it to exist before they index it.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].kind, LK_WARNING);
    EXPECT_EQ(lines[0].text, "CUE sheet: the last 100 bytes of \"" + folder.file("d.bin") +
                                 "\" are not a whole sector and are left out");
}

// A raw sector opens with 12 sync bytes and a 4-byte header, so user data starts at 16. MODE2 adds
// a sub-header of 8 bytes, which gives 24, and a sector of 2048 bytes has nothing in front.
TEST(CueSheetTest, UserDataLiesAfterHeaderAndSubHeader) {
    const struct {
        std::int32_t SectorSize;
        bool Mode2;
        std::int32_t Offset;
    } cases[] = {{2048, false, 0}, {2352, false, 16}, {2352, true, 24}};
    for (const auto& c : cases) {
        // The offset follows from these two fields alone, so no sheet has to be read first.
        TCueSheet sheet;
        sheet.SectorSize = c.SectorSize;
        sheet.Mode2 = c.Mode2;
        EXPECT_EQ(sheet.UserDataOffset(), c.Offset) << c.SectorSize << " " << c.Mode2;
    }
}

// The ending counts in any mix of cases, but only on the last part of the path: a folder called
// d.cue does not make x a sheet.
TEST(CueSheetTest, OnlyCueNamesAreSheets) {
    EXPECT_TRUE(IsCueSheetName("/d/x.cue"));
    EXPECT_TRUE(IsCueSheetName("/d/x.CuE"));
    EXPECT_FALSE(IsCueSheetName("/d/x.iso"));
    EXPECT_FALSE(IsCueSheetName("/d.cue/x"));
}

} // namespace cue_sheet_test
} // namespace pelvor
