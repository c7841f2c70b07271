// What every command-line tool does with its usage text: "--help" prints it on standard output
// and succeeds; missing or wrong arguments print it on standard error and exit with 2, which
// scripts tell apart from 1, a job that ran and failed.
#pragma once

#include <cstdio>
#include <string_view>

namespace pelvor {

inline constexpr int kToolUsageError = 2;

inline bool AsksForHelp(int argc, char** argv) {
    return argc == 2 && std::string_view(argv[1]) == "--help";
}

// `usage` ends in a newline; answers the tool's exit status.
inline int PrintToolUsage(const char* usage, bool asked) {
    std::fputs(usage, asked ? stdout : stderr);
    return asked ? 0 : kToolUsageError;
}

} // namespace pelvor
