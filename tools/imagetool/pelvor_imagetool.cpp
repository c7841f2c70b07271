// pelvor-imagetool: writes a folder as a disc image, and lists an image, with the system's
// own image code.
//
//   pelvor-imagetool write [--udf 2.50|2.60] [--split] [--volume-id ID] OUT.iso SRC_DIR
//   pelvor-imagetool list [--no-digest] IMAGE
//
// list prints one line per folder and file: the image path, a tab, the size, a tab and the
// MD5 of the content as the system reads it ("-" for folders, and for files with
// --no-digest, which lists the tree alone without reading any content). IMAGE is an image
// file, or the CUE sheet (".cue") of a BIN/CUE image.
//
// The default image is the bridge of ISO 9660, Joliet and UDF 1.02; --udf 2.50 or 2.60
// writes a UDF image with a metadata partition instead. --split writes 1 GiB parts.
// Sources are scanned as the system scans them: links followed except back up the tree,
// special files skipped and reported.
#include <nettle/md5.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/format.h"
#include "foundation/unicode_text.h"
#include "storage/image_tree.h"
#include "tools/common/tool_usage.h"

namespace fs = std::filesystem;
using namespace pelvor;

namespace {

constexpr const char* kUsage =
    "usage: pelvor-imagetool write [--udf 1.02|1.50|2.00|2.01|2.50|2.60] [--split] "
    "[--volume-id ID] OUT.iso SRC_DIR\n"
    "       pelvor-imagetool list [--no-digest] IMAGE\n";

int Usage() {
    return PrintToolUsage(kUsage, false);
}

void PrintLog(TImageTree&, TLog_Kind, const std::string& text,
              const std::vector<FormatArg>& params) {
    std::fprintf(stderr, "%s\n", SafeFormatArgs(text, params).c_str());
}

// The MD5 of a file's content as hex digits; empty when it cannot be read whole.
std::string ContentMd5(const TFileEntry& file) {
    md5_ctx context;
    md5_init(&context);
    std::unique_ptr<TStream> stream = file.Size() > 0 ? file.GetMediaReadStream(nullptr) : nullptr;
    if (file.Size() > 0 && !stream) return {};
    static std::vector<std::uint8_t> buffer(1 << 20);
    std::int64_t left = file.Size();
    while (left > 0) {
        const auto asked = static_cast<std::int32_t>(
            std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size())));
        const std::int32_t got = stream->Read(buffer.data(), asked);
        if (got <= 0) return {};
        md5_update(&context, static_cast<std::size_t>(got), buffer.data());
        left -= got;
    }
    std::uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&context, MD5_DIGEST_SIZE, digest);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t b : digest) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

bool ListFolder(const TDirEntry& dir, const std::string& path, bool digests) {
    bool ok = true;
    for (std::int32_t i = 0; i < dir.FileCount(); ++i) {
        const TFileEntry& file = dir.GetFileList(i);
        const std::string md5 = digests ? ContentMd5(file) : "-";
        const std::string name = path + Utf16ToUtf8(file.JolietName());
        if (md5.empty()) {
            std::fprintf(stderr, "%s cannot be read\n", name.c_str());
            ok = false;
        }
        std::printf("%s\t%lld\t%s\n", name.c_str(), static_cast<long long>(file.Size()),
                    md5.empty() ? "?" : md5.c_str());
    }
    for (std::int32_t i = 0; i < dir.DirCount(); ++i) {
        const TDirEntry& sub = dir.GetDirList(i);
        const std::string name = path + Utf16ToUtf8(sub.JolietName()) + "\\";
        std::printf("%s\t0\t-\n", name.c_str());
        ok = ListFolder(sub, name, digests) && ok;
    }
    return ok;
}

int List(const std::vector<std::string>& args) {
    const bool digests = !(args.size() == 2 && args[0] == "--no-digest");
    if (args.size() != (digests ? 1u : 2u)) return Usage();
    const std::string& image = args.back();
    TImageTree tree;
    tree.OnLog = PrintLog;
    if (!tree.ReadIso(image)) {
        std::fprintf(stderr,
                     tree.HasPrecedentSession() ? "%s: damaged file system\n"
                                                : "%s: no readable file system\n",
                     image.c_str());
        return 1;
    }
    return ListFolder(tree.rootdir(), "\\", digests) ? 0 : 1;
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
    tree.OnLog = PrintLog;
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

} // namespace

int main(int argc, char** argv) {
    if (AsksForHelp(argc, argv)) return PrintToolUsage(kUsage, true);
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "write") return Write(args);
    if (command == "list") return List(args);
    return Usage();
}
