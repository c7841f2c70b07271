// The MPEG audio parser (layers I to III): looks for a header, then hands out its frame where
// it lies when the input holds all of it, else gathers it; a free-format frame ends where the
// next matching header begins.
#include <algorithm>
#include <array>
#include <cstring>

#include "foundation/byte_order.h"
#include "media/parsers/audio_frame_parser.h"
#include "media/parsers/audio_parsers.h"
#include "media/parsers/mpa_header.h"

namespace pelvor {

namespace {

constexpr int kMpaBufferBytes = 4096;
constexpr int kMpaHeaderBytes = 4;

class TMpegAudioParser final : public TAudioFrameParser {
protected:
    int Cut(const std::uint8_t* data, int size, const std::uint8_t** out, int* out_size) override;
    int HeldForNextFrame() const override { return FHeldForNext; }

private:
    int Search(const std::uint8_t* data, int size, const std::uint8_t** out, int* out_size);
    int GatherFixed(const std::uint8_t* data, int size, const std::uint8_t** out, int* out_size);
    int GatherFree(const std::uint8_t* data, int size, const std::uint8_t** out, int* out_size);
    bool DecodeHeader(std::uint32_t word, TMPA_hdr& header) const;
    bool AcceptHeader(std::uint32_t word, bool sets_layer);
    bool FollowedByMatchingHeader(const TMPA_hdr& header, const std::uint8_t* next) const;
    void Append(const std::uint8_t* data, int count);

