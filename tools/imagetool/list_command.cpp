/*
 * Reads the file system of an image into a tree and walks it depth first, printing the files of a
 * folder before its subfolders. The path grows with each level of the recursion, and the content
 * of a file is streamed through MD5 when digests are wanted. A file that cannot be read does not
 * stop the walk; it gets "?" as its digest and makes the exit status 1.
 */
#include "list_command.h"

#include <nettle/md5.h>

#include <cstdio>

#include "foundation/unicode_text.h"
#include "image_log.h"
#include "storage/image_tree.h"
#include "tools/common/tool_usage.h"

namespace pelvor {
namespace {

// The MD5 of a file's content as hex digits; empty when it cannot be read whole.
std::string ContentMd5(const TFileEntry& file) {
    md5_ctx context;
    md5_init(&context);
    // An empty file opens no stream, skips the read loop and gets the MD5 of no input, so it is
    // not taken for an unreadable one.
    std::unique_ptr<TStream> stream = file.Size() > 0 ? file.GetMediaReadStream(nullptr) : nullptr;
    if (file.Size() > 0 && !stream) return {};
    // One buffer of 1 MiB serves every call, so two threads must not run this function at once.
    static std::vector<std::uint8_t> buffer(1 << 20);
    std::int64_t left = file.Size();
    while (left > 0) {
        const auto asked = static_cast<std::int32_t>(
            std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size())));
        const std::int32_t got = stream->Read(buffer.data(), asked);
        // A read may give less than was asked, and the loop goes on with the rest; an end or error
        // before the full size drops the digest altogether.
        if (got <= 0) return {};
        md5_update(&context, static_cast<std::size_t>(got), buffer.data());
        left -= got;
    }
    std::uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&context, MD5_DIGEST_SIZE, digest);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t b : digest) {
        // High half first: the byte 0xA7 adds "a7".
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

// `path` must end in a backslash, because names are appended to it directly; the recursion adds
// one after each folder name.
bool ListFolder(const TDirEntry& dir, const std::string& path, bool digests) {
    bool ok = true;
    for (std::int32_t i = 0; i < dir.FileCount(); ++i) {
        const TFileEntry& file = dir.GetFileList(i);
        // The "-" is not empty, so a digest that was not asked for does not count as a read
        // failure below.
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
        // The recursive call stands left of `&&` so that a subfolder is still listed after an
        // earlier failure.
        ok = ListFolder(sub, name, digests) && ok;
    }
    return ok;
}

} // namespace

int RunList(const std::vector<std::string>& args) {
    // "--no-digest" counts as the option only when a second argument follows; alone it is taken as
    // the image name.
    const bool digests = !(args.size() == 2 && args[0] == "--no-digest");
    if (args.size() != (digests ? 1u : 2u)) return kToolUsageError;
    const std::string& image = args.back();
    TImageTree tree;
    tree.OnLog = PrintImageLog;
    if (!tree.ReadIso(image)) {
        std::fprintf(stderr,
                     tree.HasPrecedentSession() ? "%s: damaged file system\n"
                                                : "%s: no readable file system\n",
                     image.c_str());
        return 1;
    }
    return ListFolder(tree.rootdir(), "\\", digests) ? 0 : 1;
}

} // namespace pelvor
