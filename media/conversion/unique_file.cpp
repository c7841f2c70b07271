#include "media/conversion/unique_file.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace pelvor {
namespace {

// Far more passes than a folder holds files of one name; only a broken file system gets here.
constexpr int kMaxPasses = 100000;

} // namespace

std::optional<std::filesystem::path> ClaimUniqueFile(const std::filesystem::path& wanted) {
    std::filesystem::path candidate = wanted;
    for (int pass = 1; pass <= kMaxPasses; ++pass) {
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST) return std::nullopt;
        candidate =
            candidate.parent_path() / (candidate.stem().string() + "_" + std::to_string(pass) +
                                       candidate.extension().string());
    }
    return std::nullopt;
}

} // namespace pelvor
