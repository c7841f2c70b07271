// Measures the picture spacing of arbitrary bytes the way an encode's video set-up does: the
// first byte chooses between the bytes as a media file (every video stream's packet times,
// from the index or read again through a demuxer of its own, their fastest rate, the frame
// rate kept of it) and the bytes as a list of times (any doubles, of no number and infinite
// ones included).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/encoding/picture_spacing.h"
#include "media/encoding/source_picture_times.h"
#include "media/encoding/stream_default_options.h"
#include "media/input/input_file_cluster.h"
#include "tests/fuzz/work_folder.h"

namespace {

// One file per process, rewritten for every input; side files of a fallback folder of its own.
const std::filesystem::path& InputPath() {
    static const pelvor::fuzz::TFuzzWorkFolder folder("spacing");
    static const std::filesystem::path path = [] {
        setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
        return folder.path() / "input.media";
    }();
    return path;
}

void MeasureFile(const std::uint8_t* data, std::size_t size) {
    using namespace pelvor;
    std::ofstream(InputPath(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    auto cluster = std::make_shared<TFFmpegInputFileCluster>();
    cluster->Add_file(InputPath().string(), 0);
    if (cluster->open_playback()) {
        for (const auto& stream : cluster->streams()->Streams())
            for (const TExtAvStream& entry : stream->entries())
                if (entry.St && entry.St->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                    SourceFrameRate(*entry.St, FastestPictureRate(ReadPictureTimes(entry).times));
        cluster->close_playback();
    }
    std::filesystem::remove(InputPath().string() + ".zavovo");
}

void MeasureTimes(const std::uint8_t* data, std::size_t size) {
    std::vector<double> times(size / sizeof(double));
    if (!times.empty()) std::memcpy(times.data(), data, times.size() * sizeof(double));
    pelvor::FastestPictureRate(std::move(times));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
    if (size == 0) return 0;
    if (data[0] & 1)
        MeasureTimes(data + 1, size - 1);
    else
        MeasureFile(data + 1, size - 1);
    return 0;
}
