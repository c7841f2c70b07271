// Small media files made by ffmpeg for the media tests, and the helper that runs the peer
// tools over them. Made once per build tree: the first test process that needs them makes
// them under a file lock, the others wait and reuse them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pelvor::test {

struct MediaFixtures {
    std::filesystem::path folder;
    std::filesystem::path mkv;   // H.264 with B-frames, AAC, SRT
    std::filesystem::path mp4;   // H.264, AAC
    std::filesystem::path ts;    // H.264, MP2 in MPEG-TS
    std::filesystem::path wav;   // 16-bit stereo tone
    std::filesystem::path wav24; // 24-bit stereo tone
    std::filesystem::path flac;
    std::filesystem::path ogg; // Vorbis
    std::filesystem::path mp3;
    std::filesystem::path raw_mp3;                // MP3 frames alone: no tags, no Xing frame
    std::filesystem::path raw_ac3;                // AC-3 frames alone
    std::vector<std::filesystem::path> mkv_parts; // the mkv cut in two by split
};

// Made on first use; a failing peer fails the calling test through an exception.
const MediaFixtures& Fixtures();

// Runs a peer's shell command (tests/common/peer_tools.h); what it printed. Raises when it
// fails.
std::string PeerOutput(const std::string& command);

} // namespace pelvor::test
