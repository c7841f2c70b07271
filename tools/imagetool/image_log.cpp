/*
 * Prints an image tree's log entries on standard error, one formatted line each, whatever their
 * kind.
 */
#include "image_log.h"

#include <cstdio>

namespace pelvor {

void PrintImageLog(TImageTree&, TLog_Kind, const std::string& text,
                   const std::vector<FormatArg>& params) {
    std::fprintf(stderr, "%s\n", SafeFormatArgs(text, params).c_str());
}

} // namespace pelvor
