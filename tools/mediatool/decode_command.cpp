#include "decode_command.h"

#include <cstdio>
#include <map>
#include <memory>

#include "media/input/input_file_cluster.h"
#include "tools/common/tool_usage.h"

namespace pelvor {

int RunDecode(const std::vector<std::string>& args) {
    if (args.size() != 1) return kToolUsageError;
    const std::string& file = args[0];
    auto cluster = std::make_shared<TFFmpegInputFileCluster>();
    cluster->Add_file(file, 0);
    if (!cluster->open_playback()) {
        std::fprintf(stderr, "cannot open %s\n", file.c_str());
        return 1;
    }
    std::map<int, long> frames;
    EDecoderStatus status = DECSTAT_READY;
    while (status != DECSTAT_END && status != DECSTAT_CLOSED && status != DECSTAT_CRASH) {
        TFFmpegInputFileCluster::StreamPtr stream;
        status = cluster->decode_packet(stream);
        if (status == DECSTAT_DATA && stream) ++frames[stream->stream_index()];
    }
    for (const auto& [index, count] : frames)
        std::printf("stream.%d.frames=%ld\n", index, count);
    std::printf("duration=%.6f\n", cluster->duration());
    cluster->close_playback();
    return 0;
}

} // namespace pelvor
