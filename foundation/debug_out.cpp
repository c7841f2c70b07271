#include "foundation/debug_out.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace pelvor {

void DebugOut(std::string_view text) {
    if (!std::getenv("PELVOR_DEBUG")) return;
    // One write per line, so lines of several threads do not interleave.
    const std::string line = std::string(text) + '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace pelvor
