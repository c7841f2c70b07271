/*
 * Two commands built on the adapter that InputFileAdapter() hands out: one turns paths into
 * prototype names, the other takes such a name and opens it. Opening fills the demux objects and
 * the file cluster together, and the facts printed come from those two and from the adapter's
 * answers about the name. Results go to standard output and failures to standard error, so a
 * script can read the output line by line.
 */
#include "prototype_commands.h"

#include <cstdio>
#include <string>
#include <vector>

#include "bluray/structure/hd_structure.h"
#include "dvd/adapter/file_prototype_manager.h"
#include "dvd/ifo/source_dvd_title.h"
#include "foundation/stderr_log.h"
#include "media/demux_source.h"
#include "storage/file_cluster.h"

namespace pelvor {
namespace {

// Kinds without a case of their own come out as "files", so a new kind needs a case here to be
// told apart.
const char* KindText(ELoadedFilesKind kind) {
    switch (kind) {
    case lfkDvd:
        return "dvd";
    case lfkHdStructure:
        return "bluray";
    default:
        return "files";
    }
}

} // namespace

int RunListPrototypes(int argc, char** argv) {
    if (argc < 3) return 2;
    // What the analyses say of a disc (a lost manager or title set) is said once, on stderr.
    const TStderrLog log;
    const auto adapter = InputFileAdapter();
    const bool as_one_pick = std::string(argv[2]) == "--list";
    // "--list" with no path after it passes the argument count check but leaves this vector empty,
    // which the next test turns into a usage error.
    std::vector<std::string> paths(argv + (as_one_pick ? 3 : 2), argv + argc);
    if (paths.empty()) return 2;
    std::vector<std::string> prototypes;
    int status = 0;
    // The adapter call is an argument of this lambda, so `prototypes` is filled before the body
    // prints it. A failed path sets the status to 1 but does not end the caller's loop.
    const auto print = [&](bool found, const std::string& picked) {
        if (!found) {
            std::fprintf(stderr, "nothing to list in %s\n", picked.c_str());
            status = 1;
        }
        for (const std::string& name : prototypes)
            std::printf("%s\n", name.c_str());
    };
    if (as_one_pick) {
        print(adapter->AddFiles(paths, prototypes), paths.front());
    } else {
        for (const std::string& path : paths)
            print(adapter->AddFile(path, prototypes), path);
    }
    return status;
}

int RunOpenPrototype(int argc, char** argv) {
    if (argc != 3) return 2;
    const auto adapter = InputFileAdapter();
    const std::string name = argv[2];
    TDemuxObjects objects;
    TFileCluster cluster;
    if (!adapter->BuildFileCluster(name, objects, cluster)) {
        std::fprintf(stderr, "no title found for %s\n", name.c_str());
        return 1;
    }
    std::printf("kind %s\ndisplay %s\nsorter path %s\nsorter name %s\n",
                KindText(adapter->GetPrototypeKind(name)),
                adapter->GetPrototypeDisplayName(name).c_str(),
                adapter->GetPrototypeSorterPath(name).c_str(),
                adapter->GetPrototypeSorterName(name).c_str());
    for (std::int32_t i = 0; i < cluster.Count(); ++i)
        std::printf("cluster %s\n", cluster.Files(i).GetFileName().c_str());
    if (const auto& title = objects.dvd_playlist)
        std::printf("title set %d chain %d angle %d cells %zu seconds %.3f\n", title->BigIndex,
                    title->LittleIndex, title->Angle, title->Cells.Count(),
                    title->DurationInSeconds());
    if (objects.hd_object)
        std::printf("structure playlists %zu\n", objects.hd_object->PlayLists.Count());
    return 0;
}

} // namespace pelvor
