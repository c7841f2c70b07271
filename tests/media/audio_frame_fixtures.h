// Elementary audio streams made once per build tree for the frame parser tests: ffmpeg's
// MP2, MP3 (libmp3lame), AC-3 5.1, E-AC-3 and DTS 5.1, and lame's free-format MP3.
#pragma once

#include <filesystem>
#include <string>

namespace pelvor::test {

struct AudioFrameFixtures {
    std::filesystem::path mp2, mp3, ac3, eac3, dts, free_mp3;
};

const AudioFrameFixtures& AudioFrames();

// The whole file.
std::string ReadWholeFile(const std::filesystem::path& path);

} // namespace pelvor::test
