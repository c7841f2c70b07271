// The DTS parser: core frames in any of their four packings are handed out; DTS-HD
// substreams (the extensions that follow a core) are read and passed over, so a decoder
// gets the cores alone.
#include <algorithm>
#include <array>
#include <cstring>

#include "media/parsers/audio_frame_parser.h"
#include "media/parsers/audio_parsers.h"
#include "media/parsers/dts_header.h"

namespace pelvor {

namespace {

// The longest frame that can be gathered across inputs; a longer one is passed over through FSkip.
constexpr int kDtsBufferBytes = 32768;
// A header is looked for while more bytes than this remain.
constexpr int kDtsSearchTail = kDtsCore14HeaderBytes - 1;

enum class EDtsFound { None, Complete, Incomplete };

struct TDtsFrameAt {
    EDtsFound found = EDtsFound::None;
    int offset = 0; // of the header; without one, the bytes that hold none
    int length = 0;
    bool core = false;
};

// Cut returns how many input bytes it used and sets `out` only when a whole core is ready. With
// nothing held, the input is searched where it lies; once FHeld is above zero, new bytes go behind
// the held ones and the buffer is searched instead. A core handed out may lie in FBuffer, so it
// must be used before the next call writes there.
class TDtsParser final : public TAudioFrameParser {
protected:
    int Cut(const std::uint8_t* data, int size, const std::uint8_t** out, int* out_size) override;

private:
    TDtsFrameAt Search(const std::uint8_t* data, int size);
    void TakeCore(const TDtsHeader& header);
    int CutBuffered(const std::uint8_t* data, int size, const std::uint8_t** out, int* out_size);
    int CutInPlace(const std::uint8_t* data, int size, const std::uint8_t** out, int* out_size);
    void Keep(const std::uint8_t* data, int count);

