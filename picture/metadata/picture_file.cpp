/*
 * Reads a picture into memory and swaps its file for updated bytes while keeping the old file's
 * mode and user attributes. ReplacePictureFile takes both from the file still in place and gives
 * WriteFileAtomically a callback that sets them on a file descriptor. UserAttributeNames lists the
 * attributes and CopyUserAttributes copies them one by one. Reading reports failure by raising,
 * replacing by a false result and a log line.
 */
#include "picture/metadata/picture_file.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <fstream>
#include <iterator>
#include <string_view>

#include "foundation/format.h"
#include "foundation/localise_string.h"
#include "foundation/log.h"
#include "foundation/path_names.h"
#include "foundation/unicode_text.h"
#include "platform/atomic_file.h"
#include "storage/stream.h"

namespace pelvor {

bool IsJpegName(const std::string& file_name) {
    const std::string extension = Utf8UpperCase(FileExtPart(file_name));
    return extension == ".JPG" || extension == ".JPEG";
}

namespace {

constexpr std::string_view kUserAttributePrefix = "user.";

// The names of the file's attributes in the user name space; empty when it has none or the
// file system keeps none.
std::vector<std::string> UserAttributeNames(const std::string& file_name) {
    std::vector<std::string> names;
    // Without a buffer the call answers the size needed; the second call fills the buffer, and its
    // own result is the length to go by.
    const ssize_t size = ::listxattr(file_name.c_str(), nullptr, 0);
    if (size <= 0) return names;
    std::string list(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::listxattr(file_name.c_str(), list.data(), list.size());
    if (got <= 0) return names;
    list.resize(static_cast<std::size_t>(got));
    // The names lie one after another, each ended by a zero byte.
    for (std::size_t start = 0; start < list.size();) {
        const std::size_t end = list.find('\0', start);
        const std::string name = list.substr(start, end - start);
        if (name.starts_with(kUserAttributePrefix)) names.push_back(name);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return names;
}

bool CopyUserAttributes(const std::string& file_name, int target_fd) {
    for (const std::string& name : UserAttributeNames(file_name)) {
        const ssize_t size = ::getxattr(file_name.c_str(), name.c_str(), nullptr, 0);
        if (size < 0) return false;
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::getxattr(file_name.c_str(), name.c_str(), value.data(), value.size());
        if (got < 0) return false;
        // Writes `got` bytes, not `size`, since the value may have become shorter between the two
        // calls. A length of 0 is valid: an attribute can be empty.
        if (::fsetxattr(target_fd, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) !=
            0)
            return false;
    }
    return true;
}

} // namespace

TJpegBytes ReadPictureFile(const std::string& file_name) {
    std::ifstream in(file_name, std::ios::binary);
    if (!in) throw EReadError(Format(localise_string("Cannot open file \"%s\""), file_name));
    // The extra parentheses keep this from being parsed as a function declaration.
    TJpegBytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw EReadError(Format(localise_string("Cannot read file \"%s\""), file_name));
    return bytes;
}

bool ReplacePictureFile(const std::string& file_name, std::span<const std::uint8_t> bytes) {
    struct stat old_file {};
    // The file must already exist: when stat fails nothing is written, so this cannot create a new
    // picture or side-car.
    if (::stat(file_name.c_str(), &old_file) == 0) {
        // Drops the file type bits and keeps permissions, set-id and sticky bits: 0100644 gives
        // 0644.
        const mode_t mode = old_file.st_mode & 07777;
        const auto carry_attributes = [&](int fd) {
            // Unlike the mode given when a file is created, fchmod is not reduced by the umask.
            return ::fchmod(fd, mode) == 0 && CopyUserAttributes(file_name, fd);
        };
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (platform::WriteFileAtomically(file_name, text, mode, carry_attributes)) return true;
    }
    AddLogFmt(LK_ERROR, "Cannot update \"%s\"", file_name);
    return false;
}

} // namespace pelvor
