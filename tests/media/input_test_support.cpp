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

double PeerDecodedAudioSeconds(const std::filesystem::path& file) {
    const std::string output =
        // Quiet: decoding errors of damaged files would land between the frame lines.
        PeerOutput("ffmpeg -nostdin -v quiet -i " + Quoted(file) + " -map 0:a:0 -f framemd5 -");
    double time_base = 0;
    long long ticks = 0;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("#tb 0:", 0) == 0) {
            const std::size_t slash = line.find('/');
            time_base = std::stod(line.substr(6, slash - 6)) / std::stod(line.substr(slash + 1));
        } else if (!line.empty() && line[0] != '#') {
            std::istringstream fields(line);
            std::string field;
            for (int i = 0; i < 4 && std::getline(fields, field, ','); ++i) {
            }
            ticks += std::stoll(field);
        }
    }
    return static_cast<double>(ticks) * time_base;
}

std::filesystem::path MakeNoiseThenSilence(const std::filesystem::path& folder,
                                           const std::string& extension) {
    const std::string codec =
        extension == "mp3" ? "-c:a libmp3lame -q:a 2 -write_xing 0" : "-c:a aac -q:a 2";
    return MakeMedia("-f lavfi -i anoisesrc=d=1:a=0.5:r=44100 -f lavfi -i "
                     "anullsrc=r=44100:cl=mono -filter_complex "
                     "\"[1]atrim=0:3[s];[0][s]concat=n=2:v=0:a=1\" -ac 2 " +
                         codec,
                     folder / ("noise then silence." + extension));
}

double ProbeFirstDts(const std::filesystem::path& file) {
    double first = std::numeric_limits<double>::infinity();
    for (const char* type : {"v", "a"}) {
        const auto records = ProbeRecords(
            "packet=stream_index,dts_time:packet_side_data=skip_samples:stream=index,sample_rate",
            file, "-select_streams " + std::string(type));
        std::map<std::string, double> rates;
        for (const auto& record : records)
            if (record.count("sample_rate"))
                rates[record.at("index")] = ProbeNumber(record.at("sample_rate"));
        for (const auto& packet : records) {
            if (!packet.count("dts_time")) continue;
            const double dts = ProbeNumber(packet.at("dts_time"));
            if (std::isnan(dts)) continue;
            // The first sample heard: the decoder drops the encoder's delay.
            const auto skip = packet.find("skip_samples");
            const double delay = skip == packet.end()
                                     ? 0
                                     : std::stod(skip->second) / rates[packet.at("stream_index")];
            first = std::min(first, dts + delay);
        }
    }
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
