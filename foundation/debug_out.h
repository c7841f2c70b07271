// Trace lines for a developer. Like a debugger's output window, they are seen only by someone
// who asks for them: with PELVOR_DEBUG set in the environment they go to the standard error
// stream, otherwise nowhere (a user's terminal and the test logs stay readable).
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
