/*
 * Finds a label by going from path to mount, from mount to device and from device to label link.
 * VolumeLabelOfPath makes the path absolute, has DeviceOfPath scan the mount table, and compares
 * the device with the target of each entry in the label folder. The name of the matching entry,
 * decoded, is the label. A file system error on the way gives an empty label.
 */
#include "platform/volume_label.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace pelvor::platform {

namespace {

namespace fs = std::filesystem;

// Mount tables write blanks and backslashes as three octal digits after a backslash ("\040").
std::string DecodeOctalEscapes(const std::string& field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // An escape needs three octal digits after the backslash; anything else is copied as it
        // stands. Octal 040 is 32, a space.
        if (field[i] == '\\' && i + 4 <= field.size() &&
            field.substr(i + 1, 3).find_first_not_of("01234567") == std::string::npos) {
            text += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
            continue;
        }
        text += field[i];
    }
    return text;
}

// udev writes unsafe characters of a label as "\xHH".
std::string DecodeHexEscapes(const std::string& name) {
    std::string text;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name.compare(i, 2, "\\x") == 0 && i + 4 <= name.size() &&
            std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
            text += static_cast<char>(std::stoi(name.substr(i + 2, 2), nullptr, 16));
            // With the loop's own step this passes all four characters of an escape such as \x20.
            i += 3;
            continue;
        }
        text += name[i];
    }
    return text;
}

struct Mount {
    fs::path point;
    std::string device;
};

// A line: id parent major:minor root point options [optional fields] - type source options.
bool ParseMountLine(const std::string& line, Mount& mount) {
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string word; fields >> word;)
        words.push_back(word);
    // Words 0 to 5 are fixed, but the number of optional fields varies, so the "-" has to be
    // searched for from word 6.
    std::size_t separator = 6;
    while (separator < words.size() && words[separator] != "-")
        ++separator;
    if (words.size() < 5 || separator + 2 >= words.size()) return false;
    mount.point = DecodeOctalEscapes(words[4]);
    mount.device = DecodeOctalEscapes(words[separator + 2]);
    return true;
}

// Compares whole components, so /mnt/da does not hold /mnt/data, as a plain prefix test would say.
bool Holds(const fs::path& mountPoint, const fs::path& path) {
    auto p = path.begin();
    for (const fs::path& part : mountPoint) {
        if (part.empty()) continue; // a trailing separator
        if (p == path.end() || *p != part) return false;
        ++p;
    }
    return true;
}

std::string DeviceOfPath(const fs::path& path, const fs::path& mountTable) {
    std::ifstream table(mountTable);
    std::string device;
    std::size_t deepest = 0;
    for (std::string line; std::getline(table, line);) {
        Mount mount;
        if (!ParseMountLine(line, mount) || !Holds(mount.point, path)) continue;
        const std::size_t depth = std::distance(mount.point.begin(), mount.point.end());
        // The deepest mount wins: for /home/x, /home with depth 2 beats / with depth 1.
        if (device.empty() || depth >= deepest) { // later mounts hide earlier ones
            device = mount.device;
            deepest = depth;
        }
    }
    return device;
}

} // namespace

std::string VolumeLabelOfPath(const fs::path& path, const TVolumeLabelSources& sources) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error).lexically_normal();
    if (error) return {};
    const std::string device = DeviceOfPath(absolute, sources.mountTable);
    // Sources such as tmpfs are not device paths and have no label link.
    if (device.empty() || device.front() != '/') return {};
    // Both sides are resolved before comparing, since the label entries are links and the mount
    // table may name the device through one too.
    const fs::path wanted = fs::weakly_canonical(device, error);
    if (error) return {};
    for (fs::directory_iterator it(sources.labelFolder, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code linkError;
        if (fs::weakly_canonical(it->path(), linkError) == wanted && !linkError)
            return DecodeHexEscapes(it->path().filename().string());
    }
    return {};
}

} // namespace pelvor::platform
