// Running programs, opening documents and finding running processes.
#pragma once

#include <string>

#include "platform/process.h"

namespace pelvor {

// What RunProgram hands back; a zero id stands for "no process".
struct TProcessInformation {
    platform::ProcessId dwProcessId = 0;
};

// Starts the command line (program and arguments, split at blanks, double quotes grouping).
// On failure `info` is zeroed and the answer is false. The caller waits for the process with
// WaitForProcess. `wait_ms` and `show_normal` are accepted for the callers' sake: Linux has no
// "ready for input" state to wait for, and a program shows its own windows as it likes.
bool RunProgram(const std::string& command_line, int wait_ms, bool show_normal,
                TProcessInformation& info);

// Waits without limit until the process ends; true when it ended, and at once for no process.
bool WaitForProcess(const TProcessInformation& info);

// Opens a document, folder or link with the desktop's application; false for an empty text
// or when no opener could be started.
bool ShellOpen(const std::string& file);

// Shows a folder (or the folder holding a file) in the desktop's file manager.
bool ShowInExplorer(const std::string& path);

// The full path of the process's executable; empty when it cannot be read.
std::string GetProcessImageName(platform::ProcessId id);

// The id of the first process (lowest id) whose executable name contains `name`, compared
// without regard to case; -1 when there is none.
platform::ProcessId FindProcessByExeName(const std::string& name);

} // namespace pelvor
