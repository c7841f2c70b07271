// Our command-line tools' commands answered in the test process. An ASan tool process spends
// most of a short run starting and ending (loading, shadow memory, the leak scan), and the
// tests run the tools hundreds of times; a test executable that links a tool's command library
// registers its entry under the tool's path (tests/common/<tool>_in_process.cpp), and
// `RunPeer` then calls the entry for a command of plain words, with standard output and error
// going into one file as `2>&1` into a pipe gives them. A command a shell must interpret
// (redirections, pipes, `exec`, variables, globs) still starts the tool, and so does every
// command while PELVOR_TOOLS_IN_PROCESS is "0" (a whole run both ways, to compare). The
// entries put back what they register (tools/common/kept_registrations.h).
#pragma once

#include <stdio_ext.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/common/peer_result.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace pelvor::test {

using ToolEntry = int (*)(int argc, char** argv);

// The registered tools by the path their commands start with.
inline std::map<std::string, ToolEntry>& ToolsInProcess() {
    static std::map<std::string, ToolEntry> tools;
    return tools;
}

inline bool RegisterToolInProcess(const std::string& path, ToolEntry entry) {
    ToolsInProcess()[path] = entry;
    return true;
}

// The commands naming a registered tool that this process answered itself and that started
// the tool, counted since the process started.
struct ToolRunCounts {
    int InProcess = 0;
    int Started = 0;
};

inline ToolRunCounts& ToolRuns() {
    static ToolRunCounts counts;
    return counts;
}

// The words a shell hands the program: plain words, single-quoted pieces and double-quoted ones
// holding nothing a shell expands there; nothing when the shell would do more with the text
// (operators, variables, globs, comments, a backslash). A last word `2>/dev/null` is dropped:
// RunPeer's own `2>&1` follows it, so the shell sends standard error into the output all the
// same.
inline std::optional<std::vector<std::string>> PlainShellWords(std::string_view command) {
    static constexpr std::string_view kErrorDropped = " 2>/dev/null";
    if (command.ends_with(kErrorDropped)) command.remove_suffix(kErrorDropped.size());
    static constexpr std::string_view kPlain = "-_./,:=+@%";
    std::vector<std::string> words;
    std::optional<std::string> word;
    for (std::size_t at = 0; at < command.size(); ++at) {
        const char c = command[at];
        if (c == '\'' || c == '"') {
            const std::size_t end = command.find(c, at + 1);
            if (end == std::string::npos) return std::nullopt;
            const std::string quoted(command.substr(at + 1, end - at - 1));
            if (c == '"' && quoted.find_first_of("$`\\") != std::string::npos) return std::nullopt;
            word = word.value_or("") + quoted;
            at = end;
        } else if (c == ' ' || c == '\t') {
            if (word) words.push_back(std::move(*word));
            word.reset();
        } else if (std::isalnum(static_cast<unsigned char>(c)) ||
                   kPlain.find(c) != std::string_view::npos) {
            word = word.value_or("") + c;
        } else {
            return std::nullopt;
        }
    }
    if (word) words.push_back(std::move(*word));
    return words;
}

