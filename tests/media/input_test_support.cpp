#include "tests/media/input_test_support.h"

#include <limits>
#include <sstream>

namespace pelvor::test {

std::vector<std::map<std::string, std::string>> ProbeRecords(const std::string& entries,
                                                             const std::filesystem::path& file,
                                                             const std::string& extra) {
    const std::string output = PeerOutput("ffprobe -v error -of compact=p=0 " + extra +
                                          " -show_entries " + entries + " " + Quoted(file));
    std::vector<std::map<std::string, std::string>> records;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::map<std::string, std::string> record;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '|');)
            if (const auto equals = field.find('='); equals != std::string::npos)
                record[field.substr(0, equals)] = field.substr(equals + 1);
        if (!record.empty()) records.push_back(record);
    }
    return records;
}

double ProbeNumber(const std::string& text) {
    return text.empty() || text == "N/A" ? std::numeric_limits<double>::quiet_NaN()
                                         : std::stod(text);
}

double ProbeDuration(const std::filesystem::path& file) {
    const auto records = ProbeRecords("format=duration", file);
    return records.empty() ? 0 : ProbeNumber(records[0].at("duration"));
}

} // namespace pelvor::test
