// Opens arbitrary bytes as an input file in a cluster the way playback does: probing,
// opening, decoding, seeking back and forth and decoding again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "media/input/input_file_cluster.h"
#include "tests/fuzz/work_folder.h"

namespace {

// One file per process, rewritten for every input; side files of a fallback folder of its own.
const std::filesystem::path& InputPath() {
    static const pelvor::fuzz::TFuzzWorkFolder folder("input");
    static const std::filesystem::path path = [] {
        setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
        return folder.path() / "input.media";
    }();
    return path;
}

void DecodeSome(pelvor::TFFmpegInputFileCluster& cluster, int steps) {
    for (int n = 0; n < steps; ++n) {
        pelvor::TFFmpegInputFileCluster::StreamPtr stream;
        const pelvor::EDecoderStatus status = cluster.decode_packet(stream);
        if (status == pelvor::DECSTAT_END || status == pelvor::DECSTAT_CLOSED ||
            status == pelvor::DECSTAT_CRASH)
            return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelvor;
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
    constexpr int kSteps = 200; // keeps one input's run short

    std::ofstream(InputPath(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    auto cluster = std::make_shared<TFFmpegInputFileCluster>();
    cluster->Add_file(InputPath().string(), 0);
    if (cluster->open_playback()) {
        DecodeSome(*cluster, kSteps);
        for (const double position : {cluster->duration() / 2, 0.0, cluster->duration() + 1}) {
            cluster->seek(position);
            DecodeSome(*cluster, kSteps);
        }
        cluster->close_playback();
    }
    std::filesystem::remove(InputPath().string() + ".zavovo");
    return 0;
}
