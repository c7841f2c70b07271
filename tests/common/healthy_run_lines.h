// What a run over a healthy source must not say: every warning or error line, whatever it
// says (damage, a gap filled, pictures dropped, sound repeated), but the lines its row
// expects. One check for every table of healthy sources, however the lines were caught: a
// recording log, or a tool's output, which shows warnings and errors alone.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "tests/common/recording_log.h"

namespace pelvor::test {

namespace healthy_run_lines {
inline bool Expected(const std::string& line, const std::vector<std::string>& expected) {
    for (const std::string& part : expected)
        if (line.find(part) != std::string::npos) return true;
    return false;
}
} // namespace healthy_run_lines

// The lines of `logged` said as a warning or worse that hold no part of `expected`, one a
// line; empty when there are none.
inline std::string UnexpectedLines(const std::vector<LoggedLine>& logged,
                                   const std::vector<std::string>& expected = {}) {
    std::string lines;
    for (const LoggedLine& line : logged)
        if (line.kind >= LK_WARNING && !healthy_run_lines::Expected(line.text, expected))
            lines += line.text + "\n";
    return lines;
}

// The same of a tool's output: every line that holds no part of `expected`.
inline std::string UnexpectedLines(const std::string& printed,
                                   const std::vector<std::string>& expected = {}) {
    std::string lines;
    std::istringstream in(printed);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && !healthy_run_lines::Expected(line, expected)) lines += line + "\n";
    return lines;
}

} // namespace pelvor::test
