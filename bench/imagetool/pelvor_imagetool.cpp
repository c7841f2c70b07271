// pelvor-imagetool: writes a folder as a disc image with the system's own image code.
//
//   pelvor-imagetool write [--udf 2.50|2.60] [--split] [--volume-id ID] OUT.iso SRC_DIR
//
// The default image is the bridge of ISO 9660, Joliet and UDF 1.02; --udf 2.50 or 2.60
// writes a UDF image with a metadata partition instead. --split writes 1 GiB parts.
// The folder walk here is a plain one (regular files and folders, no links followed).
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <vector>

#include "foundation/format.h"
#include "storage/image_tree.h"

namespace fs = std::filesystem;
using namespace pelvor;

namespace {

int Usage() {
    std::fprintf(stderr, "usage: pelvor-imagetool write [--udf 2.50|2.60] [--split] "
                         "[--volume-id ID] OUT.iso SRC_DIR\n");
    return 2;
}

TFindData FindDataOf(const fs::path& path, const struct stat& st) {
    TFindData fd;
    fd.Attributes = S_ISDIR(st.st_mode) ? kFileAttributeDirectory : 0;
    fd.LastWriteTime = UnixTimeToDateTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    fd.LastAccessTime = UnixTimeToDateTime(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    fd.CreationTime = fd.LastWriteTime;
    fd.Size = S_ISREG(st.st_mode) ? st.st_size : 0;
    fd.FileName = path.filename().string();
    return fd;
}

bool Scan(TDirEntry& dir, const fs::path& folder) {
    std::error_code error;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    if (error) {
        std::fprintf(stderr, "cannot read folder %s: %s\n", folder.c_str(),
                     error.message().c_str());
        return false;
    }
    for (const fs::path& path : entries) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) {
            std::fprintf(stderr, "cannot examine %s\n", path.c_str());
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            if (!Scan(dir.AddDir(FindDataOf(path, st)), path)) return false;
        } else if (S_ISREG(st.st_mode)) {
            dir.AddFile(path.string(), FindDataOf(path, st));
        }
    }
    return true;
}

int Write(const std::vector<std::string>& args) {
    TUDF_Revision revision = UDF_102;
    bool split = false;
    std::string volumeId;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--udf" && i + 1 < args.size()) {
            const std::string& v = args[++i];
            if (v == "2.50")
                revision = UDF_250;
            else if (v == "2.60")
                revision = UDF_260;
            else if (v == "1.02")
                revision = UDF_102;
            else if (v == "1.50")
                revision = UDF_150;
            else if (v == "2.00")
                revision = UDF_200;
            else if (v == "2.01")
                revision = UDF_201;
            else
                return Usage();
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
    if (!Scan(tree.rootdir(), source)) return 1;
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
