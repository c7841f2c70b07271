/*
 * Starts programs and waits for them, opens paths on the desktop and looks processes up, all
 * through platform functions. The id that RunProgram stores in `info` is what WaitForProcess waits
 * on.
 */
#include "foundation/process_helpers.h"

#include <filesystem>

#include "foundation/unicode_text.h"
#include "platform/desktop_open.h"

namespace pelvor {

bool RunProgram(const std::string& command_line, int /*wait_ms*/, bool /*show_normal*/,
                TProcessInformation& info) {
    info = {};
    const std::optional<platform::ProcessId> id =
        platform::StartProcess(platform::SplitCommandLine(command_line));
    if (!id) return false;
    info.dwProcessId = *id;
    return true;
}

bool WaitForProcess(const TProcessInformation& info) {
    // An id of 0 means there is nothing to wait for and counts as success.
    if (info.dwProcessId == 0) return true;
    return platform::WaitForProcessExit(info.dwProcessId).has_value();
}

bool ShellOpen(const std::string& file) {
    return platform::OpenWithDesktop(file);
}

bool ShowInExplorer(const std::string& path) {
    std::error_code error;
    if (path.empty() || std::filesystem::is_directory(path, error))
        return platform::OpenWithDesktop(path);
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare "a.txt" has no parent path, so the current folder is opened.
    return platform::OpenWithDesktop(folder.empty() ? "." : folder.string());
}

std::string GetProcessImageName(platform::ProcessId id) {
    return platform::ProcessImagePath(id).string();
}

platform::ProcessId FindProcessByExeName(const std::string& name) {
    const std::string wanted = Utf8UpperCase(name);
    // Matches any part of the name regardless of case, so an empty name finds the first process
    // listed.
    for (const platform::RunningProcess& process : platform::ListRunningProcesses())
        if (Utf8UpperCase(process.executable_name).find(wanted) != std::string::npos)
            return process.id;
    return -1;
}

} // namespace pelvor
