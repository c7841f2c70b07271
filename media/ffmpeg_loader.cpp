/*
 * Checks that the FFmpeg libraries found at run time fit the headers of the build, and keeps a
 * success until it is unloaded. LoadFFmpegLibraries works under load_mutex: LoadFFmpegDlls walks
 * the rows of kLibraries, then the program's own items are registered, and then libraries_loaded
 * is set. A scaler first asked for after that is checked by itself. A failed load sets neither
 * flag, so the next forced call checks again.
 */
#include "media/ffmpeg_loader.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "foundation/log.h"
#include "media/codec_registry.h"
#include "media/ffmpeg_log.h"
#include "media/rescaler_cache.h"

namespace pelvor {
namespace {

struct LibraryCheck {
    FFmpegLibrary library;
    unsigned built;
    // Called through RunningFFmpegVersion; the checks ask the version source they are given, which
    // need not come here.
    unsigned (*running)();
    bool required; // a misfit makes the media layer unavailable
    void (*report_misfit)(const std::string& reason);
};

// In checking order; the scaler is checked only when asked for.
constexpr LibraryCheck kLibraries[] = {
    {FFmpegLibrary::AvUtil, LIBAVUTIL_VERSION_INT, avutil_version, true,
     [](const std::string& reason) {
         AddLogFmt(LK_ERROR, "libavutil failed to load - %s", reason);
     }},
    {FFmpegLibrary::AvCodec, LIBAVCODEC_VERSION_INT, avcodec_version, true,
     [](const std::string& reason) {
         AddLogFmt(LK_ERROR, "libavcodec failed to load - %s", reason);
     }},
    {FFmpegLibrary::AvFormat, LIBAVFORMAT_VERSION_INT, avformat_version, true,
     [](const std::string& reason) {
         AddLogFmt(LK_ERROR, "libavformat failed to load - %s", reason);
     }},
    {FFmpegLibrary::SwResample, LIBSWRESAMPLE_VERSION_INT, swresample_version, true,
     [](const std::string& reason) {
         AddLogFmt(LK_ERROR, "libswresample failed to load - %s", reason);
     }},
    {FFmpegLibrary::SwScale, LIBSWSCALE_VERSION_INT, swscale_version, false,
     [](const std::string& reason) {
         AddLogFmt(LK_WARNING, "libswscale failed to load - %s", reason);
     }},
};

std::mutex load_mutex;
// Written under load_mutex, but atomic because FFmpegLibrariesLoaded reads it without the lock.
std::atomic<bool> libraries_loaded{false};
bool scaler_checked = false; // guarded by load_mutex

std::string VersionText(unsigned version) {
    return std::to_string(AV_VERSION_MAJOR(version)) + "." +
           std::to_string(AV_VERSION_MINOR(version)) + "." +
           std::to_string(AV_VERSION_MICRO(version));
}

// The micro number plays no part. Built for 59.27, a running 59.37 fits, while 59.20 and 60.3 do
// not.
bool VersionFits(unsigned built, unsigned running) {
    return AV_VERSION_MAJOR(running) == AV_VERSION_MAJOR(built) &&
           AV_VERSION_MINOR(running) >= AV_VERSION_MINOR(built);
}

bool CheckLibrary(const LibraryCheck& check, const FFmpegVersionSource& running) {
    const unsigned found = running(check.library);
    if (VersionFits(check.built, found)) return true;
    check.report_misfit("version " + VersionText(found) + " found, built for " +
                        VersionText(check.built));
    return false;
}

// Binds the scaler when its version fits; a misfit only warns.
void CheckScaler(const FFmpegVersionSource& running) {
    // The scaler's is the one row not required, so this loop checks nothing else.
    for (const LibraryCheck& check : kLibraries)
        if (!check.required && CheckLibrary(check, running)) LoadScalerLibrary();
}

} // namespace

unsigned RunningFFmpegVersion(FFmpegLibrary library) {
    // Each FFmpegLibrary value needs its row in kLibraries, as the iterator found is dereferenced
    // directly.
    const auto check =
        std::find_if(std::begin(kLibraries), std::end(kLibraries),
                     [library](const LibraryCheck& c) { return c.library == library; });
    return check->running();
}

bool LoadFFmpegDlls(bool WithScaler, const FFmpegVersionSource& running) {
    for (const LibraryCheck& check : kLibraries)
        if (check.required && !CheckLibrary(check, running)) return false;
    // The result stays true whatever the scaler's check finds.
    if (WithScaler) CheckScaler(running);
    return true;
}

bool LoadFFmpegLibraries(bool Force, bool WithScaler, const FFmpegVersionSource& running) {
    const std::lock_guard lock(load_mutex);
    if (!libraries_loaded) {
        if (!Force) return false;
        if (!LoadFFmpegDlls(WithScaler, running)) return false;
        // Comes before the flag is set, so a thread that sees FFmpegLibrariesLoaded answer true
        // finds the items registered. It runs again when a load follows an unload.
        RegisterOwnItemTable();
        libraries_loaded = true;
        // LoadFFmpegDlls has just checked the scaler if it was asked for; this keeps the step
        // below from checking it twice.
        scaler_checked = WithScaler;
    }
    // A decoder meeting damage may say one complaint for every piece of a picture (a zeroed
    // stretch: hundreds of lines); said once with its count, as ffmpeg says it. Set at every
    // start-up: a tool's command run in the tests' process finds the flags reset.
    av_log_set_flags(av_log_get_flags() | AV_LOG_SKIP_REPEATED);
    if (WithScaler && !scaler_checked) {
        CheckScaler(running);
        // Set after a misfit too, so the warning is not repeated on every later call.
        scaler_checked = true;
    }
    return true;
}

bool UnloadFFmpegLibraries() {
    const std::lock_guard lock(load_mutex);
    // DispatchLine stays FFmpeg's callback; it just hands lines to FFmpeg's default output again.
    SetFFmpegLogCallback(false);
    UnloadScalerLibrary();
    libraries_loaded = false;
    scaler_checked = false;
    return true;
}

bool FFmpegLibrariesLoaded() {
    return libraries_loaded;
}

} // namespace pelvor
