// pelvor-mediatool: runs media files through the system's media pipeline, one command a file
// (decode_command.h, probe_command.h, convert_command.h, frames_command.h,
// packets_command.h); `demux FILE` reads every packet and prints their count and bytes.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "convert_command.h"
#include "decode_command.h"
#include "dvd/adapter/file_prototype_manager.h"
#include "dvd/demux/dvd_demuxer.h"
#include "foundation/stderr_log.h"
#include "frames_command.h"
#include "media/codec_registry.h"
#include "media/ffmpeg_loader.h"
#include "mediatool_entry.h"
#include "packets_command.h"
#include "probe_command.h"
#include "tools/common/kept_registrations.h"
#include "tools/common/tool_usage.h"

extern "C" {
#include <libavutil/log.h>
}

using namespace pelvor;

namespace {

using Arguments = std::vector<std::string>;

struct MediaToolCommand {
    const char* name;
    int (*run)(const Arguments& args);
    bool startsFFmpeg; // our own parsers need nothing of FFmpeg's start-up
};

int RunOnOneFile(const Arguments& args, int (*print)(const char* path, bool each), bool each) {
    return args.size() == 1 ? print(args[0].c_str(), each) : kToolUsageError;
}

// clang-format off
const MediaToolCommand kMediaToolCommands[] = {
    {"decode", RunDecode, true},
    {"probe", RunProbe, true},
    {"frames", [](const Arguments& args) {
         return args.size() == 1 ? PrintAudioFrames(args[0].c_str()) : kToolUsageError; }, false},
    {"packets", [](const Arguments& args) { return RunOnOneFile(args, PrintPackets, true); }, true},
    {"demux", [](const Arguments& args) { return RunOnOneFile(args, PrintPackets, false); }, true},
    {"convert", RunConvert, true},
};
// clang-format on

constexpr const char* kUsage =
    "usage: pelvor-mediatool decode|probe|frames|packets|demux FILE\n"
    "       pelvor-mediatool convert [--chapters T,T,...] [--chapters-every S] PROFILE IN OUT\n";

void StartFFmpeg() {
    RegisterDvdDemuxer();
    RegisterDiscTitleAdapter();
    LoadFFmpegLibraries();
    // Registered at the libraries' first loading; again for a run in the tests' process, which
    // finds them loaded and our items taken aside (tools/common/kept_registrations.h).
    RegisterOwnItemTable();
    av_log_set_level(AV_LOG_ERROR);
}

} // namespace

int pelvor::RunMediaTool(int argc, char** argv) {
    if (AsksForHelp(argc, argv)) return PrintToolUsage(kUsage, true);
    const TKeptRegistrations kept;
    if (argc >= 2)
        for (const MediaToolCommand& command : kMediaToolCommands)
            if (std::string_view(argv[1]) == command.name) {
                if (command.startsFFmpeg) StartFFmpeg();
                const TStderrLog log;
                const int status = command.run(Arguments(argv + 2, argv + argc));
                if (status != kToolUsageError) return status;
            }
    return PrintToolUsage(kUsage, false);
}
