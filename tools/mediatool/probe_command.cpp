#include "probe_command.h"

#include <cstdio>

#include "media/input/media_probe.h"
#include "tools/common/tool_usage.h"

namespace pelvor {
namespace {

const char* TypeName(AVMediaType type) {
    const char* name = av_get_media_type_string(type);
    return name ? name : "unknown";
}

} // namespace

int RunProbe(const std::vector<std::string>& args) {
    if (args.size() != 1) return kToolUsageError;
    const std::string& file = args[0];
    TMediaProbeResult result;
    const bool accepted = ProbeMediaFile(file, result);
    std::printf("accepted=%d\n", accepted ? 1 : 0);
    std::printf("duration=%.6f\n", result.duration);
    std::printf("audio_streams=%d\n", result.audio_stream_count);
    for (std::size_t i = 0; i < result.streams.size(); ++i)
        std::printf("stream.%zu=%s,%s\n", i, TypeName(result.streams[i].type),
                    result.streams[i].codec_name.c_str());
    return accepted ? 0 : 1;
}

} // namespace pelvor
