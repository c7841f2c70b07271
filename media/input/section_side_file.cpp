#include "media/input/section_side_file.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "foundation/path_names.h"
#include "media/monotonizer.h"
#include "platform/atomic_file.h"
#include "platform/user_folders.h"
#include "storage/stream.h"

namespace pelvor {
namespace {

constexpr const char* kSideFileExtension = ".zavovo";
constexpr const char* kFallbackFolder = "zavovo";
// A side file is a few kilobytes; anything far larger is not one.
constexpr std::uintmax_t kLargestSideFile = 64 << 20;

// The monotonizer reads and writes a TStream; the side file moves whole through memory.
class TByteBufferStream : public TStream {
public:
    TByteBufferStream() = default;
    explicit TByteBufferStream(std::vector<char> bytes) : FBytes(std::move(bytes)) {}
    const std::vector<char>& bytes() const { return FBytes; }

    std::int32_t Read(void* Buffer, std::int32_t Count) override {
        const std::int64_t left = static_cast<std::int64_t>(FBytes.size()) - FPosition;
        const auto n = static_cast<std::int32_t>(std::clamp<std::int64_t>(left, 0, Count));
        if (n > 0) std::memcpy(Buffer, FBytes.data() + FPosition, static_cast<std::size_t>(n));
        FPosition += n;
        return n;
    }
    std::int32_t Write(const void* Buffer, std::int32_t Count) override {
        if (Count <= 0) return 0;
        const auto end = static_cast<std::size_t>(FPosition + Count);
        if (end > FBytes.size()) FBytes.resize(end);
        std::memcpy(FBytes.data() + FPosition, Buffer, static_cast<std::size_t>(Count));
        FPosition += Count;
        return Count;
    }
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override {
        const std::int64_t base = Origin == TSeekOrigin::soBeginning ? 0
                                  : Origin == TSeekOrigin::soCurrent
                                      ? FPosition
                                      : static_cast<std::int64_t>(FBytes.size());
        FPosition = std::max<std::int64_t>(0, base + Offset);
        return FPosition;
    }
    void SetSize(std::int64_t NewSize) override {
        FBytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, NewSize)));
        FPosition = std::min(FPosition, NewSize);
    }

private:
    std::vector<char> FBytes;
    std::int64_t FPosition = 0;
};

} // namespace

std::filesystem::path PrimarySideFile(const std::string& media_name) {
    return std::filesystem::path(media_name + kSideFileExtension);
}

std::filesystem::path FallbackSideFile(const std::string& media_name) {
    return platform::CommonAppDataFolder() / kFallbackFolder /
           (FileNamePart(media_name) + kSideFileExtension);
}

bool LoadSideFile(const std::filesystem::path& file, TMonotonizer& monotonizer) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return false;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size > kLargestSideFile) return false;
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) return false;
    TByteBufferStream stream(std::move(bytes));
    try {
        return monotonizer.LoadFromStream(stream);
    } catch (const std::exception&) {
        return false;
    }
}

bool SaveSideFile(const std::filesystem::path& file, const TMonotonizer& monotonizer) {
    TByteBufferStream stream;
    try {
        if (!monotonizer.SaveToStream(stream)) return false;
    } catch (const std::exception&) {
        return false;
    }
    const std::vector<char>& bytes = stream.bytes();
    return platform::WriteFileAtomically(file, std::string_view(bytes.data(), bytes.size()));
}

} // namespace pelvor
