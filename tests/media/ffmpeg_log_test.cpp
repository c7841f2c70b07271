#include "media/ffmpeg_log.h"

#include <cstdarg>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/media/ffmpeg_log_pieces.h"

extern "C" {
#include <libavutil/log.h>
}

namespace pelvor {
namespace ffmpeg_log_test {

using test::ReceivedPieces;

// The text is no format, and every message is a whole line whether it ends its own or not:
// FFmpeg's next line would otherwise run on without its object's prefix.
TEST(AvLog, TextReachesTheCallbackAsWholeLines) {
    const ReceivedPieces received;
    AvLog(nullptr, AV_LOG_ERROR, "100% sure: %s %n %d");
    AvLog(nullptr, AV_LOG_ERROR, "ended already\n");
    AvLogFormat(nullptr, AV_LOG_INFO, "%s has %d streams", "film.mkv", 3);
    AvLogFormat(nullptr, AV_LOG_INFO, "%d streams", "not a number"); // dropped, no exception
    EXPECT_EQ(ReceivedPieces::Pieces(),
              (std::vector<std::string>{"100% sure: %s %n %d\n", "ended already\n",
                                        "film.mkv has 3 streams\n"}));
}

// Long lines, written by FFmpeg in pieces, from several threads at once: each arrives as one
// whole trace line; lines above FFmpeg's log level do not arrive.
TEST(FFmpegLogHook, LinesFromManyThreadsArriveWhole) {
    constexpr int kThreads = 6;
    constexpr int kLines = 40;
    const std::string long_part(3000, 'x');
    setenv("PELVOR_DEBUG", "1", 1); // trace lines are shown
    testing::internal::CaptureStderr();
    SetFFmpegLogCallback(true);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &long_part] {
            for (int i = 0; i < kLines; ++i) {
                av_log(nullptr, AV_LOG_WARNING, "thread %d ", t);
                av_log(nullptr, AV_LOG_DEBUG, "hidden %d\n", i);
                av_log(nullptr, AV_LOG_WARNING, "line %d %s", i, long_part.c_str());
                AvLog(nullptr, AV_LOG_ERROR, " end\n");
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    SetFFmpegLogCallback(false);
    const std::string output = testing::internal::GetCapturedStderr();
    unsetenv("PELVOR_DEBUG");

    std::map<std::string, int> arrived;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        ++arrived[line];
    std::map<std::string, int> expected;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kLines; ++i)
            ++expected["thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                       long_part + " end"];
    EXPECT_EQ(arrived, expected);
}

} // namespace ffmpeg_log_test
} // namespace pelvor
