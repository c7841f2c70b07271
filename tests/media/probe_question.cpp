/*
 * Turns an ffprobe command line into a ProbeQuestion, or into nothing when some part of it cannot
 * be taken. CommandWords splits the text first, and ReadQuestion then walks the words once from
 * left to right, filling the question as it goes. The first unfit word ends the walk with an empty
 * result, so a caller gets a whole question or none.
 */
#include "tests/media/probe_question.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>

#include "tests/media/command_words.h"

namespace pelvor::test {
namespace {

using S = ProbeSection;

std::optional<ProbeFormatOptions> OutputFormat(const std::string& name) {
    static const std::map<std::string, ProbeFormatOptions> kFormats = {
        {"default", {true, '|', false, true, false}},
        {"default=nw=1", {true, '|', false, false, false}},
        {"default=nw=1:nk=1", {true, '|', true, false, false}},
        {"compact", {false, '|', false, true, false}},
        {"compact=p=0", {false, '|', false, false, false}},
        {"csv", {false, ',', true, true, true}},
        {"csv=p=0", {false, ',', true, false, true}},
    };
    // The name is matched whole, options included and in this order: "csv=p=0" is found, while
    // "csv=nk=0" gives nothing, and the command is then refused.
    const auto format = kFormats.find(name);
    if (format == kFormats.end()) return std::nullopt;
    return format->second;
}

// The question a command asks, where every argument is one this reader answers alike.
std::optional<ProbeQuestion> ReadQuestion(const std::vector<std::string>& words) {
    if (words.size() < 2 || words[0] != "ffprobe") return std::nullopt;
    ProbeQuestion question;
    static const std::map<std::string, ProbeSection> kShowAll = {{"-show_streams", S::Streams},
                                                                 {"-show_format", S::Format},
                                                                 {"-show_packets", S::Packets},
                                                                 {"-show_chapters", S::Chapters}};
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        // An option that ends the command has no value, so its branch is passed over and the dash
        // test at the end refuses it, as with a lone "-v".
        const bool has_value = i + 1 < words.size();
        if (const auto all = kShowAll.find(word); all != kShowAll.end()) {
            question.selection.ShowAll(all->second);
        } else if (word == "-count_frames") {
            question.count_frames = true;
        } else if (word == "-count_packets") {
            question.count_packets = true;
        } else if (word == "-v" && has_value) {
            const auto level = PeerLogLevel(words[++i]);
            if (!level) return std::nullopt;
            question.log_level = *level;
        } else if ((word == "-of" || word == "-print_format") && has_value) {
            const auto format = OutputFormat(words[++i]);
            if (!format) return std::nullopt;
            question.format = *format;
        } else if (word == "-show_data_hash" && has_value) {
            question.hash = words[++i];
        } else if (word == "-select_streams" && has_value && question.streams.empty()) {
            question.streams = words[++i];
        } else if (word == "-show_entries" && has_value) {
            if (!question.selection.AddEntries(words[++i])) return std::nullopt;
        } else if (word.empty() || word[0] == '-' || !question.file.empty()) {
            // An option not known above, an empty word or a second file name lands here, as does
            // "-select_streams" once streams is filled.
            return std::nullopt;
        } else {
            question.file = word;
        }
    }
    // Only a file is read here.
    std::error_code unread;
    // The overload with an error code reports a missing path as false instead of throwing, and a
    // directory or a URL fails the same test.
    if (!question.log_level || question.file.empty() ||
        !std::filesystem::is_regular_file(question.file, unread))
        return std::nullopt;
    return question;
}

} // namespace

std::optional<ProbeQuestion> ReadProbeQuestion(const std::string& command) {
    const auto words = CommandWords(command);
    return words ? ReadQuestion(*words) : std::nullopt;
}

} // namespace pelvor::test
