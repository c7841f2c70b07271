// FFmpeg's lines folded by their pattern: a damaged stream's decoder complains at every frame
// it meets, in words that change only with their numbers ("Number of bands (45) exceeds limit
// (40)"), and a damaged stretch would otherwise bury the log under thousands of such lines.
// The first few of each pattern from each kind of object are said where they fall; the rest
// are counted and said once, with their count, when the job that read them ends.
#pragma once

#include <map>
#include <string>
#include <utility>

extern "C" {
#include <libavutil/log.h>
}

namespace pelvor {

// How many lines of one pattern came, and the gravest level among them (FFmpeg's levels fall
// as they grow graver), which their count is said at.
struct TFoldedFFmpegPattern {
    long long count = 0;
    int level = AV_LOG_TRACE;
};
// By object kind ("aac", "mpegts") and pattern.
using TFoldedFFmpegLines = std::map<std::pair<std::string, std::string>, TFoldedFFmpegPattern>;

// Whether the line FFmpeg logs with `format` about `context` (an FFmpeg object or null) at
// `level` is to be said; a line not said is counted. Lines of no object, lines above FFmpeg's
// log level (nobody sees them) and patterns of no words of their own ("%s": our own
// demuxers' lines, each its own text) are always said and count for nothing.
bool TakeFFmpegLine(void* context, int level, const char* format);

// Says, through FFmpeg's log, how many lines of each pattern were not said, and starts
// counting afresh.
void ReportFoldedFFmpegLines();

// The counts so far, taken out (counting starts afresh, as in a new process) and put back: a
// job run within a longer-lived process folds only its own lines.
TFoldedFFmpegLines TakeFoldedFFmpegLines();
void RestoreFoldedFFmpegLines(TFoldedFFmpegLines lines);

} // namespace pelvor
