// Damaged copies of a media file, as interrupted downloads and scratched discs leave them, and
// what pelvor-mediatool decode and ffprobe get from each: the damage tables of the demuxer
// tests compare the pictures and sound frames of both by media type.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"
#include "tests/media/libav_peer.h"

namespace pelvor::test {

// A file ffmpeg makes from `arguments` (inputs and codecs), once per build tree, in the
// folder `version` (named anew when the recipe changes). The encoders run on one thread: their
// thread count changes the bytes, and a damage at a fixed place must hit the same data on
// every machine.
inline std::filesystem::path MadeOnceByFfmpeg(const std::string& version,
                                              const std::string& file_name,
                                              const std::string& arguments) {
    const std::filesystem::path root = std::filesystem::path(PELVOR_BINARY_DIR) / "tests" / version;
    MakeOnceUnderLock(root, [&](const std::filesystem::path& folder) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        RunPeerOrThrow("ffmpeg -nostdin -y -v error " + arguments + " -threads 1 " +
                       Quote(folder / file_name));
        std::ofstream(folder / "complete") << version << "\n";
    });
    return root / file_name;
}

// What a damage does to a file of some size: the size left, the bytes flipped and the byte
// ranges (start, length) zeroed.
struct DamageEdits {
    std::size_t size = 0;
    std::vector<std::size_t> flipped;
    std::vector<std::pair<std::size_t, std::size_t>> zeroed;
};

struct MediaDamage {
    const char* name;
    std::function<DamageEdits(std::size_t size)> plan;
    // Takes the header of a file that keeps it at its start (AVI, RealMedia): what names the
    // streams is gone, and ffmpeg at most guesses a raw stream from the bytes left.
    bool takes_header = false;
    // Takes the file's end: only a file that declares its length can tell.
    bool cuts = false;

    void apply(std::vector<std::uint8_t>& bytes) const {
        const DamageEdits edits = plan(bytes.size());
        bytes.resize(edits.size);
        for (const std::size_t at : edits.flipped)
            bytes[at] ^= 0xFF;
        for (const auto& [at, length] : edits.zeroed)
            std::fill_n(bytes.begin() + long(at), length, 0);
    }
};

inline MediaDamage CutDamage(const char* name, int percent) {
    return {name,
            [percent](std::size_t size) {
                return DamageEdits{size * std::size_t(percent) / 100, {}, {}};
            },
            false, true};
}

inline MediaDamage ZeroDamage(const char* name, bool middle) {
    return {name,
            [middle](std::size_t size) {
                constexpr std::size_t kZeroed = 64 << 10;
                const std::size_t at = middle ? size / 2 : 0;
                return DamageEdits{size, {}, {{at, std::min(size - at, kZeroed)}}};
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
             [](std::size_t size) {
                 DamageEdits edits{size, {}, {}};
                 std::mt19937 places(12345);
                 std::uniform_int_distribution<std::size_t> place(0, size - 1);
                 for (int i = 0; i < 300; ++i)
                     edits.flipped.push_back(place(places));
                 return edits;
             }},
            ZeroDamage("zeroed first 64 KiB", false),
            ZeroDamage("zeroed 64 KiB in the middle", true)};
}

