/*
 * Prints the media probe's answer as key=value lines and turns acceptance into the exit status. A
 * refused file gets the same lines, filled from whatever the result holds, before 1 is returned.
 */
#include "probe_command.h"

#include <cstdio>
#include <string>

#include "media/input/media_probe.h"
#include "media/media_type_name.h"
#include "tools/common/tool_usage.h"

namespace pelvor {

int RunProbe(const std::vector<std::string>& args) {
    if (args.size() != 1) return kToolUsageError;
    const std::string& file = args[0];
    TMediaProbeResult result;
    const bool accepted = ProbeMediaFile(file, result);
    std::printf("accepted=%d\n", accepted ? 1 : 0);
    std::printf("duration=%.6f\n", result.duration);
    std::printf("audio_streams=%d\n", result.audio_stream_count);
    // A media type without a name prints as unknown.
    for (std::size_t i = 0; i < result.streams.size(); ++i)
        std::printf("stream.%zu=%s,%s\n", i,
                    std::string(MediaTypeName(result.streams[i].type).value_or("unknown")).c_str(),
                    result.streams[i].codec_name.c_str());
    return accepted ? 0 : 1;
}

} // namespace pelvor
