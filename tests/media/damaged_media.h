// Damaged copies of a media file, as interrupted downloads and scratched discs leave them, and
// what pelvor-mediatool decode and ffprobe get from each: the damage tables of the demuxer
// tests compare the pictures and sound frames of both by media type.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"

namespace pelvor::test {

// A file ffmpeg makes from `arguments` (inputs and codecs), once per build tree, in the
// folder `version` (named anew when the recipe changes).
inline std::filesystem::path MadeOnceByFfmpeg(const std::string& version,
                                              const std::string& file_name,
                                              const std::string& arguments) {
    const std::filesystem::path root = std::filesystem::path(PELVOR_BINARY_DIR) / "tests" / version;
    MakeOnceUnderLock(root, [&](const std::filesystem::path& folder) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        RunPeerOrThrow("ffmpeg -nostdin -y -v error " + arguments + " " +
                       Quote(folder / file_name));
        std::ofstream(folder / "complete") << version << "\n";
    });
    return root / file_name;
}

struct MediaDamage {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> apply;
    // Takes the header of a file that keeps it at its start (AVI, RealMedia): what names the
    // streams is gone, and ffmpeg at most guesses a raw stream from the bytes left.
    bool takes_header = false;
};

inline MediaDamage CutDamage(const char* name, int percent) {
    return {name, [percent](std::vector<std::uint8_t>& bytes) {
                bytes.resize(bytes.size() * std::size_t(percent) / 100);
            }};
}

inline MediaDamage ZeroDamage(const char* name, bool middle) {
    return {name,
            [middle](std::vector<std::uint8_t>& bytes) {
                constexpr std::size_t kZeroed = 64 << 10;
                const std::size_t at = middle ? bytes.size() / 2 : 0;
                std::fill(bytes.begin() + long(at),
                          bytes.begin() + long(std::min(bytes.size(), at + kZeroed)), 0);
            },
            !middle};
}

// Cut to 1, 50 and 99 %; 300 bytes flipped at places the same on every run; 64 KiB zeroed at
// the start and in the middle.
inline std::vector<MediaDamage> MediaDamages() {
    return {CutDamage("cut to 1%", 1),
            CutDamage("cut to 50%", 50),
            CutDamage("cut to 99%", 99),
            {"300 flipped bytes",
             [](std::vector<std::uint8_t>& bytes) {
                 std::mt19937 places(12345);
                 std::uniform_int_distribution<std::size_t> place(0, bytes.size() - 1);
                 for (int i = 0; i < 300; ++i)
                     bytes[place(places)] ^= 0xFF;
             }},
            ZeroDamage("zeroed first 64 KiB", false),
            ZeroDamage("zeroed 64 KiB in the middle", true)};
}

// What decodes, by media type: "video" in pictures, "audio" in seconds (sound packets hold
// frames of any count).
using TypeFrames = std::map<std::string, double>;

struct OurDecode {
    TypeFrames frames;
    std::string log; // everything the tool wrote
};

// Runs `tool decode FILE`.
inline OurDecode DecodeWithTool(const std::string& tool, const std::filesystem::path& file) {
    OurDecode decoded;
    const Result run = RunPeer(tool + " decode " + Quote(file));
    decoded.log = run.Output;
    std::map<int, double> pictures;
    std::istringstream lines(run.Output);
    for (std::string line; std::getline(lines, line);) {
        int index = 0;
        long frames = 0;
        double seconds = 0;
        char type[32] = {};
        if (std::sscanf(line.c_str(), "stream.%d.frames=%ld", &index, &frames) == 2)
            pictures[index] = double(frames);
        else if (std::sscanf(line.c_str(), "stream.%d.type=%31[a-z]", &index, type) == 2 &&
                 std::string(type) == "video")
            decoded.frames["video"] += pictures[index];
        else if (std::sscanf(line.c_str(), "stream.%d.seconds=%lf", &index, &seconds) == 2)
            decoded.frames["audio"] += seconds;
    }
    return decoded;
}