    std::array<std::uint8_t, kDtsBufferBytes> FBuffer{};
    int FHeld = 0;
    // What the held frame still lacks; 0 while no frame length is known.
    int FMissing = 0;
    int FSkip = 0; // bytes still to pass over of a frame too long for the buffer
    TDtsHeader FHeader;
    TDtsHdHeader FSubstream;
};

TDtsFrameAt TDtsParser::Search(const std::uint8_t* data, int size) {
    TDtsFrameAt at;
    int i = 0;
    for (; size - i > kDtsSearchTail; ++i) {
        const EDtsSync sync = DtsSyncKind(data + i);
        if (sync == EDtsSync::None) continue;
        int length = 0;
        TDtsHeader core;
        TDtsHdHeader substream;
        if (sync == EDtsSync::Substream) {
            // Payload can contain a sync pattern, so a refused header only moves the search on by
            // one byte.
            if (!DecodeDtsHdSizes(data + i, size - i, substream)) continue;
            length = substream.frame_bytes;
        } else {
            if (!DecodeDtsCoreHeader(data + i, size - i, core)) continue;
            length = core.frame_bytes;
        }
        at.offset = i;
        at.length = length;
        at.core = sync != EDtsSync::Substream;
        // Stored for an incomplete core too; FInfo takes it over only once the whole frame is
        // there.
        if (at.core) FHeader = core;
        at.found = size - i < length ? EDtsFound::Incomplete : EDtsFound::Complete;
        if (at.found == EDtsFound::Complete && !at.core)
            ReadDtsHdHeader(data + i, length, FSubstream);
        return at;
    }
    // Trailing zeros hold no header; other bytes may begin one.
    const bool zeros = std::all_of(data + i, data + size, [](std::uint8_t b) { return b == 0; });
    // The callers keep the bytes from this offset on, so a header split between two inputs is
    // still found. All zeros give `size`, and nothing is kept.
    at.offset = zeros ? size : i;
    return at;
}

void TDtsParser::TakeCore(const TDtsHeader& header) {
    FInfo.codec_id = AV_CODEC_ID_DTS;
    FInfo.sample_rate = header.sample_rate;
    FInfo.channels = header.channels;
    FInfo.channel_layout = header.channel_layout;
    FInfo.frame_size = header.samples;
    FInfo.bit_rate = header.bit_rate;
}

void TDtsParser::Keep(const std::uint8_t* data, int count) {
    std::memmove(FBuffer.data() + FHeld, data, static_cast<std::size_t>(count));
    FHeld += count;
}

int TDtsParser::CutBuffered(const std::uint8_t* data, int size, const std::uint8_t** out,
                            int* out_size) {
    const int room = kDtsBufferBytes - FHeld;
    // Once the length is known only the missing bytes are copied: with 1500 of 2012 held, at most
    // 512 are taken.
    const int take = std::min({size, room, FMissing > 0 ? FMissing : room});
    Keep(data, take);
    if (FHeld <= kDtsSearchTail) return take;
    const TDtsFrameAt at = Search(FBuffer.data(), FHeld);
    if (at.found == EDtsFound::Incomplete) {
        std::memmove(FBuffer.data(), FBuffer.data() + at.offset,
                     static_cast<std::size_t>(FHeld - at.offset));
        FHeld -= at.offset;
        FMissing = at.length - FHeld;
        // The held part is dropped and the rest skipped: a 40000-byte frame with 5000 bytes held
        // leaves 35000 to pass over.
        if (at.length > kDtsBufferBytes) {
            FSkip = FMissing;
            FHeld = FMissing = 0;
        }
        return take;
    }
    if (at.found == EDtsFound::None) {
        std::memmove(FBuffer.data(), FBuffer.data() + at.offset,
                     static_cast<std::size_t>(FHeld - at.offset));
        FHeld -= at.offset;
        return take;
    }
    // Bytes of this input past the frame's end stay unused.
    const int beyond = std::min(take, FHeld - (at.offset + at.length));
    if (at.core) {
        TakeCore(FHeader);
        *out = FBuffer.data() + at.offset;
        *out_size = at.length;
    }
    // Only the counters are cleared; the bytes `out` points at stay in the buffer.
    FHeld = FMissing = 0;
    // With 10 bytes held and 5000 taken, a 2012-byte frame at offset 4 ends at 2016 of 5010: 2994
    // bytes are beyond it, and 2006 count as used.
    return take - beyond;
}

int TDtsParser::CutInPlace(const std::uint8_t* data, int size, const std::uint8_t** out,
                           int* out_size) {
    const TDtsFrameAt at = Search(data, size);
    if (at.found == EDtsFound::Complete) {
        if (at.core) {
            TakeCore(FHeader);
            *out = data + at.offset;
            *out_size = at.length;
        }
        return at.offset + at.length;
    }
    if (at.found == EDtsFound::Incomplete) {
        if (at.length > kDtsBufferBytes) {
            FSkip = at.length - (size - at.offset);
            return size;
        }
        // Bytes before the header are dropped, so the frame starts at the front of the buffer.
        Keep(data + at.offset, size - at.offset);
        FMissing = at.length - FHeld;
        return size;
    }
    Keep(data + at.offset, size - at.offset);
    return size;
}

int TDtsParser::Cut(const std::uint8_t* data, int size, const std::uint8_t** out, int* out_size) {
    if (size == 0) return 0;
    // Skipping comes before any search, as the payload passed over could look like a header.
    if (FSkip > 0) {
        const int skipped = std::min(size, FSkip);
        FSkip -= skipped;
        return skipped;
    }
    if (FHeld > 0) return CutBuffered(data, size, out, out_size);
    return CutInPlace(data, size, out, out_size);
}

} // namespace

const TOwnParser kDtsParser{
    {AV_CODEC_ID_DTS, AV_CODEC_ID_NONE, AV_CODEC_ID_NONE, AV_CODEC_ID_NONE, AV_CODEC_ID_NONE},
    [] { return std::unique_ptr<IParser>(new TDtsParser); }};

} // namespace pelvor
