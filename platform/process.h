// Starting, waiting for and finding processes. Programs are started with posix_spawn and
// found through /proc, the Linux view of the running processes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace pelvor::platform {

using ProcessId = pid_t;

// The arguments of a one-text command line: blanks separate arguments, double quotes group
// an argument with blanks (the quotes themselves are dropped) and "" inside quotes stands for
// one quote character.
std::vector<std::string> SplitCommandLine(std::string_view command_line);

// Starts argv[0] (searched on PATH when it holds no "/") with the caller's environment and
// standard streams; no other open file is passed on. Empty when the program cannot be
// started. The caller must wait for the child.
std::optional<ProcessId> StartProcess(const std::vector<std::string>& argv);

// Waits until the child ends; its exit code, or 128 + the signal number for a child killed by
// a signal. Empty when `id` is not a child of this process.
std::optional<int> WaitForProcessExit(ProcessId id);

// StartProcess, then WaitForProcessExit.
std::optional<int> RunProcessAndWait(const std::vector<std::string>& argv);

// Starts a program nobody waits for; it is reaped in the background so it leaves no zombie.
// True when it started.
bool StartDetachedProcess(const std::vector<std::string>& argv);

struct RunningProcess {
    ProcessId id = 0;
    std::string executable_name;      // file name of the executable, else the kernel's name
    std::filesystem::path image_path; // empty when the process is not ours to inspect
};

// Every process /proc shows, in ascending id order.
std::vector<RunningProcess> ListRunningProcesses();

// The full path of the process's executable; empty when it cannot be read.
std::filesystem::path ProcessImagePath(ProcessId id);

} // namespace pelvor::platform
