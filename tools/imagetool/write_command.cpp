/*
 * Turns the arguments into the settings of an image tree, scans the source folder into it and
 * writes the image. The settings are all made before the scan, and the scan comes before
 * BuildStructures, which writes what the tree then holds.
 */
#include "write_command.h"

#include <cstdio>
#include <filesystem>
#include <map>

#include "image_log.h"
#include "storage/image_tree.h"
#include "tools/common/tool_usage.h"

namespace pelvor {

namespace fs = std::filesystem;

int RunWrite(const std::vector<std::string>& args) {
    TUDF_Revision revision = UDF_102;
    bool split = false;
    std::string volumeId;
    std::vector<std::string> positional;
    // Options may stand anywhere among the arguments. An unknown option, or a last one lacking its
    // value, lands among the positional arguments, so "OUT.iso SRC --udf" makes three of them and
    // is refused by the count below.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--udf" && i + 1 < args.size()) {
            static const std::map<std::string, TUDF_Revision> kRevisions = {
                {"1.02", UDF_102}, {"1.50", UDF_150}, {"2.00", UDF_200},
                {"2.01", UDF_201}, {"2.50", UDF_250}, {"2.60", UDF_260}};
            const auto found = kRevisions.find(args[++i]);
            if (found == kRevisions.end()) return kToolUsageError;
            revision = found->second;
        } else if (args[i] == "--split") {
            split = true;
        } else if (args[i] == "--volume-id" && i + 1 < args.size()) {
            volumeId = args[++i];
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2) return kToolUsageError;
    const fs::path source = positional[1];
    if (!fs::is_directory(source)) {
        std::fprintf(stderr, "%s is not a folder\n", source.c_str());
        return 1;
    }

    TImageTree tree;
    tree.UDF_Rev = revision;
    // Revisions 2.50 and 2.60 are written as UDF alone; the others also carry the ISO 9660 and
    // Joliet trees.
    const bool bridge = revision != UDF_250 && revision != UDF_260;
    tree.IncludeIso = bridge;
    tree.IncludeJoliet = bridge;
    tree.IncludeUdf = true;
    tree.CacheStrategy = cache_all;
    tree.OnLog = PrintImageLog;
    // Made absolute first so that a relative path also yields a folder name: "discs/MOVIE" gives
    // "MOVIE". The last part is empty for the root folder or a path ending in a slash, and the
    // fixed name then steps in.
    if (volumeId.empty()) volumeId = fs::absolute(source).lexically_normal().filename().string();
    if (volumeId.empty()) volumeId = "PELVOR";
    tree.Volume().SetVolumeId(volumeId);
    tree.SourceRoot = source.string();
    tree.ScanSingle();
    if (!tree.BuildStructures(positional[0], !split)) {
        std::fprintf(stderr, "%s: image of %s not written\n", positional[0].c_str(),
                     source.c_str());
        return 1;
    }
    return 0;
}

} // namespace pelvor
