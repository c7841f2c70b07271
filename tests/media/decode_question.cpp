#include "tests/media/decode_question.h"

#include <filesystem>
#include <vector>

#include "tests/media/command_words.h"

namespace pelvor::test {
namespace {

// The output arguments that choose the output's form.
struct OutputWords {
    std::string format;
    bool pan = false;
    bool float_codec = false;
};

// The output arguments, each with its value; false where a word is not one of them.
bool ReadOutputOption(const std::string& word, const std::string& value, DecodeQuestion& q,
                      OutputWords& output) {
    if (word == "-map" && q.stream.empty() && value.rfind("0:", 0) == 0 && value.size() > 2) {
        q.stream = value.substr(2);
    } else if (word == "-fps_mode" && value == "passthrough") {
        q.passthrough = true;
    } else if (word == "-enc_time_base" && value == "-1") {
        q.stream_time_base = true;
    } else if (word == "-enc_time_base:v" && value == "-1") {
        q.video_time_base = true;
    } else if (word == "-af" && value == "pan=mono|c0=c0") {
        output.pan = true;
    } else if (word == "-f" && output.format.empty()) {
        output.format = value;
    } else if (word == "-c:a" && value == "pcm_f32le") {
        output.float_codec = true;
    } else {
        return false;
    }
    return true;
}

std::optional<DecodeQuestion> ReadDecodeWords(const std::vector<std::string>& words) {
    if (words.size() < 2 || words[0] != "ffmpeg" || words.back() != "-") return std::nullopt;
    DecodeQuestion q;
    std::optional<int> level;
    OutputWords output;
    for (std::size_t i = 1; i + 1 < words.size(); ++i) {
        const std::string& word = words[i];
        const bool has_value = i + 2 < words.size();
        // Neither reads standard input nor overwrites anything: the output is standard output.
        if (word == "-nostdin" || word == "-y") continue;
        if (word == "-copyts" && q.file.empty()) {
            q.copy_ts = true;
        } else if (word == "-v" && has_value && !level) {
            level = PeerLogLevel(words[++i]);
            if (!level) return std::nullopt;
        } else if (word == "-i" && has_value && q.file.empty()) {
            q.file = words[++i];
        } else if (q.file.empty() || !has_value ||
                   !ReadOutputOption(word, words[i + 1], q, output)) {
            return std::nullopt;
        } else {
            ++i;
        }
    }
    // f32le's own encoder may be named; framemd5's is another.
    if (output.format == "framemd5" && !output.pan && !output.float_codec)
        q.output = DecodedOutput::FrameHashes;
    else if (output.format == "f32le" && output.pan)
        q.output = DecodedOutput::FirstChannelFloats;
    else
        return std::nullopt;
    // Without "-map" ffmpeg picks a stream for each kind the output takes: only f32le takes
    // one kind alone.
    std::error_code unread;
    if (!level || (q.stream.empty() && q.output != DecodedOutput::FirstChannelFloats) ||
        !std::filesystem::is_regular_file(q.file, unread))
        return std::nullopt;
    q.log_level = *level;
    return q;
}

} // namespace

std::optional<DecodeQuestion> ReadDecodeQuestion(const std::string& command) {
    const auto words = CommandWords(command);
    return words ? ReadDecodeWords(*words) : std::nullopt;
}

} // namespace pelvor::test
