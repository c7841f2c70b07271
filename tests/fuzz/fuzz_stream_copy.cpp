// Converts arbitrary bytes as an encode does, through the roads that copy: the first byte
// chooses the output (video and sound copied into Matroska, or into MP4, or the video copied
// and the sound re-encoded) and, by its top bit, whether the file is probed first (the probe
// leaves a side file the copy reads back), the rest is the media file. A copy reads each picture's
// header for its place in display order, gives the pictures their reader left without a time one,
// and leaves out or moves sound the source gives twice. An output longer than its input's
// packets reach as the program reads them (a fill that grew past what the data lacks), or a
// copy whose memory passes its bound (peak_memory.h), is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/codec_registry.h"
#include "media/conversion/video_converter.h"
#include "media/input/media_probe.h"
#include "tests/fuzz/peak_memory.h"
#include "tests/fuzz/work_folder.h"
#include "tests/media/packet_span.h"

namespace {

// One folder per process, the input rewritten for every run; side files in a folder of its own.
const std::filesystem::path& WorkFolder() {
    static const pelvor::fuzz::TFuzzWorkFolder folder("copy");
    static const std::filesystem::path path = [] {
        setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
        return folder.path();
    }();
    return path;
}

struct CopyRoad {
    const char* extension;
    const char* video;
    const char* audio;
};
const CopyRoad kCopyRoads[] = {
    {"mkv", "codec=raw\n", "codec=raw\n"},
    {"mp4", "codec=raw\n", "codec=raw\n"},
    {"mkv", "codec=raw\n", "codec=flac\n"},
};

// An output may begin at its input's earliest time and end a frame of filled sound after
// its latest.
constexpr double kSpanSlackSeconds = 1.0;

constexpr std::uint8_t kProbedFirst = 0x80;

void Convert(const CopyRoad& road, bool probed_first, const std::uint8_t* data, std::size_t size) {
    using namespace pelvor;
    const std::filesystem::path input = WorkFolder() / "input.media";
    const std::filesystem::path output = WorkFolder() / (std::string("output.") + road.extension);
    std::ofstream(input, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (probed_first) {
        TMediaProbeResult probed;
        ProbeMediaFile(input.string(), probed);
    }
    TZELEncoderContext profile;
    profile.SetDefaultFileExtension(road.extension);
    profile.SetVideoProfile(road.video);
    profile.SetAudioProfile(road.audio);
    TOptionLines options{"output_filename=" + output.string()};
    const test::PeakMemory memory;
    TVideoConverter converter;
    const bool encoded =
        converter.Init(std::vector<std::string>{input.string()}, options, profile) &&
        converter.Encode();
    memory.Bound(test::ConversionMemoryBound(size), "the copy");
    if (encoded) {
        // The input as the program reads it: its own demuxers and the MP4 index check's
        // mended view read further than FFmpeg's plain reading of a damaged file.
        const double output_seconds = test::PlayerReadSpan(output).Seconds();
        const double input_seconds = test::ProgramReadSpan(input).Seconds();
        if (output_seconds > input_seconds + kSpanSlackSeconds) {
            std::fprintf(stderr, "the output lasts %.3f s, past its input's %.3f s\n",
                         output_seconds, input_seconds);
            std::abort();
        }
    }
    std::error_code ignored;
    std::filesystem::remove(output, ignored);
    std::filesystem::remove(input.string() + ".zavovo", ignored);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool set_up =
        (av_log_set_level(AV_LOG_QUIET), pelvor::RegisterOwnItemTable(), true);
    (void)set_up;
    if (size == 0) return 0;
    Convert(kCopyRoads[(data[0] & ~kProbedFirst) % std::size(kCopyRoads)],
            (data[0] & kProbedFirst) != 0, data + 1, size - 1);
    return 0;
}
