/*
 * Finds a ready-made thumbnail for a picture in the cache that desktop programs share. The file's
 * path becomes a URI, the MD5 of that URI names a PNG, and the size folders are searched for it. A
 * thumbnail counts only if the modification time stored in it equals the file's. The URI must
 * match byte for byte what other programs build, or the lookup misses.
 */
#include "picture/loaders/desktop_thumbnails.h"

#include <nettle/md5.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string_view>

#include "picture/loaders/png_thumbnail.h"
#include "platform/user_folders.h"

namespace pelvor {
namespace {

// Changing this set changes the hashed name of each path that holds an affected character.
constexpr std::string_view kKeptInUris = "-._~!$&'()*+,=:@/";
constexpr const char* kSizeFolders[] = {"normal", "large"};

bool KeptInUri(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           (c != 0 && kKeptInUris.find(char(c)) != std::string_view::npos);
}

} // namespace

std::string FileUri(const std::filesystem::path& file) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::error_code no_folder;
    std::filesystem::path absolute = std::filesystem::absolute(file, no_folder);
    if (no_folder) absolute = file;
    std::string uri = "file://";
    for (const unsigned char c : absolute.lexically_normal().string()) {
        if (KeptInUri(c)) {
            uri += char(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

std::string ThumbnailFileName(const std::string& uri) {
    static constexpr char kHex[] = "0123456789abcdef";
    md5_ctx context;
    md5_init(&context);
    md5_update(&context, uri.size(), reinterpret_cast<const std::uint8_t*>(uri.data()));
    std::uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&context, MD5_DIGEST_SIZE, digest);
    std::string name;
    for (const std::uint8_t byte : digest) {
        name += kHex[byte >> 4];
        name += kHex[byte & 15];
    }
    return name + ".png";
}

// An unset, empty or relative XDG_CACHE_HOME falls back to the home folder.
std::filesystem::path DesktopThumbnailFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && std::filesystem::path(cache).is_absolute())
        return std::filesystem::path(cache) / "thumbnails";
    return platform::HomeFolder() / ".cache" / "thumbnails";
}

// The bitmap is left untouched unless the result is true.
bool ReadDesktopThumbnail(const std::string& file, TBitmap32& bitmap) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) return false;
    const std::string modified = std::to_string(status.st_mtime);
    const std::string name = ThumbnailFileName(FileUri(file));
    const std::filesystem::path folder = DesktopThumbnailFolder();
    for (const char* size : kSizeFolders) {
        std::optional<TPngThumbnail> thumbnail = ReadPngThumbnail(folder / size / name);
        // Times are compared as decimal text in whole seconds; a stale "normal" entry still lets
        // "large" be tried.
        if (thumbnail && thumbnail->Text("Thumb::MTime") == modified) {
            bitmap = std::move(thumbnail->Bitmap);
            return true;
        }
    }
    return false;
}

} // namespace pelvor
