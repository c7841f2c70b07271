/*
 * Builds ffmpeg and ffprobe command lines, runs them as peers and turns their text into maps and
 * numbers that the media tests compare against. Text answers are split into lines and then into
 * fields, and ProbeNumber turns the missing values into NaN so that later steps can test for them.
 * ProbeTimeline gathers format, packet and stream records first. Only then does it work out when
 * something is first shown or heard, and from that the corrected duration.
 */
#include "tests/media/input_test_support.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <sstream>

#include "tests/common/kept_peer_answers.h"
#include "tests/common/peer_tools.h"
#include "tests/common/probe_compact.h"

namespace pelvor::test {

std::vector<std::map<std::string, std::string>> ProbeRecords(const std::string& entries,
                                                             const std::filesystem::path& file,
                                                             const std::string& extra) {
    const std::string command = "ffprobe -v error -of compact=p=0 " + extra + " -show_entries " +
                                entries + " " + Quoted(file);
    // PeerOutput throws when the command exits with a nonzero status, so a Result built here
    // always stands for a run that succeeded.
    const std::string output = KeptPeerAnswer("ffprobe", command, {file}, [&command] {
        return Result{0, PeerOutput(command)};
    });
    std::vector<std::map<std::string, std::string>> records;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::map<std::string, std::string> record;
        std::istringstream fields(line);
        // A field is cut at its first '=', so "tag:a=b=c" keeps "b=c" as its value. Fields without
        // '=' are dropped, and a key repeated in one line keeps its last value.
        for (std::string field; std::getline(fields, field, '|');)
            if (const auto equals = field.find('='); equals != std::string::npos)
                record[field.substr(0, equals)] = field.substr(equals + 1);
        if (!record.empty()) records.push_back(record);
    }
    return records;
}

void MakeMediaInOneRun(const std::vector<MediaRecipe>& recipes) {
    std::string inputs, outputs;
    for (std::size_t i = 0; i < recipes.size(); ++i) {
        // Input numbers follow the order of the -i options, so a recipe must hold exactly one
        // input. A second one would shift the -map number of the recipes after it.
        inputs += recipes[i].input + " ";
        outputs += "-map " + std::to_string(i) + " " + recipes[i].output_options + " " +
                   Quoted(recipes[i].file) + " ";
    }
    PeerOutput("ffmpeg -nostdin -y -v error " + inputs + outputs);
}

double ProbeNumber(const std::string& text) {
    return text.empty() || text == "N/A" ? std::numeric_limits<double>::quiet_NaN()
                                         : std::stod(text);
}

double PeerDecodedAudioSeconds(const std::filesystem::path& file) {
    const std::string output =
        // Quiet: decoding errors of damaged files would land between the frame lines.
        PeerOutput("ffmpeg -nostdin -v quiet -i " + Quoted(file) + " -map 0:a:0 -f framemd5 -");
    double time_base = 0;
    long long ticks = 0;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // The prefix "#tb 0:" is six characters long, so "#tb 0: 1/44100" gives " 1" and "44100".
        // std::stod skips the leading space, and the time base becomes 1/44100 second.
        if (line.rfind("#tb 0:", 0) == 0) {
            const std::size_t slash = line.find('/');
            time_base = std::stod(line.substr(6, slash - 6)) / std::stod(line.substr(slash + 1));
        } else if (!line.empty() && line[0] != '#') {
            std::istringstream fields(line);
            std::string field;
            // A framemd5 line reads stream, dts, pts, duration, size, hash. Four reads leave the
            // duration in field, which is the only column summed.
            for (int i = 0; i < 4 && std::getline(fields, field, ','); ++i) {
            }
            ticks += std::stoll(field);
        }
    }
    // Ticks are summed as integers and scaled once, so no rounding piles up: 44 frames of 1024
    // ticks at 1/44100 make 45056 ticks, about 1.02 seconds. Without frames the result is 0.
    return static_cast<double>(ticks) * time_base;
}

