// pelvor-imagetool: writes a folder as a disc image with the system's own image code.
//
//   pelvor-imagetool write [--udf 2.50|2.60] [--split] [--volume-id ID] OUT.iso SRC_DIR
//
// The default image is the bridge of ISO 9660, Joliet and UDF 1.02; --udf 2.50 or 2.60
// writes a UDF image with a metadata partition instead. --split writes 1 GiB parts.
// The folder walk is a plain one (regular files and folders, no links followed).
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/format.h"
#include "storage/image_tree.h"
#include "storage/simple_folder_walk.h"

namespace fs = std::filesystem;
using namespace pelvor;

namespace {

int Usage() {
    std::fprintf(stderr, "usage: pelvor-imagetool write [--udf 2.50|2.60] [--split] "
                         "[--volume-id ID] OUT.iso SRC_DIR\n");
    return 2;
}

int Write(const std::vector<std::string>& args) {
    TUDF_Revision revision = UDF_102;
    bool split = false;
    std::string volumeId;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--udf" && i + 1 < args.size()) {
            static const std::map<std::string, TUDF_Revision> kRevisions = {
                {"1.02", UDF_102}, {"1.50", UDF_150}, {"2.00", UDF_200},
                {"2.01", UDF_201}, {"2.50", UDF_250}, {"2.60", UDF_260}};
            const auto found = kRevisions.find(args[++i]);
            if (found == kRevisions.end()) return Usage();
            revision = found->second;
        } else if (args[i] == "--split") {
            split = true;
        } else if (args[i] == "--volume-id" && i + 1 < args.size()) {
            volumeId = args[++i];
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2) return Usage();
    const fs::path source = positional[1];
    if (!fs::is_directory(source)) {
        std::fprintf(stderr, "%s is not a folder\n", source.c_str());
        return 1;
    }

    TImageTree tree;
    tree.UDF_Rev = revision;
    const bool bridge = revision != UDF_250 && revision != UDF_260;
    tree.IncludeIso = bridge;
    tree.IncludeJoliet = bridge;
    tree.IncludeUdf = true;
    tree.CacheStrategy = cache_all;
    tree.OnLog = [](TImageTree&, TLog_Kind, const std::string& text,
                    const std::vector<FormatArg>& params) {
        std::fprintf(stderr, "%s\n", SafeFormatArgs(text, params).c_str());
    };
    if (volumeId.empty()) volumeId = fs::absolute(source).lexically_normal().filename().string();
    if (volumeId.empty()) volumeId = "PELVOR";
    tree.Volume().SetVolumeId(volumeId);
    std::string error;
    if (!AddFolderToTree(tree.rootdir(), source, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (!tree.BuildStructures(positional[0], !split)) {
        std::fprintf(stderr, "image not written\n");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) != "write") return Usage();
    return Write(std::vector<std::string>(argv + 2, argv + argc));
}
