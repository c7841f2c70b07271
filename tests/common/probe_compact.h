// ffprobe's records of a file in its compact form. ffprobe only reads the file, so its answer
// is kept per build tree (kept_peer_answers.h): the shards and executables asking the same of
// the same bytes ask it once.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/peer_tools.h"

namespace pelvor::test {

using CompactRecords = std::vector<std::pair<std::string, ProbeRecord>>;

// Each line of ffprobe's compact output: its section name and fields.
inline CompactRecords ParseCompactRecords(const std::string& text) {
    CompactRecords records;
    std::istringstream lines(text);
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

// `ffprobe -v error ARGUMENTS -of compact FILE`: each record's section name and fields
// (a "-v" among the arguments wins over the first), answered in the test process where it
// can be (tests/media/probe_in_process.h, which defines this). FILE may also be what
// ARGUMENTS make of it other than a file (a filter graph after "-f lavfi"), which is asked
// afresh.
CompactRecords ProbeCompact(const std::filesystem::path& file, const std::string& arguments);

} // namespace pelvor::test
