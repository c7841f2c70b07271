/*
 * Moves the process-wide registrations into members on construction and puts them back on
 * destruction, with a reset to defaults in between. Objects of this class therefore have to be
 * nested, the last one made being the first destroyed.
 */
#include "tools/common/kept_registrations.h"

#include <utility>

extern "C" {
#include <libavutil/log.h>
}

namespace pelvor {

// Everything is read here before the body clears it.
TKeptRegistrations::TKeptRegistrations()
    : FLogTarget(GlobalLogTarget()), FInputFileAdapter(InputFileAdapter()),
      FConverterAuthoring(ConverterAuthoring()), FDvdDemuxer(DvdDemuxerImplementation()),
      FImageLoaders(TakeImageLoaders()), FOwnItems(RegisteredOwnItems()),
      FAvLogLevel(av_log_get_level()), FAvLogFlags(av_log_get_flags()),
      FFoldedLines(TakeFoldedFFmpegLines()) {
    ClearOwnFFmpegItems();
    SetGlobalLogTarget(nullptr);
    RegisterInputFileAdapter(nullptr);
    RegisterConverterAuthoring(nullptr);
    SetDvdDemuxerImplementation(nullptr, nullptr);
    av_log_set_level(AV_LOG_INFO);
    av_log_set_flags(0);
}

TKeptRegistrations::~TKeptRegistrations() {
    RestoreFoldedFFmpegLines(std::move(FFoldedLines));
    av_log_set_flags(FAvLogFlags);
    av_log_set_level(FAvLogLevel);
    SetDvdDemuxerImplementation(FDvdDemuxer.probe, FDvdDemuxer.create);
    RegisterConverterAuthoring(std::move(FConverterAuthoring));
    RegisterInputFileAdapter(std::move(FInputFileAdapter));
    SetGlobalLogTarget(FLogTarget);
    // What the command registered goes first, or the kept loaders would join it; they then return
    // in their old order.
    ClearImageLoaders();
    for (auto& loader : FImageLoaders)
        RegisterImageLoader(std::move(loader));
    ClearOwnFFmpegItems();
    for (const TRegistrableItem& own : FOwnItems)
        RegisterOwnFFmpegItem(own.format_type, own.item, own.First);
}

} // namespace pelvor
