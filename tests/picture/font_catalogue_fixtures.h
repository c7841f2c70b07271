// The fonts the text tests draw with: a folder of DejaVu copies named by a fontconfig
// configuration of its own (FONTCONFIG_FILE), the application-data root moved beside it, set
// up once per process before the catalogue or libass start. Peers: fontTools (through
// /usr/bin/python3) and fontconfig's fc-scan and fc-match.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "picture/text/ass_library.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"

namespace pelvor::test {

inline const std::filesystem::path kDejaVuFolder = "/usr/share/fonts/truetype/dejavu";

struct TextTestFolders {
    std::filesystem::path root;
    std::filesystem::path fonts;
    std::filesystem::path spare; // fonts outside the configured folder

    std::filesystem::path Font(const std::string& name) const { return fonts / name; }
};

// Created on the first call; the folder lives as long as the process and goes with it.
inline const TextTestFolders& TextTestEnvironment() {
    static const ScratchFolder scratch;
    static const TextTestFolders folders = [] {
        TextTestFolders f;
        f.root = scratch.path();
        f.fonts = f.root / "fonts";
        f.spare = f.root / "spare";
        std::filesystem::create_directories(f.fonts / "sans");
        std::filesystem::create_directories(f.spare);
        for (const char* name : {"DejaVuSerif.ttf", "DejaVuMathTeXGyre.ttf"})
            std::filesystem::copy_file(kDejaVuFolder / name, f.fonts / name);
        for (const char* name : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf"})
            std::filesystem::copy_file(kDejaVuFolder / name, f.fonts / "sans" / name);
        std::filesystem::copy_file(kDejaVuFolder / "DejaVuSansMono.ttf",
                                   f.spare / "DejaVuSansMono.ttf");
        // A link back up the tree: the scan must visit each folder once.
        std::filesystem::create_directory_symlink(f.fonts, f.fonts / "sans" / "loop");
        const std::filesystem::path config = f.root / "fonts.conf";
        std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>" << f.fonts.string()
                              << "</dir>\n<cachedir>" << (f.root / "fc-cache").string()
                              << "</cachedir>\n<include ignore_missing=\"yes\">/etc/fonts/conf.d"
                              << "</include>\n</fontconfig>\n";
        setenv("FONTCONFIG_FILE", config.c_str(), 1);
        setenv("XDG_DATA_HOME", (f.root / "data").c_str(), 1);
        return f;
    }();
    return folders;
}

// The process's libass library, started only once the test fonts are set up: a fixture
// that holds it as a member gets it before its SetUp runs.
inline Tass_lib& GlobalAssLibOfTestFonts() {
    TextTestEnvironment();
    return GlobalAssLib();
}

// Runs a peer with the test configuration; fails the test when it fails.
inline std::string RunTextPeer(const std::string& command) {
    TextTestEnvironment();
    const Result result = RunPeer(command);
    EXPECT_EQ(result.Status, 0) << command << "\n" << result.Output;
    return result.Output;
}

} // namespace pelvor::test
