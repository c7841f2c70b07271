/*
 * Starts child programs, collects their exit codes and lists running processes by reading /proc.
 * Starting and waiting meet in the process id: StartProcess yields one for each child, and
 * WaitForProcessExit takes it, in the caller's thread or in a background thread for a detached
 * child, so that the kernel can drop the child's entry. Listing takes the numeric directory names
 * under /proc and reads the executable link of each, with the kernel's own name as the fallback.
 * No state is kept between calls.
 */
#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace pelvor::platform {
namespace {

// The whole name must be a positive number that fits the id type, which sorts out the other
// entries of /proc: "1234" gives 1234, while "self", "12a" and "0" give nothing.
std::optional<ProcessId> ParseProcessId(const std::string& name) {
    ProcessId id = 0;
    const char* end = name.data() + name.size();
    auto [ptr, error] = std::from_chars(name.data(), end, id);
    if (error != std::errc() || ptr != end || id <= 0) return std::nullopt;
    return id;
}

// Also names kernel threads, which have no executable. If the process has ended by now, the read
// fails and the name stays empty.
std::string KernelProcessName(ProcessId id) {
    std::ifstream comm("/proc/" + std::to_string(id) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

} // namespace

// One pass with two flags: run "x y" "" gives three arguments, run, x y and an empty one. A quote
// left open takes everything up to the end of the text, blanks included.
std::vector<std::string> SplitCommandLine(std::string_view command_line) {
    std::vector<std::string> arguments;
    std::string current;
    // Kept apart from current being non-empty, since a pair of quotes with nothing between them is
    // still an argument.
    bool in_argument = false;
    bool quoted = false;
    for (std::size_t i = 0; i < command_line.size(); ++i) {
        const char c = command_line[i];
        if (c == '"') {
            // Doubling counts inside quotes only. In """" the first quote opens, the second and
            // third give one quote character, and the fourth closes.
            if (quoted && i + 1 < command_line.size() && command_line[i + 1] == '"') {
                current += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
            in_argument = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (in_argument) arguments.push_back(std::move(current));
            current.clear();
            in_argument = false;
        } else {
            current += c;
            in_argument = true;
        }
    }
    if (in_argument) arguments.push_back(std::move(current));
    return arguments;
}

std::optional<ProcessId> StartProcess(const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty()) return std::nullopt;
    std::vector<char*> raw;
    raw.reserve(argv.size() + 1);
    // The pointers borrow the strings of argv, which outlive the spawn call; the cast is there
    // because the spawn interface takes non-const pointers.
    for (const std::string& argument : argv)
        raw.push_back(const_cast<char*>(argument.c_str()));
    raw.push_back(nullptr);
    // The child gets the standard streams only: an inherited lock file or open image would
    // stay held for as long as the child runs, after this process has let go of it.
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return std::nullopt;
    ProcessId id = 0;
    // These calls return an error number instead of setting errno, so zero is success. Nothing is
    // spawned when the close action could not be added.
    const bool started =
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0 &&
        posix_spawnp(&id, raw[0], &actions, nullptr, raw.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started) return std::nullopt;
    return id;
}

std::optional<int> WaitForProcessExit(ProcessId id) {
    // To waitpid, zero and negative ids mean a process group or any child, so letting them through
    // could reap a child that somebody else waits for.
    if (id <= 0) return std::nullopt;
    int status = 0;
    ProcessId answered;
    // A signal handled by this process can interrupt the wait while the child still runs, so the
    // wait is repeated.
    do {
        answered = waitpid(id, &status, 0);
    } while (answered < 0 && errno == EINTR);
    if (answered != id) return std::nullopt;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child killed by SIGKILL, signal 9, gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return std::nullopt;
}

std::optional<int> RunProcessAndWait(const std::vector<std::string>& argv) {
    const std::optional<ProcessId> id = StartProcess(argv);
    if (!id) return std::nullopt;
    return WaitForProcessExit(*id);
}

bool StartDetachedProcess(const std::vector<std::string>& argv) {
    const std::optional<ProcessId> id = StartProcess(argv);
    if (!id) return false;
    // The id is captured by value because the thread outlives this call.
    std::thread([child = *id] { WaitForProcessExit(child); }).detach();
    return true;
}

std::filesystem::path ProcessImagePath(ProcessId id) {
    std::error_code error;
    std::filesystem::path image =
        std::filesystem::read_symlink("/proc/" + std::to_string(id) + "/exe", error);
    return error ? std::filesystem::path() : image;
}

std::vector<RunningProcess> ListRunningProcesses() {
    std::vector<RunningProcess> processes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::optional<ProcessId> id = ParseProcessId(entry.path().filename().string());
        if (!id) continue;
        RunningProcess process;
        process.id = *id;
        process.image_path = ProcessImagePath(*id);
        process.executable_name = process.image_path.empty()
                                      ? KernelProcessName(*id)
                                      : process.image_path.filename().string();
        processes.push_back(std::move(process));
    }
    // The order of directory entries is unspecified, so the promised id order is made here.
    std::sort(processes.begin(), processes.end(),
              [](const RunningProcess& a, const RunningProcess& b) { return a.id < b.id; });
    return processes;
}

} // namespace pelvor::platform