// A copy of a file damaged in place and mended after each damage, so that a large file is
// copied once: the bytes a damage changes are kept and written back.
class DamagedCopy {
public:
    DamagedCopy(const std::filesystem::path& original, const std::filesystem::path& copy)
        : path_(copy) {
        std::filesystem::copy_file(original, copy,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    const std::filesystem::path& path() const { return path_; }

    // Cuts cannot be mended: the copy is cut from its end, the shortest last.
    void Damage(const DamageEdits& edits) {
        std::fstream file(path_, std::ios::binary | std::ios::in | std::ios::out);
        for (const std::size_t at : edits.flipped)
            Keep(file, at, 1, [](std::vector<char>& bytes) { bytes[0] = char(~bytes[0]); });
        for (const auto& [at, length] : edits.zeroed)
            Keep(file, at, length,
                 [](std::vector<char>& bytes) { std::fill(bytes.begin(), bytes.end(), 0); });
        file.close();
        if (edits.size < std::filesystem::file_size(path_))
            std::filesystem::resize_file(path_, edits.size);
    }

    void Mend() {
        std::fstream file(path_, std::ios::binary | std::ios::in | std::ios::out);
        // Backwards: a byte flipped twice gets its first value back.
        for (auto kept = kept_.rbegin(); kept != kept_.rend(); ++kept)
            file.seekp(std::streamoff(kept->first))
                .write(kept->second.data(), std::streamsize(kept->second.size()));
        kept_.clear();
    }

private:
    template <typename Change>
    void Keep(std::fstream& file, std::size_t at, std::size_t length, Change change) {
        std::vector<char> bytes(length);
        file.seekg(std::streamoff(at)).read(bytes.data(), std::streamsize(length));
        kept_.emplace_back(at, bytes);
        change(bytes);
        file.seekp(std::streamoff(at)).write(bytes.data(), std::streamsize(length));
    }

    std::filesystem::path path_;
    std::vector<std::pair<std::size_t, std::vector<char>>> kept_;
};

// What decodes, by media type: "video" in pictures, "audio" in seconds (sound packets hold
// frames of any count).
using TypeFrames = std::map<std::string, double>;

struct OurDecode {
    TypeFrames frames;
    double duration = 0; // the timeline's length the tool reports
    std::string log;     // everything the tool wrote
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
        else
            std::sscanf(line.c_str(), "duration=%lf", &decoded.duration);
    }
    return decoded;
}

// Expects of `damaged` (a damaged copy of a file that decodes whole to `whole`, `seconds`
// long): no sanitizer finding, at least ffmpeg's frames of each type less one second of them,
// a duration no longer than the whole file's (damaged times stretch nothing), and when frames
// were lost, a log that says something of it (unless `lost_unseen`). ffmpeg reads `peer_file`
// where ours opens the damaged file through another (a title's database).
inline void ExpectDecodedAsFarAsTheData(const std::string& tool,
                                        const std::filesystem::path& damaged,
                                        const TypeFrames& whole, double seconds,
                                        const std::filesystem::path& peer_file = {},
                                        bool lost_unseen = false) {
    const OurDecode ours = DecodeWithTool(tool, damaged);
    EXPECT_EQ(ours.log.find("Sanitizer"), std::string::npos) << ours.log;
    EXPECT_EQ(ours.log.find("runtime error"), std::string::npos) << ours.log;
    EXPECT_LE(ours.duration, seconds + 1) << ours.log;
    const TypeFrames peers = PeerDecodedFrames(peer_file.empty() ? damaged : peer_file);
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
    if (lost && !lost_unseen) {
        EXPECT_GT(log_lines, 0u) << "frames were lost without a word";
    }
}

// Every damage of MediaDamages() to a copy of a file, `seconds` long, that decodes whole to
// `whole` (PeerDecodedFrames of it), each decoded as far as its data goes. Of a file that keeps
// its header at its start (AVI, RealMedia), a copy without its header needs only to be read
// safely; a stream without one (a transport stream) keeps no length either, and its cut
// copies need not say they lost their end.
inline void ExpectDamagedCopiesDecodeAsFarAsTheData(const std::string& tool,
                                                    const std::filesystem::path& original,
                                                    const TypeFrames& whole, double seconds,
                                                    const std::filesystem::path& folder,
                                                    bool stream_without_header = false) {
    const std::size_t size = std::filesystem::file_size(original);
    DamagedCopy copy(original, folder / ("damaged" + original.extension().string()));
    std::vector<MediaDamage> damages = MediaDamages();
    std::stable_sort(damages.begin(), damages.end(), [size](const auto& a, const auto& b) {
        return a.plan(size).size > b.plan(size).size;
    });
    for (const MediaDamage& damage : damages) {
        SCOPED_TRACE(damage.name);
        copy.Damage(damage.plan(size));
        if (damage.takes_header && !stream_without_header) {
            EXPECT_EQ(DecodeWithTool(tool, copy.path()).log.find("Sanitizer"), std::string::npos);
        } else {
            ExpectDecodedAsFarAsTheData(tool, copy.path(), whole, seconds, {},
                                        damage.cuts && stream_without_header);
        }
        copy.Mend();
    }
}

} // namespace pelvor::test
