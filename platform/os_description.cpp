/*
 * Describes the running system in one line: the distribution's name, followed by the kernel in
 * parentheses. The name comes from an os-release file read into a map and the kernel text from
 * uname; when one of them is empty, the other alone is the answer.
 */
#include "platform/os_description.h"

#include <fstream>
#include <map>
#include <sys/utsname.h>

namespace pelvor::platform {
namespace {

// A value of an os-release line: bare, or in single or double quotes where a backslash
// escapes the next character.
std::string UnquoteValue(std::string_view value) {
    if (value.empty() || (value.front() != '"' && value.front() != '\'')) return std::string(value);
    const char quote = value.front();
    std::string text;
    for (std::size_t i = 1; i < value.size() && value[i] != quote; ++i) {
        // Only double quotes honour the backslash: "a\"b" gives a"b, while between single quotes
        // the backslash stays in the text.
        if (value[i] == '\\' && quote == '"' && i + 1 < value.size()) ++i;
        text += value[i];
    }
    return text;
}

std::map<std::string, std::string> ReadOsRelease(const std::filesystem::path& path) {
    std::map<std::string, std::string> values;
    // A file that cannot be opened yields no lines and so an empty map, which DistributionName
    // turns into an empty name.
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        const std::size_t equals = line.find('=');
        if (line.empty() || line.front() == '#' || equals == std::string::npos) continue;
        values[line.substr(0, equals)] = UnquoteValue(std::string_view(line).substr(equals + 1));
    }
    return values;
}

std::string KernelText() {
    utsname names{};
    if (uname(&names) != 0) return {};
    return std::string(names.sysname) + " " + names.release + " " + names.machine;
}

} // namespace

std::string DistributionName(const std::filesystem::path& os_release) {
    std::map<std::string, std::string> values = ReadOsRelease(os_release);
    // Indexing adds an empty text for a missing key, so a missing entry and an empty one are
    // treated alike.
    if (!values["PRETTY_NAME"].empty()) return values["PRETTY_NAME"];
    std::string name = values["NAME"];
    const std::string& version = values["VERSION"];
    if (!name.empty() && !version.empty()) name += " " + version;
    return name;
}

std::string DescribeOperatingSystem(const std::filesystem::path& os_release) {
    const std::string distribution = DistributionName(os_release);
    const std::string kernel = KernelText();
    if (distribution.empty()) return kernel;
    if (kernel.empty()) return distribution;
    return distribution + " (" + kernel + ")";
}

std::string DescribeOperatingSystem() {
    std::error_code error;
    const std::filesystem::path etc = "/etc/os-release";
    // The second path is used only when the first does not exist, not when the first lacks a name.
    return DescribeOperatingSystem(std::filesystem::exists(etc, error) ? etc
                                                                       : "/usr/lib/os-release");
}

} // namespace pelvor::platform
