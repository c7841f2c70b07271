#include "media/input/section_side_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>
#include <vector>

#include "foundation/byte_order.h"
#include "foundation/path_names.h"
#include "media/monotonizer.h"
#include "platform/atomic_file.h"
#include "platform/user_folders.h"
#include "storage/stream.h"

namespace pelvor {
namespace {

constexpr const char* kSideFileExtension = ".zavovo";
// The stamp after the monotonizer's stream: a tag and five 64-bit fields.
constexpr std::string_view kMediaTag = "PVMEDIA1";
constexpr std::size_t kMediaStampSize = kMediaTag.size() + 5 * 8;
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

void AppendMediaStamp(std::vector<char>& bytes, const TSourceStamp& media) {
    std::array<std::uint8_t, kMediaStampSize> stamp{};
    ByteWriter out(stamp);
    out.Bytes({reinterpret_cast<const std::uint8_t*>(kMediaTag.data()), kMediaTag.size()});
    for (const std::uint64_t field :
         {static_cast<std::uint64_t>(media.Device), static_cast<std::uint64_t>(media.Inode),
          static_cast<std::uint64_t>(media.Size), static_cast<std::uint64_t>(media.ModifiedNs),
          static_cast<std::uint64_t>(media.ChangedNs)})
        out.LE64(field);
    bytes.insert(bytes.end(), stamp.begin(), stamp.end());
}

// The stamp at the end of a side file's bytes; none when it holds none.
std::optional<TSourceStamp> MediaStampAtEnd(const std::vector<char>& bytes) {
    if (bytes.size() < kMediaStampSize) return std::nullopt;
    const auto* start =
        reinterpret_cast<const std::uint8_t*>(bytes.data()) + bytes.size() - kMediaStampSize;
    if (std::memcmp(start, kMediaTag.data(), kMediaTag.size()) != 0) return std::nullopt;
    ByteReader in({start, kMediaStampSize}, kMediaTag.size());
    TSourceStamp media;
    media.Device = in.LE64();
    media.Inode = in.LE64();
    media.Size = static_cast<std::int64_t>(in.LE64());
    media.ModifiedNs = static_cast<std::int64_t>(in.LE64());
    media.ChangedNs = static_cast<std::int64_t>(in.LE64());
    return media;
}

} // namespace

std::filesystem::path PrimarySideFile(const std::string& media_name) {
    return std::filesystem::path(media_name + kSideFileExtension);
}

std::filesystem::path FallbackSideFile(const std::string& media_name) {
    return platform::CommonAppDataFolder() / kFallbackFolder /
           (FileNamePart(media_name) + kSideFileExtension);
}

bool LoadSideFile(const std::filesystem::path& file, const TSourceStamp& media,
                  TMonotonizer& monotonizer) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return false;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size > kLargestSideFile) return false;
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) return false;
    // A side file of no stamp (an older one), or another media's, measured another file.
    if (MediaStampAtEnd(bytes) != media) return false;
    bytes.resize(bytes.size() - kMediaStampSize);
    TByteBufferStream stream(std::move(bytes));
    try {
        return monotonizer.LoadFromStream(stream);
    } catch (const std::exception&) {
        return false;
    }
}

bool SaveSideFile(const std::filesystem::path& file, const TMonotonizer& monotonizer,
                  const TSourceStamp& measured) {
    TByteBufferStream stream;
    try {
        if (!monotonizer.SaveToStream(stream)) return false;
    } catch (const std::exception&) {
        return false;
    }
    std::vector<char> bytes = stream.bytes();
    AppendMediaStamp(bytes, measured);
    return platform::WriteFileAtomically(file, std::string_view(bytes.data(), bytes.size()));
}

} // namespace pelvor
