// Trace lines for a developer: written to the standard error stream, which is where a
// debugger or a terminal shows them on Linux.
#pragma once

#include <string_view>

#include "foundation/format.h"

namespace pelvor {

void DebugOut(std::string_view text);

// Formats, then DebugOut; a bad placeholder raises FormatError, unlike SafeFormat.
template <typename... Args> void DebugOutFmt(std::string_view pattern, const Args&... args) {
    DebugOut(Format(pattern, args...));
}

} // namespace pelvor
