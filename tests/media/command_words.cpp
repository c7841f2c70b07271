/*
 * Splits a command in one pass, gathering characters into a word until a space outside quotes ends
 * it, and looks log level names up in a fixed table. Both functions return nullopt for input they
 * do not cover.
 */
#include "tests/media/command_words.h"

#include <map>
#include <string_view>

extern "C" {
#include <libavutil/log.h>
}

namespace pelvor::test {

std::optional<std::vector<std::string>> CommandWords(const std::string& command) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    for (std::size_t i = 0; i < command.size(); ++i) {
        const char c = command[i];
        if (c == '\'') {
            const std::size_t end = command.find('\'', i + 1);
            // A quote that is never closed makes the whole command unreadable, not just its last
            // word.
            if (end == std::string::npos) return std::nullopt;
            word += command.substr(i + 1, end - i - 1);
            // Set even when the quotes hold nothing, so '' yields an empty word, while a run of
            // spaces yields none.
            in_word = true;
            i = end;
        } else if (c == ' ') {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else if (std::string_view("\"\\$`|&;<>()*?[]{}~#\n\t").find(c) != std::string::npos) {
            return std::nullopt;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(word);
    return words;
}

std::optional<int> PeerLogLevel(const std::string& name) {
    static const std::map<std::string, int> kLevels = {{"quiet", AV_LOG_QUIET},
                                                       {"panic", AV_LOG_PANIC},
                                                       {"fatal", AV_LOG_FATAL},
                                                       {"error", AV_LOG_ERROR}};
    // The match is exact, so "warning" or a number gives nullopt.
    const auto level = kLevels.find(name);
    if (level == kLevels.end()) return std::nullopt;
    return level->second;
}

} // namespace pelvor::test
