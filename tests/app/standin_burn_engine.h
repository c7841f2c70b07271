// A stand-in for the burn engine: a script that records the arguments it was started with
// and copies the job file it was given into a folder of the test's. Each run ends by
// writing one line into a FIFO, so the test waits for the runs it started by reading,
// never by sleeping. The stand-in holds the FIFO open for reading and writing as long as it
// lives, and a run opens it for reading and writing too: neither side ever waits for the
// other to open it, so a run the test never waited for cannot hang after the test ended
// (holding the test runner's output open), and a line written before the test reads is
// kept in the pipe.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "tests/common/peer_tools.h"

namespace pelvor::test {

class StandInBurnEngine {
public:
    struct Run {
        std::vector<std::string> Arguments;
        std::filesystem::path JobCopy;
    };

    // The script lies in `folder`, its records in `folder`/runs.
    explicit StandInBurnEngine(const std::filesystem::path& folder)
        : script_(folder / "engine.sh"), runs_(folder / "runs"), fifo_(folder / "ended") {
        std::filesystem::create_directories(runs_);
        mkfifo(fifo_.c_str(), 0600);
        fifoEnd_ = open(fifo_.c_str(), O_RDWR | O_CLOEXEC);
        std::ofstream(script_) << "#!/bin/sh\n"
                               << "runs=" << Quote(runs_) << "\n"
                               << "printf '%s\\n' \"$@\" > \"$runs/argv-$$\"\n"
                               << "cp \"${1#/fl=}\" \"$runs/job-$$.qvc\"\n"
                               << "echo $$ 1<> " << Quote(fifo_) << "\n";
        std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
    }
    ~StandInBurnEngine() {
        if (fifoEnd_ >= 0) close(fifoEnd_);
    }
    StandInBurnEngine(const StandInBurnEngine&) = delete;
    StandInBurnEngine& operator=(const StandInBurnEngine&) = delete;

    const std::filesystem::path& Script() const { return script_; }

    // Names the engine in the user's registry, as a user would set it up.
    static void Configure(const std::string& path) {
        platform::TRegistry registry(platform::RegistryHive::CurrentUser);
        ASSERT_TRUE(registry.OpenKey("\\SOFTWARE\\Zel", true));
        ASSERT_TRUE(registry.WriteString("BurnEngine", path));
        ASSERT_TRUE(registry.CloseKey());
    }
    void Configure() const { Configure(script_.string()); }

    // Waits until `count` runs have ended and answers them in the order their jobs were
    // made (the job files are numbered).
    std::vector<Run> WaitForRuns(int count) const {
        // One byte at a time, so the lines of runs that end later stay for the next wait.
        for (int ended = 0; ended < count && fifoEnd_ >= 0;) {
            char byte = 0;
            const ssize_t n = read(fifoEnd_, &byte, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            ended += byte == '\n';
        }
        std::vector<Run> runs;
        for (const auto& entry : std::filesystem::directory_iterator(runs_)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("argv-", 0) != 0) continue;
            Run run;
            std::ifstream argv(entry.path());
            for (std::string line; std::getline(argv, line);)
                run.Arguments.push_back(line);
            run.JobCopy = runs_ / ("job-" + name.substr(5) + ".qvc");
            runs.push_back(std::move(run));
        }
        std::sort(runs.begin(), runs.end(),
                  [](const Run& a, const Run& b) { return JobNumber(a) < JobNumber(b); });
        return runs;
    }

private:
    // The number of the job file a run was given ("/fl=.../Manager-<pid>-<n>.qvc").
    static int JobNumber(const Run& run) {
        if (run.Arguments.empty()) return -1;
        const std::string& job = run.Arguments.front();
        const std::size_t dash = job.rfind('-');
        return dash == std::string::npos ? -1 : std::atoi(job.c_str() + dash + 1);
    }

    std::filesystem::path script_, runs_, fifo_;
    int fifoEnd_ = -1;
};

// The lines of a job file, after checking with od that it is UTF-8 without a byte-order
// mark and that every line ends in CR LF.
inline std::vector<std::string> JobLines(const std::filesystem::path& job) {
    const Result dump = RunPeer("od -c -An -w100000 " + Quote(job));
    EXPECT_EQ(dump.Status, 0) << dump.Output;
    std::istringstream cells(dump.Output);
    std::vector<std::string> bytes;
    for (std::string cell; cells >> cell;)
        bytes.push_back(cell);
    EXPECT_FALSE(bytes.size() >= 3 && bytes[0] == "357" && bytes[1] == "273" && bytes[2] == "277")
        << "byte-order mark in " << job;
    EXPECT_TRUE(bytes.size() >= 2 && bytes[bytes.size() - 2] == "\\r" && bytes.back() == "\\n")
        << "the last line of " << job << " does not end in CR LF";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == "\\n") {
            EXPECT_TRUE(i > 0 && bytes[i - 1] == "\\r") << "bare LF in " << job;
        } else if (bytes[i] == "\\r") {
            EXPECT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == "\\n") << "bare CR in " << job;
        }
    }
    std::ifstream in(job, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

} // namespace pelvor::test
