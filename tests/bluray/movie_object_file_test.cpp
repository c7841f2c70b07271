/*
 * Builds a small movie object file in memory, serializes it and reads it back, checking addresses,
 * lengths, command texts and result codes. SampleFile supplies the model, and Texts reduces a
 * model to its command descriptions so that two models can be compared. The tests read or patch
 * big-endian words at fixed offsets: the extension address at 8, the block's length at 40, its
 * object count at 48 and the first object at 50. Changing the objects or commands in SampleFile
 * therefore shifts numbers that the round-trip and damage tests spell out.
 */
#include "bluray/database/movie_object_file.h"

#include <gtest/gtest.h>

#include "foundation/byte_order.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace movie_object_file_test {

using ByteList = std::vector<std::uint8_t>;

// Two movie objects whose commands use every operand class.
TMovieObjectBDMV SampleFile() {
    TMovieObjectBDMV file;
    TMovieObject& menu = file.MovieObjects.emplace_back();
    menu.TerminalInfo = {1, 0, 1};
    THDNavigationCommandCollection& commands = menu.NavigationCommand;
    commands.AddCommandByCode(0x201, GPROperand(1), ImmediateOperand(0x12345678));
    commands.AddCommandByCode(0x211, std::make_unique<TOperandSetAudioPgStream>(1, 2, 1, 0, 3),
                              std::make_unique<TOperandSetAngleIgtStream>(1, 4, 0, 0));
    commands.AddCommandByCode(0x213, SetButtonOperand(1, 0x7FF), SetPageOperand(1, 2));
    commands.AddCommandByCode(0x102, std::make_unique<TOperandNavigationRegisterNumber>(1, 4),
                              ImmediateOperand(2));
    commands.AddCommandByCode(0x020, ImmediateOperand(1));
    // Finish the first object before this point: menu and commands refer into MovieObjects, and
    // growing it may move its elements.
    TMovieObject& title = file.MovieObjects.emplace_back();
    title.TerminalInfo = {0, 1, 0};
    title.NavigationCommand.AddCommandByCode(0x011, ImmediateOperand(0));
    title.NavigationCommand.AddCommandByCode(0x000);
    return file;
}

std::vector<std::string> Texts(const TMovieObjectBDMV& file) {
    std::vector<std::string> texts;
    for (const TMovieObject& object : file.MovieObjects)
        for (const TNavigationCommand& command : object.NavigationCommand.Items)
            texts.push_back(command.Output());
    return texts;
}

TEST(MovieObjectFileTest, MovieObjectsRoundTrip) {
    TMovieObjectBDMV file = SampleFile();
    file.ExtensionBlob = THDByteCollection(ByteList{1, 2, 3});
    const ByteList bytes = file.ToBytes();
    // The length leaves out its own 4 bytes. It covers 6 bytes up to the first object, then 4
    // bytes per object and 12 per command: 6 + 64 + 28 = 98, so the extension address is 44 + 98 =
    // 142.
    EXPECT_EQ(LoadBE32(&bytes[40]), 6u + (4 + 12 * 5) + (4 + 12 * 2));
    EXPECT_EQ(LoadBE32(&bytes[8]), 44u + LoadBE32(&bytes[40]));

    TMovieObjectBDMV read;
    ASSERT_EQ(read.LoadFromBytes(bytes), 0);
    EXPECT_EQ(Texts(read), Texts(file));
    EXPECT_EQ(read.MovieObjects[0].TerminalInfo.ResumeIntentionFlag, 1);
    EXPECT_EQ(read.MovieObjects[0].TerminalInfo.TitleSearchMask, 1);
    EXPECT_EQ(read.MovieObjects[1].TerminalInfo.MenuCallMask, 1);
    EXPECT_EQ(read.ExtensionBlob, file.ExtensionBlob);
    EXPECT_EQ(read.ToBytes(), bytes);

    TMovieObjectBDMV copy;
    read.AssignTo(copy);
    EXPECT_EQ(copy.ToBytes(), bytes);
}

TEST(MovieObjectFileTest, AnEmptyExtensionIsWrittenWithoutAddress) {
    ByteList bytes = SampleFile().ToBytes();
    const std::size_t end = bytes.size();
    // The address points at the old end of the file, exactly where the next line appends the zero
    // length.
    StoreBE32(&bytes[8], static_cast<std::uint32_t>(end));
    bytes.insert(bytes.end(), {0, 0, 0, 0}); // an extension of length 0
    TMovieObjectBDMV read;
    ASSERT_EQ(read.LoadFromBytes(bytes), 0);
    const ByteList written = read.ToBytes();
    // Address 0 stands for no extension, so the empty one read above leaves no trace in the new
    // file.
    EXPECT_EQ(LoadBE32(&written[8]), 0u);
    TMovieObjectBDMV again;
    EXPECT_EQ(again.LoadFromBytes(written), 0);
}

TEST(MovieObjectFileTest, DamagedFilesGiveTheirResult) {
    const ByteList good = SampleFile().ToBytes();
    const std::uint32_t blockEnd = 44 + LoadBE32(&good[40]);
    struct Case {
        const char* what;
        std::size_t offset; // a big-endian 32-bit value patched there, unless keep is shorter
        std::uint32_t value;
        std::size_t keep;
        std::uint16_t result;
    };
    // Each row breaks one thing. 0xA0000009 repeats the first object's flag bits and raises its
    // command count from 5 to 9, which needs 108 bytes where 88 are left. The cut file gets its
    // own first word back, so that the shortened size alone matters.
    const Case cases[] = {
        {"extension where the block ends", 8, blockEnd, good.size(), 0},
        {"extension one byte inside the block", 8, blockEnd - 1, good.size(), kHdResultOverrun},
        {"not a movie object file", 0, 0x4D4F424B, good.size(), kMovieObjectNotFile},
        {"block longer than the file", 40, 0x00FFFFFF, good.size(), kHdResultOverrun},
        {"too many movie objects", 46, 0x00000003, good.size(), kHdResultOverrun},
        {"too many commands", 50, 0xA0000009, good.size(), kHdResultOverrun},
        {"file cut inside a command", 0, 0x4D4F424A, good.size() - 5, kHdResultOverrun},
        {"extension past the end", 8, static_cast<std::uint32_t>(good.size() - 2), good.size(),
         kHdResultOverrun},
    };
    for (const Case& c : cases) {
        ByteList bytes = good;
        StoreBE32(&bytes[c.offset], c.value);
        bytes.resize(c.keep);
        // The accepted address needs something to point at: a length of 1 followed by one byte.
        if (c.result == 0 && c.offset == 8) bytes.insert(bytes.end(), {0, 0, 0, 1, 9});
        TMovieObjectBDMV file;
        EXPECT_EQ(file.LoadFromBytes(bytes), c.result) << c.what;
    }
    TMovieObjectBDMV missing;
    EXPECT_EQ(missing.Load("/nonexistent/BDMV/MovieObject.bdmv"), kMovieObjectNotFile);
}

TEST(MovieObjectFileTest, SavesAndLoadsByNameInAnyLetterCase) {
    const test::ScratchFolder folder;
    ASSERT_EQ(SampleFile().Save(folder.file("BDMV/MOVIEOBJ.BDM")), 0);
    TMovieObjectBDMV read;
    // The path differs from the saved one in letter case, in both the folder and the file name.
    ASSERT_EQ(read.Load(folder.file("bdmv/movieobj.bdm")), 0);
    EXPECT_EQ(Texts(read), Texts(SampleFile()));
}

} // namespace movie_object_file_test
} // namespace pelvor
