// The tools and peers a test process starts skip LeakSanitizer's scan at their exit; the test
// processes themselves, which run the same library code, keep theirs. The scan reads every
// writable page of the 140 libraries FFmpeg brings (libavcodec's and libubsan's six megabytes
// of zeroed data each, libcodec2's sixteen of tables): for a tool run of a tenth of a second it
// is two thirds of the page faults and half the time, and the tests start tools hundreds of
// times side by side, where page faults are what the processors wait on. The setting reaches
// only processes started after it: this process read its options when it started.
#include <cstdlib>
#include <string>

namespace {

const bool kChildrenSkipLeakScan = [] {
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string inherited = options ? std::string(options) + ":" : std::string();
    return setenv("ASAN_OPTIONS", (inherited + "detect_leaks=0").c_str(), 1) == 0;
}();

} // namespace
