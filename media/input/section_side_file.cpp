#include "media/input/section_side_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "foundation/byte_order.h"
#include "foundation/path_names.h"
#include "media/monotonizer.h"
#include "platform/atomic_file.h"
#include "platform/user_folders.h"
#include "storage/stream.h"

namespace pelvor {
namespace {

constexpr const char* kSideFileExtension = ".zavovo";
// The stamp after the monotonizer's stream: a tag, five 64-bit fields of the media's stamp
// and two of the rules that measured it.
constexpr std::string_view kMediaTag = "PVMEDIA2";
constexpr std::size_t kMediaStampSize = kMediaTag.size() + 7 * 8;
// The rules that read packets into sections: raised whenever they change what a file's
// sections come to, so that a side file measured by other rules is measured again (a cache
// that survived a change of rules would hand a later read a timeline no fresh read gives).
constexpr std::uint64_t kSectionRules = 4;

// The rules a side file is measured by: ours, and FFmpeg's readers that hand out the packets.
struct TMeasure {
    TSourceStamp media;
    std::uint64_t rules = 0;
    std::uint64_t readers = 0;
    bool operator==(const TMeasure&) const = default;
};

TMeasure MeasureOf(const TSourceStamp& media) {
    return {media, kSectionRules,
            (std::uint64_t(avformat_version()) << 32) | std::uint64_t(avcodec_version())};
}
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

void AppendMeasure(std::vector<char>& bytes, const TMeasure& measure) {
    std::array<std::uint8_t, kMediaStampSize> stamp{};
    ByteWriter out(stamp);
    out.Bytes({reinterpret_cast<const std::uint8_t*>(kMediaTag.data()), kMediaTag.size()});
    const TSourceStamp& media = measure.media;
    for (const std::uint64_t field :
         {static_cast<std::uint64_t>(media.Device), static_cast<std::uint64_t>(media.Inode),
          static_cast<std::uint64_t>(media.Size), static_cast<std::uint64_t>(media.ModifiedNs),
          static_cast<std::uint64_t>(media.ChangedNs), measure.rules, measure.readers})
        out.LE64(field);
    bytes.insert(bytes.end(), stamp.begin(), stamp.end());
}

// The measure at the end of a side file's bytes; none when it holds none.
std::optional<TMeasure> MeasureAtEnd(const std::vector<char>& bytes) {
    if (bytes.size() < kMediaStampSize) return std::nullopt;
    const auto* start =
        reinterpret_cast<const std::uint8_t*>(bytes.data()) + bytes.size() - kMediaStampSize;
    if (std::memcmp(start, kMediaTag.data(), kMediaTag.size()) != 0) return std::nullopt;
    ByteReader in({start, kMediaStampSize}, kMediaTag.size());
    TMeasure measure;
    TSourceStamp& media = measure.media;
    media.Device = in.LE64();
    media.Inode = in.LE64();
    media.Size = static_cast<std::int64_t>(in.LE64());
    media.ModifiedNs = static_cast<std::int64_t>(in.LE64());
    media.ChangedNs = static_cast<std::int64_t>(in.LE64());
    measure.rules = in.LE64();
    measure.readers = in.LE64();
    return measure;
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
    // A side file of no stamp or an older one, another media's, or one measured by other
    // rules, tells nothing a fresh read would.
    if (MeasureAtEnd(bytes) != MeasureOf(media)) return false;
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
    AppendMeasure(bytes, MeasureOf(measured));
    return platform::WriteFileAtomically(file, std::string_view(bytes.data(), bytes.size()));
}

} // namespace pelvor
