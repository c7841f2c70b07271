/*
 * Turns an argument list, given or read from procfs, into a flat list of trimmed items in which a
 * switch is followed by its value. The raw arguments are kept beside the items, so a change of
 * switch characters can rebuild the items from scratch. Lookups scan the list from the front and
 * take the first match, so of two equal switches the earlier one answers.
 */
#include "foundation/cmd_line.h"

#include <fstream>
#include <iterator>

#include "foundation/declared_properties.h"

namespace pelvor {
namespace {

std::string TrimmedItem(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

} // namespace

std::vector<std::string> ProcessArguments() {
    // The kernel ends the arguments with NUL bytes, which is why the file is read as binary and
    // cut at '\0'. A file that cannot be opened gives an empty list.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < all.size()) {
        const std::size_t end = all.find('\0', start);
        arguments.push_back(all.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (!arguments.empty()) arguments.erase(arguments.begin());
    return arguments;
}

TCmdLine::TCmdLine() : TCmdLine(ProcessArguments()) {}

TCmdLine::TCmdLine(std::vector<std::string> arguments)
    : arguments_(std::move(arguments)), FSwitchChars(DefaultSwitchChars()) {
    Parse();
}

TCmdLine::CharSet TCmdLine::DefaultSwitchChars() {
    CharSet chars;
    chars.set('-');
    chars.set('=');
    return chars;
}

void TCmdLine::SetSwitchChars(const CharSet& chars) {
    FSwitchChars = chars;
    Parse();
}

void TCmdLine::Parse() {
    items_.clear();
    for (const std::string& argument : arguments_) {
        const std::string item = TrimmedItem(argument);
        if (item.empty()) continue;
        const std::size_t equals = item.find('=');
        // An '=' in front cannot end a name, so "=DATA" stays one item here and loses the sign
        // below; "ptype" and "=DATA" given as two arguments thus still give "ptype" and "DATA".
        if (equals == std::string::npos || equals == 0 || item.front() == '/') {
            items_.push_back(item);
            continue;
        }
        items_.push_back(item.substr(0, equals));
        items_.push_back(item.substr(equals + 1));
    }
    for (std::string& item : items_) {
        item = TrimmedItem(item);
        if (!item.empty() && FSwitchChars.test(static_cast<unsigned char>(item.front())))
            item.erase(0, 1);
    }
}

int TCmdLine::FindSwitchIndex(std::string_view name) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (SamePropertyName(items_[i], name)) return static_cast<int>(i);
    return -1;
}

std::string TCmdLine::GetSwitchParam(std::string_view name) const {
    const int index = FindSwitchIndex(name);
    if (index < 0 || static_cast<std::size_t>(index) + 1 >= items_.size()) return {};
    return items_[static_cast<std::size_t>(index) + 1];
}

} // namespace pelvor
