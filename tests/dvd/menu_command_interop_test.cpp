// Menu button commands as a DVD reader sees them: written as the post commands of a title
// chain of an authored folder, then listed by dvdunauthor in its command language.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <regex>
#include <sstream>

#include "dvd_fixtures.h"
#include "foundation/format.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tools/dvdtool/title_post_commands.h"

namespace pelvor {
namespace menu_command_interop_test {

namespace fs = std::filesystem;

// Pairs the bytes of one command with the text dvdunauthor is expected to print for it. The tests
// look entries up by their bytes and compare the texts with blanks removed, so spacing in text is
// free but wording and semicolons are not.
struct PeerCommand {
    TVmCommand bytes;
    const char* text;
};

// Every form a menu button's command takes, with the operands the sample menu gives them.
const PeerCommand kPeerCommands[] = {
    {{0x71, 0x04, 0x00, 0x06, 0x00, 0x01, 0x00, 0x02}, "g6 = 1; jump pgc 2;"},
    {{0x71, 0x04, 0x00, 0x06, 0x00, 0x01, 0x00, 0x03}, "g6 = 1; jump pgc 3;"},
    {{0x71, 0x04, 0x00, 0x06, 0x00, 0x01, 0x00, 0x06}, "g6 = 1; jump pgc 6;"},
    {{0x71, 0x04, 0x00, 0x06, 0x00, 0x01, 0x00, 0x07}, "g6 = 1; jump pgc 7;"},
    {{0x71, 0x04, 0x00, 0x06, 0x00, 0x01, 0x00, 0x0B}, "g6 = 1; jump pgc 11;"},
    {{0x56, 0x04, 0x00, 0x00, 0x04, 0x00, 0x00, 0x01}, "button = 1k; jump pgc 1;"},
    {{0x30, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, "exit;"},
    {{0x30, 0x06, 0x00, 0x00, 0x00, 0x42, 0x00, 0x00}, "jump vmgm menu entry title;"},
    {{0x30, 0x05, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00}, "jump title 1 chapter 1;"},
    {{0x30, 0x05, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00}, "jump title 1 chapter 2;"},
    {{0x30, 0x05, 0x00, 0x03, 0x00, 0x01, 0x00, 0x00}, "jump title 1 chapter 3;"},
    {{0x30, 0x05, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00}, "jump title 1 chapter 4;"},
    {{0x30, 0x05, 0x00, 0x05, 0x00, 0x01, 0x00, 0x00}, "jump title 1 chapter 5;"},
    {{0x30, 0x05, 0x00, 0x06, 0x00, 0x01, 0x00, 0x00}, "jump title 1 chapter 6;"},
    {{0x30, 0x05, 0x01, 0x2C, 0x00, 0x01, 0x00, 0x00}, "jump title 1 chapter 300;"},
    {{0x51, 0x01, 0x00, 0x81, 0x00, 0x00, 0x0C, 0x0D}, "audio = 0x1; button = 3k; jump pgc tail;"},
    {{0x51, 0x04, 0x00, 0x80, 0x00, 0x00, 0x00, 0x04}, "audio = 0x0; jump pgc 4;"},
    {{0x51, 0x04, 0x00, 0x81, 0x00, 0x00, 0x00, 0x04}, "audio = 0x1; jump pgc 4;"},
    {{0x51, 0x01, 0x00, 0x00, 0xC0, 0x00, 0x14, 0x0D},
     "subtitle = 0x40; button = 5k; jump pgc tail;"},
    {{0x51, 0x01, 0x00, 0x00, 0xBE, 0x00, 0x14, 0x0D},
     "subtitle = 0x3e; button = 5k; jump pgc tail;"},
    {{0x51, 0x04, 0x00, 0x00, 0xC1, 0x00, 0x00, 0x16}, "subtitle = 0x41; jump pgc 22;"},
};

// Removes blanks inside the text as well as around it, so "jump pgc 2;" becomes "jumppgc2;". The
// lambda takes unsigned char because std::isspace is undefined for negative char values.
std::string WithoutBlanks(std::string text) {
    std::erase_if(text, [](unsigned char c) { return std::isspace(c); });
    return text;
}

// A copy of an authored one-title folder; its disc folder (holding VIDEO_TS).
class MenuCommandInteropTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(disc_);
        // The tests rewrite and delete files, so they work on a copy. fs::copy creates VIDEO_TS
        // itself but needs the parent made above.
        fs::copy(testing::AuthoredDvd("pal_one").folder, videoTs_);
    }

