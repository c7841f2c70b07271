// Media files made by shell commands (ffmpeg) once per build tree, and ffprobe's records of
// them.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"

namespace pelvor::test {

using ProbeRecord = std::map<std::string, std::string>;

// The build tree's folder tests/NAME, filled by running the commands `commands(folder)`
// gives, in turn, once per build tree.
template <typename Commands> fs::path MakeMediaOnce(const std::string& name, Commands commands) {
    const fs::path folder = fs::path(PELVOR_BINARY_DIR) / "tests" / name;
    MakeOnceUnderLock(folder, [&](const fs::path& f) {
        fs::create_directories(f);
        for (const std::string& command : commands(f)) {
            const Result made = RunPeer(command);
            if (made.Status != 0) throw std::runtime_error(command + ": " + made.Output);
        }
        RunPeer("touch " + Quote(f / "complete"));
    });
    return folder;
}

// `ffprobe -v error ARGUMENTS -of compact FILE`: each record's section name and fields.
inline std::vector<std::pair<std::string, ProbeRecord>> ProbeCompact(const fs::path& file,
                                                                     const std::string& arguments) {
    std::vector<std::pair<std::string, ProbeRecord>> records;
    std::istringstream lines(
        RunPeer("ffprobe -v error " + arguments + " -of compact " + Quote(file)).Output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string section, field;
        std::getline(fields, section, '|');
        ProbeRecord record;
        while (std::getline(fields, field, '|'))
            if (const auto eq = field.find('='); eq != std::string::npos)
                record[field.substr(0, eq)] = field.substr(eq + 1);
        records.emplace_back(std::move(section), std::move(record));
    }
    return records;
}

} // namespace pelvor::test
