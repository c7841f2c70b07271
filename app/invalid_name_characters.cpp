#include "app/invalid_name_characters.h"

#include <algorithm>
#include <string_view>

namespace pelvor {
namespace {

// In the order the user is shown them. All are ASCII, so removing them byte-wise never
// splits a UTF-8 sequence.
constexpr std::string_view kInvalidNameCharacters = "\\/:;*?\"<>|";

} // namespace

std::string InvalidNameCharactersText() {
    std::string text;
    for (const char c : kInvalidNameCharacters) {
        if (!text.empty()) text += ' ';
        text += c;
    }
    return text;
}

std::string RemoveInvalidNameCharacters(const std::string& text, bool& removed) {
    std::string kept;
    std::copy_if(text.begin(), text.end(), std::back_inserter(kept),
                 [](char c) { return kInvalidNameCharacters.find(c) == std::string_view::npos; });
    removed = kept.size() != text.size();
    return kept;
}

} // namespace pelvor