// Sets an environment variable for a scope and puts the old value (or its absence) back.
class ScopedEnvironmentValue {
public:
    ScopedEnvironmentValue(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironmentValue() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnvironmentValue(const ScopedEnvironmentValue&) = delete;
    ScopedEnvironmentValue& operator=(const ScopedEnvironmentValue&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Standard output and error going into one temporary file for a scope, standard output fully
// buffered as a process writing into a pipe has it. A sanitizer ending
// the process in the scope has what was written, its report among it, copied to the standard
// error stream the scope found.
class CapturedStandardStreams {
public:
    CapturedStandardStreams() : file_(std::tmpfile()) {
        std::fflush(stdout);
        std::fflush(stderr);
        line_buffered_ = __flbf(stdout) != 0;
        saved_out_ = dup(1);
        saved_err_ = dup(2);
        dup2(fileno(file_), 1);
        dup2(fileno(file_), 2);
        // Its own buffer kept: glibc, handed a new buffer for a stream already used, writes
        // out the first piece of the next printf at once.
        std::setvbuf(stdout, nullptr, _IOFBF, 0);
        Active() = this;
#if defined(__SANITIZE_ADDRESS__)
        __sanitizer_set_death_callback(CopyToSavedErrorStream);
#endif
    }
    // Everything written in the scope.
    std::string Finish() {
        std::fflush(stdout);
        std::fflush(stderr);
#if defined(__SANITIZE_ADDRESS__)
        __sanitizer_set_death_callback(nullptr);
#endif
        Active() = nullptr;
        dup2(saved_out_, 1);
        dup2(saved_err_, 2);
        close(saved_out_);
        close(saved_err_);
        std::setvbuf(stdout, nullptr, line_buffered_ ? _IOLBF : _IOFBF, 0);
        std::string text;
        std::rewind(file_);
        char block[65536];
        for (std::size_t n; (n = std::fread(block, 1, sizeof block, file_)) > 0;)
            text.append(block, n);
        std::fclose(file_);
        return text;
    }

private:
    static CapturedStandardStreams*& Active() {
        static CapturedStandardStreams* active = nullptr;
        return active;
    }
    static void CopyToSavedErrorStream() {
        const CapturedStandardStreams* active = Active();
        if (!active) return;
        const int from = fileno(active->file_);
        char block[4096];
        for (off_t at = 0;;) {
            const ssize_t n = pread(from, block, sizeof block, at);
            if (n <= 0 || write(active->saved_err_, block, std::size_t(n)) != n) return;
            at += n;
        }
    }

    FILE* file_;
    bool line_buffered_ = false;
    int saved_out_ = -1;
    int saved_err_ = -1;
};

// The entry run on `words` as the tool's process would run them: in the environment RunPeer's
// shell gives it (LC_ALL=C.UTF-8; the executable's folder, where its data files lie), its
// status as a parent reads it.
inline Result RunToolEntry(ToolEntry entry, const std::vector<std::string>& words) {
    std::vector<std::string> arguments = words;
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const ScopedEnvironmentValue locale("LC_ALL", "C.UTF-8");
    const char* folder = std::getenv("PELVOR_EXE_DIR");
    const ScopedEnvironmentValue executable_folder(
        "PELVOR_EXE_DIR",
        folder ? folder : std::filesystem::path(words.front()).parent_path().string());
    CapturedStandardStreams captured;
    const int status = entry(static_cast<int>(arguments.size()), argv.data());
    return {status & 0xff, captured.Finish()};
}

// Appends a line to the file PELVOR_TOOL_RUN_LOG names, for counting a whole run's tool
// processes.
inline void LogToolRun(const char* how, const std::string& command) {
    if (const char* log = std::getenv("PELVOR_TOOL_RUN_LOG"); log && *log)
        std::ofstream(log, std::ios::app) << how << '\t' << command << '\n';
}

inline bool NamesToolInProcess(const std::string& command) {
    for (const auto& [path, entry] : ToolsInProcess())
        if (command.find(path) != std::string::npos) return true;
    return false;
}

// The command answered in this process where it names a registered tool in plain words;
// nothing where it must start a process (which is counted when it names a registered tool).
inline std::optional<Result> AnswerToolInProcess(const std::string& command) {
    if (!NamesToolInProcess(command)) return std::nullopt;
    const char* wanted = std::getenv("PELVOR_TOOLS_IN_PROCESS");
    const auto words = PlainShellWords(command);
    const auto tool =
        words && !words->empty() ? ToolsInProcess().find(words->front()) : ToolsInProcess().end();
    if ((wanted && std::string(wanted) == "0") || tool == ToolsInProcess().end()) {
        ++ToolRuns().Started;
        LogToolRun("process", command);
        return std::nullopt;
    }
    ++ToolRuns().InProcess;
    LogToolRun("in-process", command);
    return RunToolEntry(tool->second, *words);
}

} // namespace pelvor::test
