// Stands in for FFmpeg's log output while it lives: keeps each formatted piece that reaches
// the callback (the line prefix of an FFmpeg object included).
#pragma once

#include <cstdarg>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

namespace pelvor::test {

class ReceivedPieces {
public:
    ReceivedPieces() {
        const std::lock_guard lock(Mutex());
        Stored().clear();
        av_log_set_callback(Receive);
    }
    ~ReceivedPieces() { av_log_set_callback(av_log_default_callback); }
    ReceivedPieces(const ReceivedPieces&) = delete;
    ReceivedPieces& operator=(const ReceivedPieces&) = delete;

    static std::vector<std::string> Pieces() {
        const std::lock_guard lock(Mutex());
        return Stored();
    }

private:
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::string>& Stored() {
        static std::vector<std::string> pieces;
        return pieces;
    }
    static void Receive(void* context, int level, const char* format, va_list args) {
        char line[1024];
        int print_prefix = 1;
        av_log_format_line2(context, level, format, args, line, sizeof line, &print_prefix);
        const std::lock_guard lock(Mutex());
        Stored().push_back(line);
    }
};

} // namespace pelvor::test
