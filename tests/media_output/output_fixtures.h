// Audio files made by ffmpeg for the output and player tests, with ffmpeg's own rendering of
// each beside it (raw samples, S/PDIF bursts) to compare with. Made once per build tree.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pelvor::test {

struct OutputFixtures {
    std::filesystem::path wav48;          // 48 kHz stereo s16, 1 s of 1 kHz
    std::filesystem::path wav48_s16le;    // ffmpeg -i wav48 -f s16le
    std::filesystem::path mp3_mono;       // 44.1 kHz mono, 1 s of 1 kHz at half scale
    std::filesystem::path mp3_mono_s16le; // ffmpeg -i mp3_mono -ar 48000 -ac 2 -f s16le
    std::filesystem::path chirp;          // 48 kHz stereo s16, 3 s: no stretch repeats
    std::filesystem::path chirp_s16le;
    std::filesystem::path chirp_from_two_s16le; // ffmpeg -ss 2 -i chirp -f s16le
    std::filesystem::path movie;                // video and stereo audio (48 kHz, 2 s)
    std::filesystem::path movie_s16le;          // ffmpeg -i movie -vn -f s16le
    std::filesystem::path ac3;                  // AC-3 frames, 192 kb/s
    std::filesystem::path ac3_spdif;            // ffmpeg -i ac3 -c:a copy -f spdif
    std::filesystem::path ac3_640;              // AC-3 frames, 640 kb/s: frames of 2560 bytes
    std::filesystem::path ac3_640_spdif;
    std::filesystem::path dts; // DTS frames (ffmpeg's encoder)
    std::filesystem::path dts_spdif;
    std::filesystem::path eac3; // E-AC-3 frames
};

const OutputFixtures& OutputFiles();

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file);

} // namespace pelvor::test
