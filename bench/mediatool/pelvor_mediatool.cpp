// pelvor-mediatool decode FILE: decodes every stream of FILE through an input cluster and
// prints the frames each stream gave.
// pelvor-mediatool probe FILE: prints what the project's media probe answers, one fact a line.
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

#include "media/ffmpeg_loader.h"
#include "media/input/input_file_cluster.h"
#include "media/input/media_probe.h"

namespace {

using namespace pelvor;

// FFmpeg answers a null name for a type it does not know, and "%s" must not be given null, hence
// the fallback word.
const char* TypeName(AVMediaType type) {
    const char* name = av_get_media_type_string(type);
    return name ? name : "unknown";
}

// Counts frames per stream by asking the cluster for packets until it reports that no more will
// come. The exit code is 1 only when the file does not open.
int Decode(const std::string& file) {
    auto cluster = std::make_shared<TFFmpegInputFileCluster>();
    cluster->Add_file(file, 0);
    if (!cluster->open_playback()) {
        std::fprintf(stderr, "cannot open %s\n", file.c_str());
        return 1;
    }
    std::map<int, long> frames;
    EDecoderStatus status = DECSTAT_READY;
    // Each of these three statuses ends the loop. Whatever else the cluster answers means asking
    // again, so a new final status has to be added here or the loop does not stop.
    while (status != DECSTAT_END && status != DECSTAT_CLOSED && status != DECSTAT_CRASH) {
        TFFmpegInputFileCluster::StreamPtr stream;
        status = cluster->decode_packet(stream);
        // A stream gets its map entry with its first frame, so a stream that gave none has no line
        // in the output. The map keeps the lines in order of stream index.
        if (status == DECSTAT_DATA && stream) ++frames[stream->stream_index()];
    }
    for (const auto& [index, count] : frames)
        std::printf("stream.%d.frames=%ld\n", index, count);
    std::printf("duration=%.6f\n", cluster->duration());
    cluster->close_playback();
    return 0;
}

// The facts are printed for a refused file too; the refusal shows in accepted=0 and in exit code
// 1.
int Probe(const std::string& file) {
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

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s decode|probe FILE\n", argv[0]);
        return 2;
    }
    // The libraries are loaded before the first FFmpeg call, which is the log level on the next
    // line.
    pelvor::LoadFFmpegLibraries();
    av_log_set_level(AV_LOG_ERROR);
    const std::string_view command = argv[1];
    if (command == "decode") return Decode(argv[2]);
    if (command == "probe") return Probe(argv[2]);
    std::fprintf(stderr, "unknown command %s\n", argv[1]);
    return 2;
}
