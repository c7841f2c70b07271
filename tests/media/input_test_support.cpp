#include "tests/media/input_test_support.h"

#include <algorithm>
#include <cmath>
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

double ProbeFirstDts(const std::filesystem::path& file) {
    double first = std::numeric_limits<double>::infinity();
    for (const char* type : {"v", "a"})
        for (const auto& packet :
             ProbeRecords("packet=dts_time", file, "-select_streams " + std::string(type)))
            if (const double dts = ProbeNumber(packet.at("dts_time")); !std::isnan(dts))
                first = std::min(first, dts);
    return first;
}

double ProbeTimelineDuration(const std::filesystem::path& file) {
    const auto records = ProbeRecords("format=start_time,duration", file);
    if (records.empty()) return 0;
    const double duration = ProbeNumber(records[0].at("duration"));
    const double start = ProbeNumber(records[0].at("start_time"));
    const double first = ProbeFirstDts(file);
    return std::isfinite(start) && std::isfinite(first) ? duration + std::max(0.0, start - first)
                                                        : duration;
}

} // namespace pelvor::test
