// FFmpeg's lines folded by their pattern: a damaged stream's decoder complains at every frame
// it meets, in words that change only with their numbers ("Number of bands (45) exceeds limit
// (40)"), and a damaged stretch would otherwise bury the log under thousands of such lines.
// The first few of each pattern from each kind of object are said where they fall; the rest
// are counted and said once, with their count, when the job that read them ends.
#pragma once

namespace pelvor {

// Whether the line FFmpeg logs with `format` about `context` (an FFmpeg object or null) at
// `level` is to be said; a line not said is counted. Lines of no object, lines above FFmpeg's
// log level (nobody sees them) and patterns of no words of their own ("%s": our own
// demuxers' lines, each its own text) are always said and count for nothing.
bool TakeFFmpegLine(void* context, int level, const char* format);

// Says, through FFmpeg's log, how many lines of each pattern were not said, and starts
// counting afresh.
void ReportFoldedFFmpegLines();

} // namespace pelvor
