// Running the independent tools of the interoperability tests and reading their answers: the
// listings of the source folder, xorriso, 7z and isoinfo, each as relative paths with sizes
// (ffprobe's records: probe_compact.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

#include "tests/common/peer_result.h"
#include "tests/common/tools_in_process.h"

namespace pelvor::test {

namespace fs = std::filesystem;

// The command run by the shell, in a process of its own.
inline Result RunPeerProcess(const std::string& command) {
    Result result;
    FILE* pipe = popen(("LC_ALL=C.UTF-8 " + command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.Output.append(buffer, n);
    const int status = pclose(pipe);
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Our own tools' commands of plain words are answered in this process where the executable
// links the tool (tools_in_process.h).
inline Result RunPeer(const std::string& command) {
    if (std::optional<Result> answered = AnswerToolInProcess(command)) return *answered;
    return RunPeerProcess(command);
}

// Runs a command that makes a fixture; its output in the exception when it fails.
inline void RunPeerOrThrow(const std::string& command) {
    const Result run = RunPeer(command);
    if (run.Status != 0) throw std::runtime_error(command + ": " + run.Output);
}

inline std::string Quote(const fs::path& path) {
    return "'" + path.string() + "'";
}

using ProbeRecord = std::map<std::string, std::string>;

// Relative path of every file and folder ("/" after folders) with the sizes of the files.
using Listing = std::map<std::string, std::int64_t>;

// What every reader should see, taken from the source folder itself.
inline Listing ListSource(const fs::path& root) {
    Listing listing;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string relative = fs::relative(it->path(), root).string();
        if (it->is_directory())
            listing[relative + "/"] = 0;
        else
            listing[relative] = static_cast<std::int64_t>(it->file_size());
    }
    return listing;
}

inline Listing ParseXorriso(const std::string& output) {
    Listing listing;
    static const std::regex line(
        R"(^([d-])\S+\s+\d+\s+\S+\s+\S+\s+(\d+)\s+\S+\s+\S+\s+\S+\s+'/(.*)'$)");
    std::istringstream in(output);
    for (std::string text; std::getline(in, text);) {
        std::smatch m;
        if (!std::regex_match(text, m, line) || m[3].str().empty()) continue;
        if (m[1] == "d")
            listing[m[3].str() + "/"] = 0;
        else
            listing[m[3].str()] = std::stoll(m[2].str());
    }
    return listing;
}

inline Listing Parse7z(const std::string& output) {
    Listing listing;
    std::istringstream in(output);
    std::string path;
    bool folder = false;
    bool started = false;
    for (std::string text; std::getline(in, text);) {
        if (text.rfind("----------", 0) == 0) started = true;
        if (!started) continue;
        if (text.rfind("Path = ", 0) == 0)
            path = text.substr(7);
        else if (text.rfind("Folder = ", 0) == 0)
            folder = text.substr(9) == "+";
        else if (text.rfind("Size = ", 0) == 0 && !path.empty()) {
            if (folder)
                listing[path + "/"] = 0;
            else
                listing[path] = std::stoll(text.substr(7));
            path.clear();
        }
    }
    return listing;
}

// isoinfo -l: the paths of its listings and the summed extents of every file (a file of
// several extents is listed once per extent). Names of the ISO 9660 tree are not the
// source's, so callers compare counts there and names for the Joliet tree.
struct IsoinfoListing {
    std::map<std::string, std::int64_t> Files;
    int Folders = 0;
};

inline IsoinfoListing ParseIsoinfo(const std::string& output) {
    IsoinfoListing listing;
    std::istringstream in(output);
    std::string folder;
    // isoinfo prints the flags of a record that continues in the next one without the "]".
    static const std::regex line(
        R"(^([d-])\S+\s+\d+\s+\d+\s+\d+\s+(\d+) \S+ +\d+ \d+ \[ *\d+ [0-9A-F]+\]? +(.*) $)");
    for (std::string text; std::getline(in, text);) {
        if (text.rfind("Directory listing of ", 0) == 0) {
            folder = text.substr(21);
            ++listing.Folders;
            continue;
        }
        std::smatch m;
        if (!std::regex_match(text, m, line) || m[1] == "d") continue;
        listing.Files[folder + m[3].str()] += std::stoll(m[2].str());
    }
    return listing;
}

} // namespace pelvor::test
