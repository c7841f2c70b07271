// Opens a project file of 10,000 and of 50,000 lines (files at the root and in a few folders,
// names with accents) into a project, then in the main window as the command line does
// (offscreen, with the program's start-up registrations), and reads the same files' sizes with
// `find -printf '%s'`; prints how many times longer the project takes, and the time the
// window takes for 50,000 lines, which should stay under a second, and the first opening in
// a fresh process, start-up included.
#include <QApplication>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "app/pelvor_project.h"
#include "app/ui/frm_manager_main.h"
#include "app/ui/startup_registrations.h"
#include "bench/common/recording_reporter.h"
#include "foundation/pelvor_settings.h"

namespace {

namespace fs = std::filesystem;

constexpr int kProjectLineCounts[] = {10000, 50000};

struct OpenBenchFolder {
    fs::path Root;
    fs::path ProjectFile;
    explicit OpenBenchFolder(int lines) {
        Root = fs::temp_directory_path() /
               ("pelvor-bench-open-" + std::to_string(getpid()) + "-" + std::to_string(lines));
        fs::create_directories(Root / "config");
        setenv("XDG_CONFIG_HOME", (Root / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (Root / "data").c_str(), 1);
        ProjectFile = Root / "big.qvc";
        std::ofstream project(ProjectFile, std::ios::binary);
        project << ";type=0\r\n;volumelabel=Big\r\n";
        // Half the files at the root, which the window lists first; half in 20 folders.
        for (int i = 0; i < lines; ++i) {
            const std::string folder =
                i < lines / 2 ? "" : "dossier_\xC3\xA9t\xC3\xA9_" + std::to_string(i % 20);
            const fs::path file =
                Root / "src" / folder / ("fichier_\xC3\xA9t\xC3\xA9_" + std::to_string(i) + ".txt");
            fs::create_directories(file.parent_path());
            std::ofstream(file) << i;
            project << file.string() << "\t\\" << folder << (folder.empty() ? "" : "\\") << "\r\n";
        }
    }
    ~OpenBenchFolder() {
        std::error_code error;
        fs::remove_all(Root, error);
    }
};

const OpenBenchFolder& Folder(int lines) {
    static std::map<int, std::unique_ptr<OpenBenchFolder>> folders;
    auto& folder = folders[lines];
    if (!folder) folder = std::make_unique<OpenBenchFolder>(lines);
    return *folder;
}

void BM_OpenProject(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const OpenBenchFolder& folder = Folder(lines);
    pelvor::TPelvorSettings settings;
    for (auto _ : state) {
        pelvor::TPelvorProject project(settings);
        if (!project.LoadFromFile(folder.ProjectFile.string()) ||
            project.RootDir().FileCount(true) != lines)
            state.SkipWithError("the project did not open whole");
    }
}
BENCHMARK(BM_OpenProject)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Arg(kProjectLineCounts[0])
    ->Arg(kProjectLineCounts[1]);

// What the user waits for: from the window's first activation with the file on the command
// line until the project is shown whole.
void BM_OpenProjectInWindow(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const OpenBenchFolder& folder = Folder(lines);
    const pelvor::TStartupRegistrations registrations;
    pelvor::TPelvorSettings settings;
    for (auto _ : state) {
        pelvor::TPelvorProject project(settings);
        pelvor::TFrm_ManagerMain window(settings, project, {folder.ProjectFile.string()});
        window.show();
        window.FirstActivation();
        QApplication::processEvents();
        if (project.RootDir().FileCount(true) != lines)
            state.SkipWithError("the project did not open whole");
        // Closing is not part of opening.
        state.PauseTiming();
        project.SetUpToDate(true);
        window.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenProjectInWindow)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Arg(kProjectLineCounts[0])
    ->Arg(kProjectLineCounts[1]);

// Opens the file in the window as OpenProjectInWindow does, once; 0 when it opened whole.
int OpenOnceInWindow(const std::string& projectFile, int lines) {
    const pelvor::TStartupRegistrations registrations;
    pelvor::TPelvorSettings settings;
    pelvor::TPelvorProject project(settings);
    pelvor::TFrm_ManagerMain window(settings, project, {projectFile});
    window.show();
    window.FirstActivation();
    QApplication::processEvents();
    const bool whole = project.RootDir().FileCount(true) == lines;
    project.SetUpToDate(true);
    return whole ? 0 : 1;
}

constexpr char kOpenOnceOption[] = "--open-once-in-window";

// The first opening a user waits for: a fresh process, timed from its start until it has
// shown the project whole and left (the files are in the system's cache, as on a second
// opening of the day).
void BM_FirstOpenInFreshProcess(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const std::string command = "'" + fs::read_symlink("/proc/self/exe").string() + "' " +
                                kOpenOnceOption + " '" + Folder(lines).ProjectFile.string() + "' " +
                                std::to_string(lines);
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("the project did not open whole");
}
BENCHMARK(BM_FirstOpenInFreshProcess)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Arg(kProjectLineCounts[1]);

void BM_FindSizes(benchmark::State& state) {
    const std::string command = "find '" +
                                (Folder(static_cast<int>(state.range(0))).Root / "src").string() +
                                "' -type f -printf '%s\\n' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("find failed");
}
BENCHMARK(BM_FindSizes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Arg(kProjectLineCounts[0])
    ->Arg(kProjectLineCounts[1]);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    if (argc == 4 && std::string(argv[1]) == kOpenOnceOption)
        return OpenOnceInWindow(argv[2], std::atoi(argv[3]));
    benchmark::Initialize(&argc, argv);
    pelvor::bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const int lines : kProjectLineCounts) {
        const std::string arg = "/" + std::to_string(lines) + "/iterations:3";
        const auto open = reporter.times.find("BM_OpenProject" + arg);
        const auto window = reporter.times.find("BM_OpenProjectInWindow" + arg);
        const auto find = reporter.times.find("BM_FindSizes" + arg);
        if (find == reporter.times.end() || find->second <= 0) return 1;
        const auto fresh = reporter.times.find("BM_FirstOpenInFreshProcess" + arg);
        for (const auto& [what, time] : {std::pair{"project", open}, std::pair{"window", window},
                                         std::pair{"window of a fresh process", fresh}})
            if (time != reporter.times.end())
                std::printf("Opening a project of %d lines in the %s: %s / find time ratio %.2f "
                            "(%.0f ms)\n",
                            lines, what, what, time->second / find->second, time->second);
    }
    return 0;
}
