// The "MONOTONIC SECTIONS" stream of a monotonizer (all numbers little-endian):
//
//   header, 64 bytes: "MONOTONIC SECTIONS", 0, 1, section count (32), thresold_rev and
//   thresold_fwd (32-bit floats), start_ts and quick_duration (64-bit floats), file_size (64),
//   0 (32), Completed (32: all ones or 0);
//   each section: name byte count (32) and UTF-8 name, bound count (32), bound size (32, 64),
//   the bound images in stream order, ts_count (32).
//
// The stream comes from a side file next to the media file and is untrusted: every count
// and length is checked against the bytes left before anything is allocated, and the
// monotonizer takes the sections over only when the whole stream was read and some stream's
// packets in it told time.
#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

#include "media/monotonizer.h"
#include "storage/stream.h"

namespace pelvor {
namespace {

constexpr std::string_view kSignature = "MONOTONIC SECTIONS";
constexpr std::size_t kHeaderSize = 64;
constexpr std::size_t kHeaderSectionCountAt = 20;
// Name length, bound count, bound size and ts_count of a section without name or bounds.
constexpr std::size_t kSmallestSectionSize = 16;

// Reads the stream after its position in pieces that it is known to hold.
class StreamPieces {
public:
    explicit StreamPieces(TStream& stream)
        : stream_(stream), left_(std::max<std::int64_t>(0, stream.GetSize() - stream.Position())) {}

    std::uint64_t Left() const { return static_cast<std::uint64_t>(left_); }

    // The next `count` bytes; false when the stream holds fewer or fails.
    bool Read(std::uint64_t count, std::vector<std::uint8_t>& bytes) {
        if (count > Left()) return false;
        bytes.resize(static_cast<std::size_t>(count));
        for (std::size_t done = 0; done < bytes.size();) {
            const auto piece =
                static_cast<std::int32_t>(std::min<std::size_t>(bytes.size() - done, INT_MAX));
            const std::int32_t read = stream_.Read(bytes.data() + done, piece);
            if (read <= 0) return false;
            done += static_cast<std::size_t>(read);
        }
        left_ -= static_cast<std::int64_t>(count);
        return true;
    }

    bool ReadLE32(std::uint32_t& value) {
        std::vector<std::uint8_t> bytes;
        if (!Read(4, bytes)) return false;
        value = LoadLE32(bytes.data());
        return true;
    }

private:
    TStream& stream_;
    std::int64_t left_;
};

struct StoredSection {
    std::string name;
    std::vector<TMonotonicStreamBound> bounds;
    std::int32_t ts_count = 0;
};

bool ReadSection(StreamPieces& in, StoredSection& section) {
    std::uint32_t name_size = 0, bound_count = 0, bound_size = 0, ts_count = 0;
    std::vector<std::uint8_t> bytes;
    if (!in.ReadLE32(name_size) || !in.Read(name_size, bytes)) return false;
    section.name.assign(bytes.begin(), bytes.end());
    // Another bound size would put every later field out of step.
    if (!in.ReadLE32(bound_count) || !in.ReadLE32(bound_size) ||
        bound_size != TMonotonicStreamBound::kImageSize)
        return false;
    if (!in.Read(std::uint64_t{bound_count} * bound_size, bytes)) return false;
    ByteReader images(bytes);
    section.bounds.reserve(bound_count);
    for (std::uint32_t i = 0; i < bound_count; ++i)
        section.bounds.push_back(TMonotonicStreamBound::ReadImage(images));
    if (!in.ReadLE32(ts_count)) return false;
    section.ts_count = static_cast<std::int32_t>(ts_count);
    return true;
}

bool AnyMeasuredTime(const std::vector<StoredSection>& sections) {
    for (const StoredSection& section : sections)
        for (const TMonotonicStreamBound& bound : section.bounds)
            if (bound.measured_time()) return true;
    return false;
}

std::size_t SectionSize(const TMonotonicSection& section) {
    return kSmallestSectionSize + section.name().size() +
           section.Bounds().size() * TMonotonicStreamBound::kImageSize;
}

} // namespace

bool TMonotonizer::SaveToStream(TStream& stream) const {
    std::size_t size = kHeaderSize;
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        size += SectionSize(*Items(i));
    std::vector<std::uint8_t> bytes(size);
    ByteWriter out(bytes);
    out.Bytes({reinterpret_cast<const std::uint8_t*>(kSignature.data()), kSignature.size()});
    out.U8(0);
    out.U8(1);
    out.LE32(static_cast<std::uint32_t>(Count()));
    out.LE32(std::bit_cast<std::uint32_t>(Fthresold_rev));
    out.LE32(std::bit_cast<std::uint32_t>(Fthresold_fwd));
    out.LE64(std::bit_cast<std::uint64_t>(Fstart_ts));
    out.LE64(std::bit_cast<std::uint64_t>(Fduration));
    out.LE64(static_cast<std::uint64_t>(FFile_size));
    out.LE32(0);
    out.LE32(Completed() ? 0xFFFFFFFF : 0);
    for (int i = 0; i < static_cast<int>(Count()); ++i) {
        const TMonotonicSection& section = *Items(i);
        out.LE32(static_cast<std::uint32_t>(section.name().size()));
        out.Bytes(
            {reinterpret_cast<const std::uint8_t*>(section.name().data()), section.name().size()});
        out.LE32(static_cast<std::uint32_t>(section.Bounds().size()));
        out.LE32(TMonotonicStreamBound::kImageSize);
        for (const TMonotonicStreamBound& bound : section.Bounds())
            bound.WriteImage(out);
        out.LE32(static_cast<std::uint32_t>(section.ts_count()));
    }
    for (std::size_t done = 0; done < bytes.size();) {
        const auto piece =
            static_cast<std::int32_t>(std::min<std::size_t>(bytes.size() - done, INT_MAX));
        const std::int32_t written = stream.Write(bytes.data() + done, piece);
        if (written != piece) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

bool TMonotonizer::LoadFromStream(TStream& stream) {
    StreamPieces in(stream);
    std::vector<std::uint8_t> header;
    if (!in.Read(kHeaderSize, header) ||
        std::memcmp(header.data(), kSignature.data(), kSignature.size()) != 0)
        return false;
    ByteReader fields(header, kHeaderSectionCountAt);
    const std::uint32_t section_count = fields.LE32();
    const float rev = std::bit_cast<float>(fields.LE32());
    const float fwd = std::bit_cast<float>(fields.LE32());
    const double start = std::bit_cast<double>(fields.LE64());
    const double duration = std::bit_cast<double>(fields.LE64());
    const auto file_size = static_cast<std::int64_t>(fields.LE64());
    if (file_size != FFile_size || section_count > in.Left() / kSmallestSectionSize) return false;

    std::vector<StoredSection> sections(section_count);
    for (StoredSection& section : sections)
        if (!ReadSection(in, section)) return false;
    // A length measured from packets without time would end whatever trusts it far too soon.
    if (!AnyMeasuredTime(sections)) return false;

    Clear();
    Fthresold_rev = rev;
    Fthresold_fwd = fwd;
    Fstart_ts = start;
    Fduration = duration;
    for (StoredSection& stored : sections) {
        TMonotonicSection& section = Add();
        section.Fname = std::move(stored.name);
        section.FStream_Bounds = std::move(stored.bounds);
        section.Fts_count = stored.ts_count;
    }
    SetTypedSelected(First());
    return true;
}

} // namespace pelvor
