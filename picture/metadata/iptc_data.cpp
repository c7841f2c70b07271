/*
 * Moves IPTC datasets between a JPEG's Photoshop APP13 segment and a list in memory. Reading finds
 * the APP13 payload, walks its resources with ReadResource and hands the first IPTC one to
 * ReadDatasets, which appends to the list. Writing goes the other way: EncodeIptcResource builds
 * the resource, ReplaceIptcResource puts it among the block's other resources, and the result is
 * wrapped and spliced into the bytes. Both directions use ReadResource, so they agree on where a
 * resource begins and ends. The caller's JPEG is assigned last, after the steps that can fail.
 */
#include "picture/metadata/iptc_data.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "foundation/byte_order.h"
#include "picture/metadata/picture_file.h"

namespace pelvor {
namespace {

// The explicit length of 14 keeps the closing zero byte in the view; built from the literal alone
// it would stop at 13 characters.
constexpr std::string_view kPhotoshopSignature{"Photoshop 3.0\0", 14};
constexpr std::string_view kResourceSignature = "8BIM";
constexpr std::uint16_t kIptcResource = 0x0404;
constexpr std::uint16_t kDatasetMarker = 0x1C02; // tag marker, record 2
// Longer datasets would need the extended length form, which sets the length's top bit.
constexpr std::size_t kMaxDatasetLength = 0x7FFF;

// One resource of a Photoshop block; offsets are inside the block.
struct TPhotoshopResource {
    std::uint16_t id = 0;
    std::size_t start = 0;
    std::size_t data_start = 0;
    std::uint32_t size = 0;
    std::size_t end = 0; // after the data and its pad byte
};

enum class ResourceStep { Found, End, Damaged };

bool NextBytesAre(const ByteReader& in, std::span<const std::uint8_t> block,
                  std::string_view text) {
    // The clamp keeps subspan inside the block; a position past the end gives an empty span, which
    // matches no signature.
    return PayloadStartsWith(block.subspan(std::min(in.Position(), block.size())), text);
}

// Reads the resource at the reader's position: "8BIM", its number, a padded Pascal name, a
// 32-bit size and the data, padded to an even length. Writers that leave out the pad byte
// are recognised by the next resource starting right after the data.
ResourceStep ReadResource(ByteReader& in, std::span<const std::uint8_t> block,
                          TPhotoshopResource& resource) {
    // Up to three left-over bytes count as a normal end, not as damage.
    if (in.Remaining() < kResourceSignature.size()) return ResourceStep::End;
    resource.start = in.Position();
    if (!NextBytesAre(in, block, kResourceSignature)) return ResourceStep::Damaged;
    in.Skip(kResourceSignature.size());
    resource.id = in.BE16();
    const std::uint8_t name_length = in.U8();
    // The length byte and the name together take an even number of bytes: an empty name has 1 pad
    // byte (2 in all), a name of 3 has none (4 in all).
    in.Skip(name_length + (name_length % 2 == 0 ? 1 : 0));
    resource.size = in.BE32();
    resource.data_start = in.Position();
    in.Skip(resource.size);
    if (resource.size % 2 != 0 && in.Remaining() > 0 &&
        !NextBytesAre(in, block, kResourceSignature))
        in.Skip(1);
    resource.end = in.Position();
    // This one check covers the reads above, so the fields of `resource` may be used when the
    // answer is Found and not otherwise.
    return in.ok() ? ResourceStep::Found : ResourceStep::Damaged;
}

// Appends datasets until the data ends, another marker turns up or a dataset runs past the end;
// those read before that point stay in the list.
void ReadDatasets(std::span<const std::uint8_t> data, TIptcList& list) {
    ByteReader in(data);
    while (in.Remaining() > 0) {
        if (in.BE16() != kDatasetMarker) break;
        const std::uint8_t number = in.U8();
        const std::uint16_t length = in.BE16();
        const std::span<const std::uint8_t> value = in.Bytes(length);
        // Checked before Add, so a cut-off dataset leaves no half-filled entry.
        if (!in.ok()) break;
        if (number == 0) continue; // the record version is written by whoever writes
        TIptcSegment& segment = list.Add();
        segment.IptcType = number;
        segment.Value.assign(value.begin(), value.end());
    }
}

// The IPTC resource holding the list, padded to an even length.
std::optional<TJpegBytes> EncodeIptcResource(const TIptcList& list) {
    TJpegBytes data;
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const TIptcSegment& segment = list.Tags(i);
        if (segment.Value.size() > kMaxDatasetLength) return std::nullopt;
        // A title (dataset 5) of 9 bytes gets the head 1C 02 05 00 09.
        std::uint8_t head[5] = {0x1C, 0x02, segment.IptcType, 0, 0};
        StoreBE16(&head[3], static_cast<std::uint16_t>(segment.Value.size()));
        data.insert(data.end(), head, head + 5);
        data.insert(data.end(), segment.Value.begin(), segment.Value.end());
    }
    // The rest of the Photoshop block still adds to this size, so EncodeJpegSegment tests the
    // total again.
    if (data.size() > kMaxJpegPayload) return std::nullopt;
    TJpegBytes resource(kResourceSignature.begin(), kResourceSignature.end());
    // The resource number 0x0404, an empty name with its pad byte, and four bytes for the size.
    std::uint8_t head[8] = {0x04, 0x04, 0, 0, 0, 0, 0, 0};
    StoreBE32(&head[4], static_cast<std::uint32_t>(data.size()));
    resource.insert(resource.end(), head, head + 8);
    resource.insert(resource.end(), data.begin(), data.end());
    // The size stored above does not count this pad byte.
    if (data.size() % 2 != 0) resource.push_back(0);
    return resource;
}

// The Photoshop block with its first IPTC resource replaced by `iptc` (appended when it has
// none); nothing when the block's resources cannot be walked.
std::optional<TJpegBytes> ReplaceIptcResource(std::span<const std::uint8_t> block,
                                              std::span<const std::uint8_t> iptc) {
    // The block must start with the signature, which FindJpegSegment has matched before this is
    // called.
    TJpegBytes result(block.begin(), block.begin() + kPhotoshopSignature.size());
    ByteReader in(block, kPhotoshopSignature.size());
    bool replaced = false;
    for (TPhotoshopResource resource;;) {
        const ResourceStep step = ReadResource(in, block, resource);
        if (step == ResourceStep::Damaged) return std::nullopt;
        if (step == ResourceStep::End) break;
        // A second IPTC resource is copied like the others.
        if (resource.id == kIptcResource && !replaced) {
            result.insert(result.end(), iptc.begin(), iptc.end());
            replaced = true;
        } else {
            // Copied from its signature to its end as found, so a pad byte its writer left out is
            // not added here.
            result.insert(result.end(), block.begin() + resource.start,
                          block.begin() + resource.end);
        }
    }
    if (!replaced) result.insert(result.end(), iptc.begin(), iptc.end());
    return result;
}

} // namespace

