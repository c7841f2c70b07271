// Start-up of the media layer over FFmpeg.
//
// FFmpeg is linked at build time, so loading is a check: each library found at run time
// must have the major version of the headers the program was built with and a minor that
// is not older. Until a load succeeds the media features stay unavailable; callers ask
// FFmpegLibrariesLoaded(). FFmpeg 5.1 needs no registration calls and locks itself.
#pragma once

#include <functional>

namespace pelvor {

enum class FFmpegLibrary { AvUtil, AvCodec, AvFormat, SwResample, SwScale };

// Versions are packed as FFmpeg packs them: major << 16 | minor << 8 | micro.
using FFmpegVersionSource = std::function<unsigned(FFmpegLibrary)>;

// The version the linked library reports at run time (avutil_version() and its kin).
unsigned RunningFFmpegVersion(FFmpegLibrary library);

// Checks avutil, avcodec, avformat and swresample in that order, stopping at the first
// that does not fit and logging "lib... failed to load - ..." as an error; with
// `WithScaler` also swscale, whose misfit is only a warning and whose fit binds the scaler
// and its rescaler cache (rescaler_cache.h). True when the four required libraries fit.
// Registers nothing and caches nothing.
bool LoadFFmpegDlls(bool WithScaler, const FFmpegVersionSource& running = RunningFFmpegVersion);

// LoadFFmpegDlls, then, after a successful check, registers
// the program's own items (codec_registry.h). The check runs once: later
// calls answer the cached result, and a call without `Force` before any successful load
// answers false without checking. Safe to call from several threads at once.
bool LoadFFmpegLibraries(bool Force = true, bool WithScaler = false,
                         const FFmpegVersionSource& running = RunningFFmpegVersion);

// Forgets the loaded state (the next load checks again), frees the rescaler cache and
// disables the log hook; answers true.
bool UnloadFFmpegLibraries();

bool FFmpegLibrariesLoaded();

} // namespace pelvor
