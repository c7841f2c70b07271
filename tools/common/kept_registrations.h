// What a tool's commands register for the whole process: the log target, the disc-title
// adapter, the DVD demuxer, the DVD authoring of conversions, the picture loaders, our own
// FFmpeg items, FFmpeg's log level and flags, and the counts of FFmpeg's lines folded so far. A
// tool's own process starts with none of them set; the tests run the commands in their own process,
// one test after another, and each test must find them as the one before left them. Kept aside
// while a command runs, they are put back when it returns.
#pragma once

#include <memory>
#include <vector>

#include "foundation/log.h"
#include "media/codec_registry.h"
#include "media/conversion/video_converter.h"
#include "media/demux/dvd_input_format.h"
#include "media/ffmpeg_line_fold.h"
#include "media/streams/multimedia_interfaces.h"
#include "picture/loaders/image_loaders.h"

namespace pelvor {

class TKeptRegistrations {
public:
    // Takes every registration aside and sets FFmpeg's log to its defaults, as a fresh process
    // has them.
    TKeptRegistrations();
    // Drops what the command registered and puts the kept registrations back.
    ~TKeptRegistrations();
    TKeptRegistrations(const TKeptRegistrations&) = delete;
    TKeptRegistrations& operator=(const TKeptRegistrations&) = delete;

private:
    ILogTarget* FLogTarget;
    std::shared_ptr<IInputFileAdapter> FInputFileAdapter;
    std::shared_ptr<IConverterAuthoring> FConverterAuthoring;
    TDvdDemuxerImplementation FDvdDemuxer;
    std::vector<std::unique_ptr<TZELImageLoader>> FImageLoaders;
    std::vector<TRegistrableItem> FOwnItems;
    int FAvLogLevel;
    int FAvLogFlags;
    TFoldedFFmpegLines FFoldedLines;
};

} // namespace pelvor
