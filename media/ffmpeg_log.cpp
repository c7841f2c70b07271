#include "media/ffmpeg_log.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdarg>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "foundation/debug_out.h"
#include "media/ffmpeg_line_fold.h"

namespace pelvor {
namespace {

// What one thread has formatted of a line FFmpeg has not ended yet.
struct PendingLine {
    std::vector<char> buffer = std::vector<char>(1024);
    std::string text;
    int print_prefix = 1; // av_log_format_line2's state: the next piece starts a line
};

// Formats one piece into the thread's buffer, growing it when the piece is longer.
std::string_view FormatPiece(PendingLine& pending, void* context, int level, const char* format,
                             va_list args) {
    const int prefix_state = pending.print_prefix;
    va_list first_try;
    va_copy(first_try, args);
    int length =
        av_log_format_line2(context, level, format, first_try, pending.buffer.data(),
                            static_cast<int>(pending.buffer.size()), &pending.print_prefix);
    va_end(first_try);
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) >= pending.buffer.size()) {
        pending.buffer.resize(static_cast<std::size_t>(length) + 1);
        pending.print_prefix = prefix_state;
        length =
            av_log_format_line2(context, level, format, args, pending.buffer.data(),
                                static_cast<int>(pending.buffer.size()), &pending.print_prefix);
        if (length < 0) return {};
    }
    return {pending.buffer.data(),
            std::min<std::size_t>(static_cast<std::size_t>(length), pending.buffer.size() - 1)};
}

void ForwardToDebugOut(void* context, int level, const char* format, va_list args) {
    if (level > av_log_get_level()) return;
    thread_local PendingLine pending;
    pending.text += FormatPiece(pending, context, level, format, args);
    std::size_t end = 0;
    while ((end = pending.text.find('\n')) != std::string::npos) {
        DebugOut(std::string_view(pending.text).substr(0, end));
        pending.text.erase(0, end + 1);
    }
}

std::atomic<bool> forward_to_debug_out{false};
// The object whose lines this thread drops while a TQuietFFmpegObject lives.
thread_local const void* quiet_object = nullptr;
// Every line of this thread is dropped.
thread_local bool quiet_thread = false;

// The error lines logged on this thread while DispatchLine is FFmpeg's callback.
thread_local long long error_lines = 0;

void DispatchLine(void* context, int level, const char* format, va_list args) {
    if (level <= AV_LOG_ERROR) ++error_lines;
    if (quiet_thread || (context && context == quiet_object)) return;
    if (!TakeFFmpegLine(context, level, format)) return;
    if (forward_to_debug_out)
        ForwardToDebugOut(context, level, format, args);
    else
        av_log_default_callback(context, level, format, args);
}

} // namespace

TFFmpegErrorLines::TFFmpegErrorLines() : FBefore(error_lines) {}

void TFFmpegErrorLines::Watch() {
    av_log_set_callback(DispatchLine);
}

int TFFmpegErrorLines::count() const {
    return static_cast<int>(std::min<long long>(error_lines - FBefore, INT_MAX));
}

TQuietFFmpegObject::TQuietFFmpegObject(const void* object) : FPrevious(quiet_object) {
    av_log_set_callback(DispatchLine);
    quiet_object = object;
}

TQuietFFmpegObject::~TQuietFFmpegObject() {
    quiet_object = FPrevious;
}

TQuietFFmpegThread::TQuietFFmpegThread() : FPrevious(quiet_thread) {
    av_log_set_callback(DispatchLine);
    quiet_thread = true;
}

TQuietFFmpegThread::~TQuietFFmpegThread() {
    quiet_thread = FPrevious;
}

bool FFmpegThreadQuiet() {
    return quiet_thread;
}

void AvLog(void* context, int level, std::string_view text) {
    // FFmpeg prefixes a line with its object's name only after a line end: a message that
    // left its line open would take the next one's prefix and run into it.
    const bool ends_line = text.ends_with('\n');
    const int length = static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX - 1));
    av_log(context, level, ends_line ? "%.*s" : "%.*s\n", length, text.data());
}

void SetFFmpegLogCallback(bool Enable) {
    forward_to_debug_out = Enable;
    av_log_set_callback(DispatchLine);
}

} // namespace pelvor
