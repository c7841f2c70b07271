// Feeds arbitrary text, as project files hand names back, through every question the
// disc-title adapter answers about a name, with nothing analysed beforehand. Names of
// sources that do not exist are looked up and answered false.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dvd/adapter/file_prototype_manager.h"
#include "dvd/adapter/prototype_names.h"
#include "media/demux_source.h"
#include "storage/file_cluster.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelvor;
    const std::string name(reinterpret_cast<const char*>(data), size);
    TFilePrototypeManager adapter;
    volatile int sink = adapter.GetPrototypeKind(name) + PrototypePlaylistIndex(name);
    sink = sink + static_cast<int>(adapter.GetPrototypeSorterPath(name).size() +
                                   adapter.GetPrototypeDisplayName(name).size() +
                                   adapter.GetPrototypeSorterName(name).size());
    std::string cover;
    sink = sink + adapter.GetPrototypeSorterCoverPath(name, cover) + adapter.CheckPrototype(name);
    TDemuxObjects objects;
    TFileCluster cluster;
    sink = sink + adapter.BuildFileCluster(name, objects, cluster);
    (void)sink;
    return 0;
}
