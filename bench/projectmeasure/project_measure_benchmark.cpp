// What a data project of 50,050 files (in 50 folders) needs on the disc: laid out anew after a
// change, and looked at again unchanged (as the capacity bar, the state line and the shell do
// at every refresh), against genisoimage -print-size over the same files; prints how many
// times longer each takes than the peer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/pelvor_project.h"
#include "bench/common/recording_reporter.h"
#include "foundation/pelvor_settings.h"

namespace {

namespace fs = std::filesystem;

constexpr int kProjectFiles = 50050;
constexpr int kProjectFolders = 50;

struct MeasureBenchFolder {
    fs::path Root;
    std::vector<std::string> Lines;
    MeasureBenchFolder() {
        // The process number keeps the folders of simultaneous runs apart.
        Root = fs::temp_directory_path() / ("pelvor-bench-measure-" + std::to_string(getpid()));
        fs::create_directories(Root / "config");
        setenv("XDG_CONFIG_HOME", (Root / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (Root / "data").c_str(), 1);
        for (int i = 0; i < kProjectFiles; ++i) {
            const std::string folder = "folder " + std::to_string(i % kProjectFolders);
            const fs::path file = Root / "src" / folder / ("file number " + std::to_string(i));
            // The first fifty files fall into fifty different folders, since i % 50 equals i
            // there, so no later file needs a folder created. Each folder ends up with 1,001
            // files.
            if (i < kProjectFolders) fs::create_directories(file.parent_path());
            std::ofstream(file) << i;
            // A project line is the source path, a tab and the target folder between backslashes,
            // such as `\folder 7\` for file 7.
            Lines.push_back(file.string() + "\t\\" + folder + "\\");
        }
    }
    ~MeasureBenchFolder() {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code error;
        fs::remove_all(Root, error);
    }
};

const MeasureBenchFolder& Folder() {
    // Built on the first call and shared by the benchmarks, so the 50,050 files are written once;
    // they are removed when the program exits.
    static const MeasureBenchFolder folder;
    return folder;
}

struct MeasuredProject {
    // Has to stay above Project, which is constructed from it and must be destroyed before it.
    pelvor::TPelvorSettings Settings;
    pelvor::TPelvorProject Project{Settings};
    MeasuredProject() {
        Project.SetProjectMode(pelvor::PM_Data);
        Project.RootDir().AddFileList(Folder().Lines);
    }
};

// A change between looks: one file a byte longer, so each look lays the tree out again.
void BM_MeasureAfterAChange(benchmark::State& state) {
    MeasuredProject measured;
    pelvor::TManagerFileEntry& file = measured.Project.RootDir().GetFolders(0).GetFiles(0);
    for (auto _ : state) {
        // Changes only the size held in the project, not the file on disk, so genisoimage still
        // measures the original files.
        ++file.Size;
        if (measured.Project.DiscBytesNeeded() <= 0) state.SkipWithError("no layout");
    }
}
// The fixed iteration count becomes part of the reported name ("/iterations:3"), which main()
// searches for; change both together.
BENCHMARK(BM_MeasureAfterAChange)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LookAgainUnchanged(benchmark::State& state) {
    MeasuredProject measured;
    // The first look does the layout outside the timed loop, so the loop measures only repeated
    // looks at an unchanged project.
    if (measured.Project.DiscBytesNeeded() <= 0) state.SkipWithError("no layout");
    for (auto _ : state)
        benchmark::DoNotOptimize(measured.Project.DiscBytesNeeded());
}
BENCHMARK(BM_LookAgainUnchanged)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_GenisoimagePrintSize(benchmark::State& state) {
    // With -print-size genisoimage works out the size without writing an image. The quotes keep a
    // path with spaces as one shell argument, and calling Folder() here creates the files before
    // timing starts.
    const std::string command = "genisoimage -quiet -J -print-size '" +
                                (Folder().Root / "src").string() + "' > /dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("genisoimage failed");
}
BENCHMARK(BM_GenisoimagePrintSize)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    pelvor::bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto peer = reporter.times.find("BM_GenisoimagePrintSize/iterations:3");
    // Every ratio is divided by the peer's time, so without it, for instance when a filter left
    // that benchmark out, the program ends with status 1 and prints no ratios.
    if (peer == reporter.times.end() || peer->second <= 0) return 1;
    const std::pair<const char*, const char*> rows[] = {
        {"laid out after a change", "BM_MeasureAfterAChange/iterations:3"},
        {"looked at again unchanged", "BM_LookAgainUnchanged/iterations:10"},
    };
    // A benchmark that has no result loses its line only. A ratio of 2.00 means the project took
    // twice as long as genisoimage.
    for (const auto& [what, name] : rows)
        if (const auto time = reporter.times.find(name); time != reporter.times.end())
            std::printf("Measuring a project of %d files, %s: / genisoimage -print-size time "
                        "ratio %.2f (%.1f ms)\n",
                        kProjectFiles, what, time->second / peer->second, time->second);
    return 0;
}
