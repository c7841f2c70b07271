// An encode keeps every picture of its source at the source's rate: whatever the container,
// the rate (25, 29.97, 23.976) and whether the video starts a fraction of a frame after the
// sound (AAC priming), each source picture is shown once; a named rate repeats pictures where
// it is above the source's and loses none.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <vector>

#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/media_fixtures.h"
#include "tests/media_encoding/encode_runs.h"

namespace pelvor::test {
namespace source_rate_test {

namespace fs = std::filesystem;

constexpr const char* kContainers[] = {"mkv", "mp4", "ts"};

struct RateCase {
    const char* rate; // as ffmpeg and ffprobe write it
    const char* name;
    int pictures; // in one second (at this size some of testsrc's pictures look alike)
};

constexpr RateCase kRates[] = {
    {"25/1", "25", 25},
    {"30000/1001", "2997", 30},
    {"24000/1001", "2398", 24},
};

// The video of the "late" files starts 21 ms after the sound.
constexpr const char* kStarts[] = {"even", "late"};

fs::path Source(const char* container, const RateCase& rate, const char* start) {
    const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "media-source-rate-v1";
    MakeOnceUnderLock(root, [](const fs::path& where) {
        fs::create_directories(where);
        for (const char* c : kContainers)
            for (const RateCase& r : kRates) {
                const fs::path even = where / (std::string("even_") + r.name + "." + c);
                PeerOutput("ffmpeg -nostdin -y -v error -f lavfi -i testsrc=size=64x48:rate=" +
                           std::string(r.rate) +
                           ":duration=1 -f lavfi -i sine=r=48000:d=1 -c:v libx264 -pix_fmt "
                           "yuv420p -c:a aac " +
                           Quote(even));
                PeerOutput("ffmpeg -nostdin -y -v error -itsoffset 0.021 -i " + Quote(even) +
                           " -i " + Quote(even) + " -map 0:v -map 1:a -c copy " +
                           Quote(where / (std::string("late_") + r.name + "." + c)));
            }
        std::ofstream(where / "complete") << "v1\n";
    });
    return root / (std::string(start) + "_" + rate.name + "." + container);
}

struct Pictures {
    std::size_t shown = 0;    // output frames
    std::size_t distinct = 0; // different pictures among them
};

// The picture hashes of each file in display order, from one ffmpeg run that decodes them all.
std::vector<std::vector<std::string>> FrameHashes(const ScratchFolder& folder,
                                                  const std::vector<fs::path>& files) {
    std::string inputs, outputs;
    for (std::size_t i = 0; i < files.size(); ++i) {
        inputs += " -i " + Quote(files[i]);
        outputs += " -map " + std::to_string(i) + ":v -fps_mode passthrough -f framemd5 " +
                   Quote(folder / (std::to_string(i) + ".framemd5"));
    }
    PeerOutput("ffmpeg -nostdin -v error" + inputs + outputs);
    std::vector<std::vector<std::string>> hashes(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::ifstream in(folder / (std::to_string(i) + ".framemd5"));
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#')
                hashes[i].push_back(line.substr(line.rfind(' ') + 1));
    }
    return hashes;
}

std::vector<Pictures> Count(const ScratchFolder& folder, const std::vector<fs::path>& files) {
    std::vector<Pictures> counted;
    for (const std::vector<std::string>& hashes : FrameHashes(folder, files))
        counted.push_back(
            {hashes.size(), std::set<std::string>(hashes.begin(), hashes.end()).size()});
    return counted;
}

// The pictures shown, each once however long it stays.
std::vector<std::string> WithoutRepeats(std::vector<std::string> hashes) {
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
    return hashes;
}

std::string FrameRate(const fs::path& file) {
    return PeerOutput("ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of "
                      "csv=p=0 " +
                      Quote(file));
}

EEncodeResult EncodeLossless(const fs::path& source, const fs::path& output,
                             const TOptionLines& video_options) {
    return Encode(source, output,
                  {{"ffv1", video_options, AVMEDIA_TYPE_VIDEO}, {"flac", {}, AVMEDIA_TYPE_AUDIO}});
}

// One container a test, so that the shards share the table's encodes.
class EveryContainer : public ::testing::TestWithParam<const char*> {};

// A source and its encode, counted together after every encode of a test.
struct Encoded {
    fs::path source;
    fs::path output;
};

std::vector<fs::path> SourcesAndOutputs(const std::vector<Encoded>& encodes) {
    std::vector<fs::path> files;
    for (const Encoded& e : encodes) {
        files.push_back(e.source);
        files.push_back(e.output);
    }
    return files;
}

TEST_P(EveryContainer, EveryPictureIsShownOnceAtTheSourceRate) {
    ScratchFolder folder;
    std::vector<Encoded> encodes;
    std::vector<const RateCase*> rates;
    for (const RateCase& rate : kRates)
        for (const char* start : kStarts) {
            const fs::path source = Source(GetParam(), rate, start);
            SCOPED_TRACE(source.filename().string());
            const fs::path output = folder / (source.stem().string() + ".mkv");
            ASSERT_EQ(EncodeLossless(source, output, {}), ENCRES_SUCCESS);
            EXPECT_EQ(FrameRate(output), std::string(rate.rate) + "\n");
            encodes.push_back({source, output});
            rates.push_back(&rate);
        }
    const std::vector<Pictures> counted = Count(folder, SourcesAndOutputs(encodes));
    for (std::size_t i = 0; i < encodes.size(); ++i) {
        SCOPED_TRACE(encodes[i].source.filename().string());
        const Pictures& source_pictures = counted[2 * i];
        const Pictures& pictures = counted[2 * i + 1];
        EXPECT_EQ(source_pictures.shown, std::size_t(rates[i]->pictures));
        EXPECT_EQ(pictures.distinct, source_pictures.distinct);
        // The late start holds the first picture one frame longer.
        EXPECT_LE(pictures.shown, source_pictures.shown + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(SourceRateTest, EveryContainer, ::testing::ValuesIn(kContainers));

TEST(SourceRateTest, AFasterNamedRateRepeatsPicturesAndLosesNone) {
    ScratchFolder folder;
    std::vector<Encoded> encodes;
    for (const char* start : kStarts) {
        const fs::path source = Source("mkv", kRates[2], start); // 23.976 into 25
        SCOPED_TRACE(source.filename().string());
        const fs::path output = folder / (source.stem().string() + ".mkv");
        ASSERT_EQ(EncodeLossless(source, output, {"time_base=1/25"}), ENCRES_SUCCESS);
        EXPECT_EQ(FrameRate(output), "25/1\n");
        encodes.push_back({source, output});
    }
    const std::vector<Pictures> counted = Count(folder, SourcesAndOutputs(encodes));
    for (std::size_t i = 0; i < encodes.size(); ++i) {
        SCOPED_TRACE(encodes[i].source.filename().string());
        const Pictures& pictures = counted[2 * i + 1];
        EXPECT_EQ(pictures.distinct, counted[2 * i].distinct);
        EXPECT_GE(pictures.shown, 25u);
    }
}

// Sources whose rate is not one constant fraction: a phone's 30 fps slowing to 24 in low light
// (its average lies between), 30 fps whose times jitter by a few milliseconds, and 59.94 fps
// 720p (the highest broadcast rate); and H.264 with B-frames in Matroska starting at 10 s,
// whose first pictures come without a decoding time.
fs::path UnevenSource(const char* name) {
    const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "media-source-rate-uneven-v2";
    MakeOnceUnderLock(root, [](const fs::path& where) {
        fs::create_directories(where);
        const std::string ffmpeg = "ffmpeg -nostdin -y -v error ";
        const std::string h264 = " -c:v libx264 -preset veryfast -pix_fmt yuv420p ";
        // Five seconds of each, so that FFmpeg guesses the real rate from the faster part.
        PeerOutput(ffmpeg +
                   "-f lavfi -i testsrc2=size=160x90:rate=30:duration=5 -f lavfi -i "
                   "testsrc=size=160x90:rate=24:duration=5 -f lavfi -i sine=r=48000:d=10 "
                   "-filter_complex \"[0:v]settb=1/90000,setpts=PTS-STARTPTS[a];[1:v]settb=1/"
                   "90000,setpts=PTS-STARTPTS[b];[a][b]concat=n=2:v=1:a=0[v]\" -map \"[v]\" -map "
                   "2:a -fps_mode vfr -g 30 -c:a aac -video_track_timescale 90000" +
                   h264 + Quote(where / "vfr.mp4"));
        PeerOutput(ffmpeg +
                   "-f lavfi -i testsrc2=size=160x90:rate=30:duration=3 -vf "
                   "\"settb=1/90000,setpts='N/30/TB+(mod(N*7,5)-2)*180'\" -fps_mode passthrough "
                   "-enc_time_base:v 1/90000 -video_track_timescale 90000" +
                   h264 + Quote(where / "jittered30.mp4"));
        PeerOutput(ffmpeg + "-f lavfi -i testsrc2=size=1280x720:rate=60000/1001:duration=1" + h264 +
                   Quote(where / "720p5994.mp4"));
        PeerOutput(ffmpeg + "-i " + Quote(where / "jittered30.mp4") +
                   " -c copy -output_ts_offset 10 " + Quote(where / "start10s.mkv"));
        std::ofstream(where / "complete") << "v2\n";
    });
    return root / name;
}

// Without a named rate, every picture of the source is shown, in its order: the output runs
// at the source's highest rate, repeating pictures where the source is slower.
TEST(SourceRateTest, UnevenRatesLoseNoPicture) {
    ScratchFolder folder;
    std::vector<fs::path> files;
    for (const char* name : {"vfr.mp4", "jittered30.mp4", "720p5994.mp4", "start10s.mkv"}) {
        const fs::path output = folder / (fs::path(name).stem().string() + ".mkv");
        ASSERT_EQ(Encode(UnevenSource(name), output, {{"ffv1", {}, AVMEDIA_TYPE_VIDEO}}),
                  ENCRES_SUCCESS)
            << name;
        files.push_back(UnevenSource(name));
        files.push_back(output);
    }
    const auto hashes = FrameHashes(folder, files);
    for (std::size_t i = 0; i < files.size(); i += 2) {
        SCOPED_TRACE(files[i].filename().string());
        ASSERT_GE(hashes[i].size(), 60u);
        EXPECT_EQ(WithoutRepeats(hashes[i + 1]), WithoutRepeats(hashes[i]));
    }
}

// Video whose rate changes where FFmpeg's guess of it cannot see: 24 fps turning to 30 after
// its analysis of the opening (it guesses 24), 30 fps turning to 24 and back, and a 2 s clip
// of 30 and 24 fps (guessed 120 in MP4); each in MP4 and, copied, in Matroska (times in
// milliseconds, rate guessed as their average).
struct RateRun {
    const char* name;
    std::vector<std::pair<int, int>> parts; // frame rate, seconds
};

const RateRun kRateRuns[] = {
    {"30to24", {{30, 5}, {24, 5}}},
    {"24to30", {{24, 5}, {30, 5}}},
    {"30to24to30", {{30, 5}, {24, 5}, {30, 5}}},
    {"short30to24", {{30, 1}, {24, 1}}},
};

fs::path ChangingRateSource(const RateRun& run, const char* container) {
    const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "media-source-rate-changing-v1";
    MakeOnceUnderLock(root, [](const fs::path& where) {
        fs::create_directories(where);
        for (const RateRun& r : kRateRuns) {
            std::string inputs, chain, joined;
            for (std::size_t i = 0; i < r.parts.size(); ++i) {
                const std::string n = std::to_string(i);
                inputs += std::string(" -f lavfi -i ") + (i % 2 ? "testsrc" : "testsrc2") +
                          "=size=64x48:rate=" + std::to_string(r.parts[i].first) +
                          ":duration=" + std::to_string(r.parts[i].second);
                chain += "[" + n + ":v]settb=1/90000,setpts=PTS-STARTPTS[v" + n + "];";
                joined += "[v" + n + "]";
            }
            const fs::path mp4 = where / (std::string(r.name) + ".mp4");
            PeerOutput("ffmpeg -nostdin -y -v error" + inputs + " -filter_complex \"" + chain +
                       joined + "concat=n=" + std::to_string(r.parts.size()) +
                       ":v=1:a=0[v]\" -map \"[v]\" -fps_mode vfr -c:v libx264 -preset veryfast "
                       "-pix_fmt yuv420p -g 30 -video_track_timescale 90000 " +
                       Quote(mp4));
            PeerOutput("ffmpeg -nostdin -y -v error -i " + Quote(mp4) + " -c copy " +
                       Quote(where / (std::string(r.name) + ".mkv")));
        }
        std::ofstream(where / "complete") << "v1\n";
    });
    return root / (std::string(run.name) + "." + container);
}

class ChangingRate : public ::testing::TestWithParam<const char*> {};

// Every picture of the source is shown, in its order, at the rate of its fastest part.
TEST_P(ChangingRate, EveryPictureIsShownInOrder) {
    ScratchFolder folder;
    std::vector<fs::path> files;
    for (const RateRun& run : kRateRuns) {
        const fs::path source = ChangingRateSource(run, GetParam());
        const fs::path output = folder / (std::string(run.name) + ".mkv");
        ASSERT_EQ(Encode(source, output, {{"ffv1", {}, AVMEDIA_TYPE_VIDEO}}), ENCRES_SUCCESS)
            << source.filename();
        EXPECT_EQ(FrameRate(output), "30/1\n") << source.filename();
        files.push_back(source);
        files.push_back(output);
    }
    const auto hashes = FrameHashes(folder, files);
    for (std::size_t i = 0; i < files.size(); i += 2) {
        SCOPED_TRACE(files[i].filename().string());
        EXPECT_EQ(WithoutRepeats(hashes[i + 1]), WithoutRepeats(hashes[i]));
    }
}

INSTANTIATE_TEST_SUITE_P(SourceRateTest, ChangingRate, ::testing::Values("mp4", "mkv"));

} // namespace source_rate_test
} // namespace pelvor::test