    // dvdunauthor's post commands of the title chain, without blanks and comments.
    std::string UnauthoredPostCommands() {
        // The shell changes into this folder first, because dvdunauthor writes dvdauthor.xml to
        // its current directory.
        const fs::path work = temp_.path() / "unauthor";
        fs::create_directories(work);
        int status = -1;
        const std::string log = testing::CommandOutput(
            "cd '" + work.string() + "' && dvdunauthor '" + disc_.string() + "' 2>&1", &status);
        // A fatal assertion cannot be used in a function that returns a value, so a failed run is
        // recorded here and execution goes on; a missing file then reads as empty text and ends at
        // the check for the post element.
        EXPECT_EQ(status, 0) << log;
        std::ifstream in(work / "dvdauthor.xml");
        const std::string xml{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::size_t post = xml.find("<post>");
        if (post == std::string::npos) return {};
        // 6 is the length of "<post>". The first such element in the file is the one taken.
        const std::string commands = xml.substr(post + 6, xml.find("</post>") - post - 6);
        return WithoutBlanks(std::regex_replace(commands, std::regex("<!--[^>]*-->"), ""));
    }

    // The order of these members matters: each path is built from the member above it.
    test::ScratchFolder temp_;
    fs::path disc_ = temp_.path() / "disc";
    fs::path videoTs_ = disc_ / "VIDEO_TS";
};

TEST_F(MenuCommandInteropTest, DvdunauthorReadsEveryForm) {
    std::vector<TVmCommand> commands;
    std::string expected;
    for (const PeerCommand& c : kPeerCommands) {
        // The commands go into one chain and their texts into one string in the same order, so a
        // single comparison covers both the wording and the order.
        commands.push_back(c.bytes);
        expected += WithoutBlanks(c.text);
    }
    ASSERT_EQ(WriteTitlePostCommands(videoTs_, commands), "");
    EXPECT_EQ(UnauthoredPostCommands(), expected);
}

TEST_F(MenuCommandInteropTest, WritingRefusesAFolderWithoutTitleSet) {
    // Without this file there is nothing to add commands to. The call must report an error and
    // must not create the file.
    fs::remove(videoTs_ / "VTS_01_0.IFO");
    const TVmCommand exit = {0x30, 0x01, 0, 0, 0, 0, 0, 0};
    EXPECT_NE(WriteTitlePostCommands(videoTs_, std::span(&exit, 1)), "");
    EXPECT_FALSE(fs::exists(videoTs_ / "VTS_01_0.IFO"));
}

// The tool's commands are what dvdunauthor reads back from the folder it wrote.
TEST_F(MenuCommandInteropTest, DvdToolWritesWhatItPrints) {
#ifndef PELVOR_DVDTOOL
    GTEST_SKIP() << "pelvor-dvdtool is built with the benchmarks";
#else
    // The tool both prints the menu's commands and writes them into the copied folder, so its
    // output can be held against what dvdunauthor reads there.
    const test::Result run = test::RunPeer(std::string("'") + PELVOR_DVDTOOL + "' menu commands '" +
                                           videoTs_.string() + "'");
    ASSERT_EQ(run.Status, 0) << run.Output;
    std::istringstream lines(run.Output);
    std::string expected;
    int printed = 0;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("button ")) continue;
        TVmCommand command{};
        const std::size_t at = line.find(" command ");
        ASSERT_NE(at, std::string::npos) << line;
        // 9 is the length of " command ", so the stream starts at the first hex byte.
        std::istringstream bytes(line.substr(at + 9));
        for (std::uint8_t& byte : command) {
            // Reading into an unsigned parses a number; reading straight into a uint8_t would take
            // a single character.
            unsigned value = 0;
            bytes >> std::hex >> value;
            byte = static_cast<std::uint8_t>(value);
        }
        // An all-zero command is left out of both the expected text and the count.
        if (command == TVmCommand{}) continue;
        const auto* form = std::find_if(std::begin(kPeerCommands), std::end(kPeerCommands),
                                        [&](const PeerCommand& c) { return c.bytes == command; });
        // A command the tool prints must have a row in kPeerCommands, so a new form in the sample
        // menu needs a new row there.
        ASSERT_NE(form, std::end(kPeerCommands)) << line;
        expected += WithoutBlanks(form->text);
        ++printed;
    }
    // Guards against a change in the tool's output that would leave the loop with few or no lines
    // to match.
    EXPECT_GT(printed, 10);
    EXPECT_NE(run.Output.find(Format("wrote %d post commands", printed)), std::string::npos)
        << run.Output;
    EXPECT_EQ(UnauthoredPostCommands(), expected);
#endif
}

} // namespace menu_command_interop_test
} // namespace pelvor