std::filesystem::path MakeNoiseThenSilence(const std::filesystem::path& folder,
                                           const std::string& extension) {
    const std::string codec =
        extension == "mp3" ? "-c:a libmp3lame -q:a 2 -write_xing 0" : "-c:a aac -q:a 2";
    // anullsrc has no end of its own, so atrim cuts it to 3 seconds. Without that cut the concat
    // would never finish. Input 0 is the noise and goes first, for 4 seconds together.
    return MakeMedia("-f lavfi -i anoisesrc=d=1:a=0.5:r=44100 -f lavfi -i "
                     "anullsrc=r=44100:cl=mono -filter_complex "
                     "\"[1]atrim=0:3[s];[0][s]concat=n=2:v=0:a=1\" -ac 2 " +
                         codec,
                     folder / ("noise then silence." + extension));
}

namespace {

// Each video and audio stream starts with its first packet an edit list keeps: its picture
// shown, its first sample heard (the decoder drops the encoder's delay, and a Vorbis decoder
// plays nothing of the first packet it meets).
double EarliestShownTime(const PeerTimeline& timeline) {
    double first = std::numeric_limits<double>::infinity();
    std::set<int> started;
    std::set<int> met;
    for (const ProbeRecord& packet : timeline.packets) {
        const int index = std::atoi(packet.at("stream_index").c_str());
        const auto stream = timeline.streams.find(index);
        // Once a stream has started its later packets are passed over, so packet order in the file
        // decides which one counts, not the smallest timestamp.
        if (stream == timeline.streams.end() || started.count(index)) continue;
        const auto type = stream->second.find("codec_type");
        if (type == stream->second.end() || (type->second != "video" && type->second != "audio"))
            continue;
        const auto codec = stream->second.find("codec_name");
        // insert reports true only for the first packet met of a stream, so a Vorbis stream loses
        // just that one. It is marked as met even if it has no time or is flagged for discard.
        if (met.insert(index).second && codec != stream->second.end() && codec->second == "vorbis")
            continue;
        const double pts = ProbeNumber(packet.at("pts_time"));
        const double shown = std::isnan(pts) ? ProbeNumber(packet.at("dts_time")) : pts;
        // A 'D' flag marks a packet to be discarded. The stream is not marked as started here, so
        // its next usable packet is tried.
        if (std::isnan(shown) || packet.at("flags").find('D') != std::string::npos) continue;
        const auto skip = packet.find("skip_samples");
        // The skipped samples are turned into seconds and added to the packet's time. With 1024
        // samples at 44100 Hz, a packet at -0.023 is first heard at about 0.
        const double delay =
            skip == packet.end()
                ? 0
                : std::stod(skip->second) / ProbeNumber(stream->second.at("sample_rate"));
        started.insert(index);
        first = std::min(first, shown + delay);
    }
    return first;
}

} // namespace

PeerTimeline ProbeTimeline(const std::filesystem::path& file) {
    PeerTimeline timeline;
    for (auto& [section, record] : ProbeCompact(
             file, "-show_entries format=format_name,start_time,duration:"
                   "packet=stream_index,pts_time,dts_time,flags:packet_side_data=skip_samples:"
                   "stream=index,codec_type,codec_name,sample_rate")) {
        if (section == "packet")
            timeline.packets.push_back(std::move(record));
        else if (section == "stream")
            // A transport stream lists its streams twice, in its program and alone.
            timeline.streams[std::atoi(record["index"].c_str())] = std::move(record);
        else if (section == "format")
            timeline.format = std::move(record);
    }
    // This has to wait for the loop to end, because each packet is looked up in streams and a
    // packet whose stream record is not there yet would be ignored.
    timeline.first_shown = EarliestShownTime(timeline);
    // Without a format record the at() calls below would throw, so the duration stays 0.
    if (timeline.format.empty()) return timeline;
    const double duration = ProbeNumber(timeline.format.at("duration"));
    const double start = ProbeNumber(timeline.format.at("start_time"));
    // The duration is only ever lengthened. With a start of 0.54, a first_shown of 0.5 and a
    // duration of 1.0 the result is 1.04, while a first_shown after the start leaves 1.0. An
    // infinite first_shown or an unknown start keeps ffprobe's own figure.
    timeline.duration = std::isfinite(start) && std::isfinite(timeline.first_shown)
                            ? duration + std::max(0.0, start - timeline.first_shown)
                            : duration;
    return timeline;
}

} // namespace pelvor::test
