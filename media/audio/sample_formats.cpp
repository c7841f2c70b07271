/*
 * Looks up a sample format in a constant table whose rows stand one place after their number, so
 * that -1 reaches row 0 and 8 ("fltp") row 9.
 */
#include "media/audio/sample_formats.h"

namespace pelvor {
namespace {

// Indexed by format number + 1.
constexpr TSampleFormatDescriptor kSampleFormatRows[] = {
    {"none", 0, 0, false, -1}, {"u8", 8, 1, false, 5},   {"s16", 16, 2, false, 6},
    {"s32", 32, 4, false, 7},  {"flt", 32, 4, false, 8}, {"dbl", 64, 8, false, 9},
    {"u8p", 8, 1, true, 0},    {"s16p", 16, 2, true, 1}, {"s32p", 32, 4, true, 2},
    {"fltp", 32, 4, true, 3},  {"dblp", 64, 8, true, 4},
};

} // namespace

const TSampleFormatDescriptor& SampleFormatDescriptor(std::int32_t format) {
    // Format 10 would index row 11, one past the table's end.
    if (format < kSampleFmtNone || format > kSampleFmtDblp) return kSampleFormatRows[0];
    return kSampleFormatRows[format + 1];
}

} // namespace pelvor