    std::array<std::uint8_t, kMpaBufferBytes> FBuffer{};
    int FHeld = 0;
    std::uint32_t FWindow = 0;
    int FWindowFill = 0;
    bool FHeaderFound = false;
    TMPA_hdr FHeader;
    int FLastLayer = 0;
    bool FNotMpegAudio = false;
    // The last header was taken right after a frame that the next header was seen to follow.
    bool FInStep = false;
    int FHeldForNext = 0;
    // Bytes still to pass over of a frame too long for the buffer.
    int FSkip = 0;
};

bool TMpegAudioParser::DecodeHeader(std::uint32_t word, TMPA_hdr& header) const {
    header = FHeader;
    header.hdrl = word;
    return header.decode(false) && (FLastLayer == 0 || header.layer_number == FLastLayer);
}

// Whether the four bytes at `next` are a header of the same stream as `header`.
bool TMpegAudioParser::FollowedByMatchingHeader(const TMPA_hdr& header,
                                                const std::uint8_t* next) const {
    TMPA_hdr following = header;
    following.hdrl = LoadBE32(next);
    return next[0] == 0xFF && following.decode(true);
}

// Only a header that `sets_layer` (the next frame was seen to follow it) holds later headers
// to its layer: data that looks like a header must not turn the whole stream away.
bool TMpegAudioParser::AcceptHeader(std::uint32_t word, bool sets_layer) {
    TMPA_hdr header;
    if (!DecodeHeader(word, header)) return false;
    FHeader = header;
    if (sets_layer) FLastLayer = header.layer_number;
    static constexpr std::array<AVCodecID, 4> kMpaCodecByLayer = {AV_CODEC_ID_NONE, AV_CODEC_ID_MP1,
                                                                  AV_CODEC_ID_MP2, AV_CODEC_ID_MP3};
    FInfo.codec_id = kMpaCodecByLayer[static_cast<std::size_t>(header.layer_number)];
    FInfo.sample_rate = header.sample_rate;
    FInfo.channels = header.nb_channels;
    FInfo.channel_layout = header.nb_channels == 1 ? AV_CH_LAYOUT_MONO : AV_CH_LAYOUT_STEREO;
    FInfo.frame_size = header.frame_size;
    if (!header.free_format) FInfo.bit_rate = header.bitrate_kbps * 1000;
    return true;
}

void TMpegAudioParser::Append(const std::uint8_t* data, int count) {
    std::memcpy(FBuffer.data() + FHeld, data, static_cast<std::size_t>(count));
    FHeld += count;
}

int TMpegAudioParser::Search(const std::uint8_t* data, int size, const std::uint8_t** out,
                             int* out_size) {
    int i = 0;
    // A header may begin in the bytes kept from the previous input.
    while (FWindowFill > 0 && i < size) {
        FWindow = (FWindow << 8) | data[i++];
        if (++FWindowFill < kMpaHeaderBytes) continue;
        if ((FWindow >> 24) == 0xFF && AcceptHeader(FWindow, false)) {
            FInStep = false;
            StoreBE32(FBuffer.data(), FWindow);
            FHeld = kMpaHeaderBytes;
            FWindowFill = 0;
            FHeaderFound = true;
            return i;
        }
        if ((FWindow >> 16) == 0x0B77) {
            FNotMpegAudio = true;
            return size;
        }
        FWindowFill = kMpaHeaderBytes - 1;
        // Once the window starts in this input the input itself is searched.
        if (i >= kMpaHeaderBytes - 1) {
            i -= kMpaHeaderBytes - 1;
            FWindowFill = 0;
        }
    }
    for (; FWindowFill == 0 && i + kMpaHeaderBytes <= size; ++i) {
        if (data[i] == 0x0B && data[i + 1] == 0x77) {
            FNotMpegAudio = true;
            return size;
        }
        if (data[i] != 0xFF) continue;
        // Out of step with the frames (the stream's start, bytes passed over, an input that
        // starts mid-frame as after lost bytes) a header may lie in a frame's data: it is
        // taken only when the next frame starts where it says, when that lies in the input.
        // In step, the header right after a frame is the next one (whatever follows the
        // stream's last frame).
        TMPA_hdr header;
        if (!DecodeHeader(LoadBE32(data + i), header)) continue;
        const bool next_at_hand =
            !header.free_format && size - i >= header.frame_length + kMpaHeaderBytes;
        const bool followed =
            next_at_hand && FollowedByMatchingHeader(header, data + i + header.frame_length);
        const bool in_step = FInStep && i == 0;
        if (!in_step && next_at_hand && !followed) continue;
        FInStep = followed || in_step;
        AcceptHeader(LoadBE32(data + i), followed);
        const int length = FHeader.frame_length;
        if (!FHeader.free_format && length >= kMpaHeaderBytes && size - i >= length) {
            // The whole frame is at hand: it is handed out where it lies.
            *out = data + i;
            *out_size = length;
            return i + length;
        }
        std::memcpy(FBuffer.data(), data + i, kMpaHeaderBytes);
        FHeld = kMpaHeaderBytes;
        FHeaderFound = true;
        return i + kMpaHeaderBytes;
    }
    for (; i < size; ++i) {
        FWindow = (FWindow << 8) | data[i];
        ++FWindowFill;
    }
    return size;
}

int TMpegAudioParser::GatherFixed(const std::uint8_t* data, int size, const std::uint8_t** out,
                                  int* out_size) {
    const int length = FHeader.frame_length;
    if (length > kMpaBufferBytes) {
        // Never the case for the standard's rates; a frame that cannot be held is passed
        // over.
        FSkip = length - FHeld;
        FHeld = 0;
        FHeaderFound = false;
        return 0;
    }
    const int take = std::min(size, length - FHeld);
    Append(data, take);
    if (FHeld == length) {
        *out = FBuffer.data();
        *out_size = length;
        FHeld = 0;
        FHeaderFound = false;
    }
    return take;
}

int TMpegAudioParser::GatherFree(const std::uint8_t* data, int size, const std::uint8_t** out,
                                 int* out_size) {
    // The next header cannot begin before the last measured length (less one byte of
    // padding) nor within the header itself.
    const int earliest = std::max(kMpaHeaderBytes + 1, FHeader.freeframe_size - 1);
    int used = 0;
    while (used < size) {
        if (FHeld == kMpaBufferBytes) {
            // Longer than any frame can be held: what was gathered is passed over.
            FHeld = 0;
            FHeaderFound = false;
            return used;
        }
        FBuffer[static_cast<std::size_t>(FHeld++)] = data[used++];
        if (FHeld < earliest + kMpaHeaderBytes - 1) continue;
        TMPA_hdr next = FHeader;
        next.hdrl = LoadBE32(FBuffer.data() + FHeld - kMpaHeaderBytes);
        if (!next.decode(true) || !next.free_format) continue;
        const int length = FHeld - kMpaHeaderBytes;
        FHeader.freeframe_size = length;
        FHeader.frame_length = length;
        FInfo.bit_rate =
            static_cast<std::int64_t>(length) * 8 * FHeader.sample_rate / FHeader.frame_size;
        *out = FBuffer.data();
        *out_size = length;
        // The next header starts the next frame; it is moved to the front on the next call.
        FHeldForNext = kMpaHeaderBytes;
        FHeader.hdrl = next.hdrl;
        FHeader.decode(false);
        return used;
    }
    return used;
}

int TMpegAudioParser::Cut(const std::uint8_t* data, int size, const std::uint8_t** out,
                          int* out_size) {
    if (FHeldForNext > 0) {
        std::memmove(FBuffer.data(), FBuffer.data() + FHeld - FHeldForNext,
                     static_cast<std::size_t>(FHeldForNext));
        FHeld = FHeldForNext;
        FHeldForNext = 0;
    }
    if (FNotMpegAudio) return size;
    if (size == 0) {
        if (FHeaderFound && FHeader.free_format && FHeld > kMpaHeaderBytes) {
            *out = FBuffer.data();
            *out_size = FHeld;
            FHeld = 0;
            FHeaderFound = false;
        }
        return 0;
    }
    if (FSkip > 0) {
        const int skipped = std::min(size, FSkip);
        FSkip -= skipped;
        return skipped;
    }
    if (!FHeaderFound) return Search(data, size, out, out_size);
    if (FHeader.free_format) return GatherFree(data, size, out, out_size);
    return GatherFixed(data, size, out, out_size);
}

} // namespace

const TOwnParser kMpegAudioParser{
    {AV_CODEC_ID_MP1, AV_CODEC_ID_MP2, AV_CODEC_ID_MP3, AV_CODEC_ID_NONE, AV_CODEC_ID_NONE},
    [] { return std::unique_ptr<IParser>(new TMpegAudioParser); }};

} // namespace pelvor