const TIptcSegment* TIptcList::GetSegmentByType(std::uint8_t SegType) const {
    // Searching from the back finds the last match: with three keywords, the third. The pointer
    // may go stale once Add grows the vector.
    const auto found = std::find_if(FItems.rbegin(), FItems.rend(),
                                    [&](const TIptcSegment& s) { return s.IptcType == SegType; });
    return found == FItems.rend() ? nullptr : &*found;
}

TIptcSegment* TIptcList::GetSegmentByType(std::uint8_t SegType) {
    return const_cast<TIptcSegment*>(std::as_const(*this).GetSegmentByType(SegType));
}

std::string TIptcList::GetTypeValue(std::uint8_t SegType) const {
    const TIptcSegment* segment = GetSegmentByType(SegType);
    // A missing dataset and one with an empty value look the same to the caller.
    return segment ? segment->Value : std::string();
}

void TIptcList::SetTypeValue(std::uint8_t SegType, std::string_view Value) {
    TIptcSegment* segment = GetSegmentByType(SegType);
    if (!segment) {
        segment = &Add();
        segment->IptcType = SegType;
    }
    segment->Value = std::string(Value);
}

bool TIptcData::ReadIPTC(const std::string& Filename) {
    return ReadIptcFromJpeg(ReadPictureFile(Filename));
}

bool TIptcData::ReadIptcFromJpeg(std::span<const std::uint8_t> jpeg) {
    const auto segment = FindJpegSegment(jpeg, kJpegApp13, kPhotoshopSignature);
    if (!segment) return false;
    const std::span<const std::uint8_t> block = SegmentPayload(jpeg, *segment);
    ByteReader in(block, kPhotoshopSignature.size());
    for (TPhotoshopResource resource;;) {
        const ResourceStep step = ReadResource(in, block, resource);
        // Reaching the end without an IPTC resource is a success that appends nothing.
        if (step != ResourceStep::Found) return step == ResourceStep::End;
        if (resource.id != kIptcResource) continue;
        ReadDatasets(block.subspan(resource.data_start, resource.size), FIptcSegments);
        return true;
    }
}

bool TIptcData::AddJpegITPC(TJpegBytes& jpeg) const {
    if (!HasIptc()) return true;
    const auto iptc = EncodeIptcResource(FIptcSegments);
    if (!iptc) return false;
    std::optional<TJpegBytes> block;
    std::size_t keep_until = 0;
    std::size_t resume_at = 0;
    // An old Photoshop segment lies between keep_until and resume_at and is cut out; before a DQT
    // segment both offsets are equal, so nothing is cut.
    if (const auto photoshop = FindJpegSegment(jpeg, kJpegApp13, kPhotoshopSignature)) {
        block = ReplaceIptcResource(SegmentPayload(jpeg, *photoshop), *iptc);
        keep_until = photoshop->Start();
        resume_at = photoshop->End();
    } else if (const auto dqt = FindJpegSegment(jpeg, kJpegDqt, {})) {
        block = TJpegBytes(kPhotoshopSignature.begin(), kPhotoshopSignature.end());
        block->insert(block->end(), iptc->begin(), iptc->end());
        keep_until = resume_at = dqt->Start();
    }
    // Reached with no block when the old one is damaged or the JPEG has neither segment.
    if (!block) return false;
    const auto segment = EncodeJpegSegment(kJpegApp13, *block);
    if (!segment) return false;
    jpeg = SpliceJpeg(jpeg, keep_until, resume_at, *segment);
    return true;
}

} // namespace pelvor