// What ffmpeg decodes: pictures counted by ffprobe, samples of its sound frames.
inline TypeFrames DecodeWithFfmpeg(const std::filesystem::path& file) {
    TypeFrames decoded;
    // A transport stream lists its streams twice, in its program and alone: by index once.
    std::map<int, double> pictures;
    std::istringstream streams(
        RunPeer("ffprobe -v quiet -count_frames -select_streams v -show_entries "
                "stream=index,nb_read_frames -of csv=p=0 " +
                Quote(file))
            .Output);
    for (std::string line; std::getline(streams, line);) {
        int index = 0;
        long count = 0;
        if (std::sscanf(line.c_str(), "%d,%ld", &index, &count) == 2)
            pictures[index] = double(count);
    }
    for (const auto& [index, count] : pictures)
        decoded["video"] += count;
    std::istringstream frames(RunPeer("ffprobe -v quiet -select_streams a -show_entries "
                                      "frame=nb_samples,sample_rate -of csv=p=0 " +
                                      Quote(file))
                                  .Output);
    for (std::string line; std::getline(frames, line);) {
        long samples = 0, rate = 0;
        if (std::sscanf(line.c_str(), "%ld,%ld", &samples, &rate) == 2 && rate > 0)
            decoded["audio"] += double(samples) / double(rate);
    }
    return decoded;
}

// Expects of `damaged` (a damaged copy of a file that decodes whole to `whole`, `seconds`
// long): no sanitizer finding, at least ffmpeg's frames of each type less one second of them,
// and when frames were lost, a log that says something of it. ffmpeg reads `peer_file` where
// ours opens the damaged file through another (a title's database).
inline void ExpectDecodedAsFarAsTheData(const std::string& tool,
                                        const std::filesystem::path& damaged,
                                        const TypeFrames& whole, double seconds,
                                        const std::filesystem::path& peer_file = {}) {
    const OurDecode ours = DecodeWithTool(tool, damaged);
    EXPECT_EQ(ours.log.find("Sanitizer"), std::string::npos) << ours.log;
    EXPECT_EQ(ours.log.find("runtime error"), std::string::npos) << ours.log;
    const TypeFrames peers = DecodeWithFfmpeg(peer_file.empty() ? damaged : peer_file);
    for (const auto& [type, peer_frames] : peers) {
        const auto all = whole.find(type);
        const double per_second = all == whole.end() ? 0 : double(all->second) / seconds;
        const auto got = ours.frames.find(type);
        const double frames = got == ours.frames.end() ? 0 : got->second;
        EXPECT_GE(frames + per_second, peer_frames)
            << type << ": " << frames << " of ffmpeg's " << peer_frames << "\n"
            << ours.log;
    }
    bool lost = false;
    for (const auto& [type, all] : whole) {
        if (!ours.frames.count(type) || ours.frames.at(type) < all - 0.05) lost = true;
    }
    std::size_t log_lines = 0;
    std::istringstream lines(ours.log);
    for (std::string line; std::getline(lines, line);)
        if (!line.starts_with("stream.") && !line.starts_with("duration=")) ++log_lines;
    if (lost) {
        EXPECT_GT(log_lines, 0u) << "frames were lost without a word";
    }
}

// Every damage of MediaDamages() to a copy of a file that keeps its header at its start (AVI,
// RealMedia), `seconds` long, each decoded as far as its data goes; a copy without its header
// needs only to be read safely.
inline void ExpectDamagedCopiesDecodeAsFarAsTheData(const std::string& tool,
                                                    const std::filesystem::path& original,
                                                    double seconds,
                                                    const std::filesystem::path& folder) {
    const TypeFrames whole = DecodeWithFfmpeg(original);
    std::ifstream in(original, std::ios::binary);
    const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    const std::filesystem::path file = folder / ("damaged" + original.extension().string());
    for (const MediaDamage& damage : MediaDamages()) {
        SCOPED_TRACE(damage.name);
        std::vector<std::uint8_t> damaged = bytes;
        damage.apply(damaged);
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(damaged.data()), std::streamsize(damaged.size()));
        if (damage.takes_header) {
            EXPECT_EQ(DecodeWithTool(tool, file).log.find("Sanitizer"), std::string::npos);
            continue;
        }
        ExpectDecodedAsFarAsTheData(tool, file, whole, seconds);
    }
}

} // namespace pelvor::test
