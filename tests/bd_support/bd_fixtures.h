// Blu-ray transport streams written by ffmpeg for the tests, and the clip information a
// test-side builder derives for them from ffprobe's listing, saved beside each.
//
// Made once under the build tree and shared by every test process: the first process that
// needs them writes them under a file lock, the others wait and reuse them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bluray/database/clip_information_file.h"

namespace pelvor::testing {

struct BdFixture {
    std::string name;
    std::filesystem::path stream;           // a .m2ts file in whole 6,144-byte units
    std::filesystem::path clip_information; // ClipFromProbe of the stream, saved
};

// What ffprobe lists of a stream file.
struct ProbedStream {
    int index = 0;
    std::uint16_t pid = 0;
    std::string codec;
    int width = 0;
    int height = 0;
    std::string frameRate;
    int channels = 0;
};
struct ProbedPacket {
    int streamIndex = 0;
    std::int64_t pts = 0;
    std::int64_t position = -1; // byte offset, -1 when not listed
    bool key = false;
};
struct ProbedFile {
    std::vector<ProbedStream> streams;
    std::vector<ProbedPacket> packets;
    std::int64_t size = 0;
};

// Every fixture stream; the first call writes them. Raises when ffmpeg is missing or fails.
const std::vector<BdFixture>& BdFixtures();
// The fixtures' names, known without writing them.
std::vector<std::string> BdFixtureNames();
ProbedFile Probe(const std::filesystem::path& stream);
// The clip information of a probed stream: its streams, one STC sequence from the first to
// the last time stamp, and an entry point per video key frame.
THdClipInformationFile ClipFromProbe(const ProbedFile& probed);

} // namespace pelvor::testing
