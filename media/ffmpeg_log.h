// The media layer's texts through FFmpeg's log, and FFmpeg's log to the developer trace.
//
// Our own codecs and demuxers report through AvLog and AvLogFormat with FFmpeg's levels
// (AV_LOG_ERROR 16, AV_LOG_INFO 32), so their lines appear among FFmpeg's own.
#pragma once

#include <exception>
#include <string_view>

#include "foundation/format.h"

namespace pelvor {

// Logs `text` as one whole line, ended when it is not: it is the data of the format, never
// the format itself, so "%" in it is harmless. `context` is an FFmpeg object whose class
// names the line, or null.
void AvLog(void* context, int level, std::string_view text);

// Formats with Format's placeholders first; a formatting failure drops the line, it never
// reaches the caller.
template <typename... Args>
void AvLogFormat(void* context, int level, std::string_view pattern, const Args&... args) {
    try {
        AvLog(context, level, Format(pattern, args...));
    } catch (const std::exception&) {
    }
}

// Enabled, every FFmpeg line at or below FFmpeg's log level goes to DebugOut, one whole
// line per call even when FFmpeg writes it in pieces; disabled, FFmpeg's default output
// returns. Off unless someone enables it.
void SetFFmpegLogCallback(bool Enable);

// While it lives, what FFmpeg logs on this thread about `object` is dropped: a question
// asked of FFmpeg by trying (will this muxer take two streams?) must not print the refusal
// that answers it. Lines about other objects pass as before.
class TQuietFFmpegObject {
public:
    explicit TQuietFFmpegObject(const void* object);
    ~TQuietFFmpegObject();
    TQuietFFmpegObject(const TQuietFFmpegObject&) = delete;
    TQuietFFmpegObject& operator=(const TQuietFFmpegObject&) = delete;

private:
    const void* FPrevious;
};

// While it lives, every line FFmpeg logs on this thread is dropped, whoever logs it: a file
// read a second time (to measure its picture times) must not repeat what the first reading
// says of it.
class TQuietFFmpegThread {
public:
    TQuietFFmpegThread();
    ~TQuietFFmpegThread();
    TQuietFFmpegThread(const TQuietFFmpegThread&) = delete;
    TQuietFFmpegThread& operator=(const TQuietFFmpegThread&) = delete;

private:
    bool FPrevious;
};

// Counts the error lines (AV_LOG_ERROR or worse) logged on this thread while it lives, by
// FFmpeg or through AvLog, quiet ones too: a demuxer that passes over damaged data says so at
// that level as it reads, in words of its own. Lines are counted once Watch put this layer
// in FFmpeg's log (a test that puts its own there counts none).
class TFFmpegErrorLines {
public:
    TFFmpegErrorLines();
    int count() const;
    static void Watch();

private:
    long long FBefore;
};

// Whether a TQuietFFmpegThread lives on this thread: the file is read a second time, and the
// checks that read its index ahead of FFmpeg keep their lines too.
bool FFmpegThreadQuiet();

} // namespace pelvor
