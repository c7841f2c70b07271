// Opens a project file of 10,000 lines (files in a few folders, names with accents) into a
// project, and reads the same files' sizes with `find -printf '%s'`; prints how many times
// longer the project takes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/pelvor_project.h"
#include "bench/common/recording_reporter.h"
#include "foundation/pelvor_settings.h"

namespace {

namespace fs = std::filesystem;

constexpr int kProjectLines = 10000;

struct OpenBenchFolder {
    fs::path Root;
    fs::path ProjectFile;
    OpenBenchFolder() {
        Root = fs::temp_directory_path() / ("pelvor-bench-open-" + std::to_string(getpid()));
        fs::create_directories(Root / "config");
        setenv("XDG_CONFIG_HOME", (Root / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (Root / "data").c_str(), 1);
        ProjectFile = Root / "big.qvc";
        std::ofstream project(ProjectFile, std::ios::binary);
        project << ";type=0\r\n;volumelabel=Big\r\n";
        for (int i = 0; i < kProjectLines; ++i) {
            const std::string folder = "dossier_\xC3\xA9t\xC3\xA9_" + std::to_string(i % 20);
            const fs::path file = Root / "src" / folder / ("fichier_" + std::to_string(i) + ".txt");
            fs::create_directories(file.parent_path());
            std::ofstream(file) << i;
            project << file.string() << "\t\\" << folder << "\\\r\n";
        }
    }
    ~OpenBenchFolder() {
        std::error_code error;
        fs::remove_all(Root, error);
    }
};

const OpenBenchFolder& Folder() {
    static const OpenBenchFolder folder;
    return folder;
}

void BM_OpenProject(benchmark::State& state) {
    const OpenBenchFolder& folder = Folder();
    pelvor::TPelvorSettings settings;
    for (auto _ : state) {
        pelvor::TPelvorProject project(settings);
        if (!project.LoadFromFile(folder.ProjectFile.string()) ||
            project.RootDir().FileCount(true) != kProjectLines)
            state.SkipWithError("the project did not open whole");
    }
}
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FindSizes(benchmark::State& state) {
    const std::string command =
        "find '" + (Folder().Root / "src").string() + "' -type f -printf '%s\\n' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("find failed");
}
BENCHMARK(BM_FindSizes)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    pelvor::bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto open = reporter.times.find("BM_OpenProject/iterations:3");
    const auto find = reporter.times.find("BM_FindSizes/iterations:3");
    if (open != reporter.times.end() && find != reporter.times.end() && find->second > 0)
        std::printf("Opening a project of %d lines: project / find time ratio %.2f (%.0f ms)\n",
                    kProjectLines, open->second / find->second, open->second);
    return 0;
}
