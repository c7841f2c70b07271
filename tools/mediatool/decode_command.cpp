/*
 * Decodes one file through an input cluster and reports what came out. The callback passed to
 * DecodeClusterToEnd fills maps keyed by stream index, and the report is printed from them after
 * decoding has ended, so a stream that gave no frame gets no line.
 */
#include "decode_command.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "media/input/cluster_decoding.h"
#include "media/input/input_file_cluster.h"
#include "media/media_type_name.h"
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
    std::map<int, AVMediaType> types;
    std::map<int, double> seconds; // of sound
    DecodeClusterToEnd(*cluster, [&](TMultimediaStream& stream) {
        const int index = stream.stream_index();
        ++frames[index];
        types[index] = stream.codec_type();
        if (types[index] == AVMEDIA_TYPE_AUDIO) {
            // The parameters are read between lock_params and unlock_params, and the two calls
            // must stay paired.
            seconds[index] += stream.lock_params().aud.get_duration();
            stream.unlock_params();
        }
    });
    for (const auto& [index, count] : frames) {
        std::printf("stream.%d.frames=%ld\n", index, count);
        std::printf("stream.%d.type=%s\n", index,
                    std::string(MediaTypeName(types[index]).value_or("unknown")).c_str());
        // Only streams seen as audio have an entry; asking count first keeps operator[] from
        // adding a zero for the others.
        if (seconds.count(index)) std::printf("stream.%d.seconds=%.6f\n", index, seconds[index]);
    }
    std::printf("duration=%.6f\n", cluster->duration());
    cluster->close_playback();
    // A file that opens but gives nothing to see or hear (cut down to its header) is no
    // success.
    if (frames.empty()) {
        std::fprintf(stderr, "no frame decoded from %s\n", file.c_str());
        return 1;
    }
    return 0;
}

} // namespace pelvor
