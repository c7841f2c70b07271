// FFmpeg's default log callback keeps, for the whole process, the last line it printed and how
// often that line came again since (AV_LOG_SKIP_REPEATED): a tool's command run in the test
// process would find the last line of the command before it, hold back its own first line when
// it is the same, or print the count of the one before. Two lines of ours, printed where
// nothing reads them, leave the callback with nothing a command prints, as in a fresh process.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

namespace pelvor::test {

inline void PrintThroughDefaultLogCallback(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    av_log_default_callback(nullptr, AV_LOG_INFO, format, arguments);
    va_end(arguments);
}

inline void ForgetFFmpegRepeatedLine() {
    std::fflush(stderr);
    const int saved = dup(2);
    const int discard = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(discard, 2);
    const int level = av_log_get_level();
    av_log_set_level(AV_LOG_INFO);
    PrintThroughDefaultLogCallback("%s", "tools in process: the line before is forgotten\n");
    PrintThroughDefaultLogCallback("%s", "tools in process: and so is its count\n");
    av_log_set_level(level);
    dup2(saved, 2);
    close(saved);
    close(discard);
}

// A tool entry (tools_in_process.h) run after the line before is forgotten.
template <int (*entry)(int argc, char** argv)>
int RunForgettingFFmpegRepeatedLine(int argc, char** argv) {
    ForgetFFmpegRepeatedLine();
    return entry(argc, argv);
}

} // namespace pelvor::test
