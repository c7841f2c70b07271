// The AC-3 and E-AC-3 parser: an 8-byte window slides to a header, whose frame is handed out
// in place when the input holds all of it, else gathered in the buffer.
#include <algorithm>
#include <array>
#include <cstring>

#include "media/parsers/ac3_header.h"
#include "media/parsers/audio_frame_parser.h"
#include "media/parsers/audio_parsers.h"

namespace pelvor {

namespace {

constexpr int kAc3BufferBytes = 32768;
// Once more headers than this of one kind were taken, the other kind is refused.
constexpr int kAc3LockIn = 5;

class TAc3Parser final : public TAudioFrameParser {
protected:
    int Cut(const std::uint8_t* data, int size, const std::uint8_t** out, int* out_size) override;

private:
    bool AcceptHeader(const std::uint8_t* bytes);
    int StartFrame(const std::uint8_t* data, int size, int header_at, const std::uint8_t** out,
                   int* out_size);

    std::array<std::uint8_t, kAc3BufferBytes> FBuffer{};
    std::array<std::uint8_t, kAc3HeaderBytes> FWindow{};
    int FWindowFill = 0;
    TAc3Header FHeader;
    int FAc3Count = 0;
    int FEac3Count = 0;
    int FHeld = 0;
    int FMissing = 0;
};

bool TAc3Parser::AcceptHeader(const std::uint8_t* bytes) {
    TAc3Header header;
    if (!DecodeAc3Header(bytes, header)) return false;
    if (header.eac3 ? FAc3Count > kAc3LockIn : FEac3Count > kAc3LockIn) return false;
    ++(header.eac3 ? FEac3Count : FAc3Count);
    FHeader = header;
    FInfo.codec_id = header.eac3 ? AV_CODEC_ID_EAC3 : AV_CODEC_ID_AC3;
    FInfo.sample_rate = header.sample_rate;
    FInfo.channels = header.channels;
    FInfo.channel_layout = header.channel_layout;
    FInfo.frame_size = header.samples;
    FInfo.bit_rate = header.bit_rate;
    return true;
}

// A header was taken whose first byte lies at `header_at` of the input (negative: in the
// window, from the previous input).
int TAc3Parser::StartFrame(const std::uint8_t* data, int size, int header_at,
                           const std::uint8_t** out, int* out_size) {
    const int length = FHeader.frame_bytes;
    FWindowFill = 0;
    if (header_at >= 0 && size - header_at >= length) {
        *out = data + header_at;
        *out_size = length;
        return header_at + length;
    }
    int used = header_at + kAc3HeaderBytes;
    if (header_at < 0) {
        std::memcpy(FBuffer.data(), FWindow.data(), kAc3HeaderBytes);
    } else {
        std::memcpy(FBuffer.data(), data + header_at, kAc3HeaderBytes);
    }
    FHeld = kAc3HeaderBytes;
    const int take = std::min(size - used, length - FHeld);
    std::memcpy(FBuffer.data() + FHeld, data + used, static_cast<std::size_t>(take));
    FHeld += take;
    used += take;
    FMissing = length - FHeld;
    if (FMissing == 0) {
        *out = FBuffer.data();
        *out_size = length;
    }
    return used;
}

int TAc3Parser::Cut(const std::uint8_t* data, int size, const std::uint8_t** out, int* out_size) {
    if (size == 0) return 0;
    if (FMissing > 0) {
        const int take = std::min(size, FMissing);
        std::memcpy(FBuffer.data() + FHeld, data, static_cast<std::size_t>(take));
        FHeld += take;
        FMissing -= take;
        if (FMissing == 0) {
            *out = FBuffer.data();
            *out_size = FHeld;
        }
        return take;
    }
    // Headers that begin in the window of the previous input.
    int i = 0;
    while (FWindowFill > 0 && i < size) {
        FWindow[static_cast<std::size_t>(FWindowFill++)] = data[i++];
        if (FWindowFill < kAc3HeaderBytes) continue;
        if (AcceptHeader(FWindow.data()))
            return StartFrame(data, size, i - kAc3HeaderBytes, out, out_size);
        std::memmove(FWindow.data(), FWindow.data() + 1, kAc3HeaderBytes - 1);
        FWindowFill = kAc3HeaderBytes - 1;
        if (FWindow[0] != 0x0B) {
            // Nothing in the window starts a sync word: go on in the input itself.
            const auto next = std::find(FWindow.begin() + 1, FWindow.begin() + FWindowFill, 0x0B);
            const int drop = static_cast<int>(next - FWindow.begin());
            std::memmove(FWindow.data(), FWindow.data() + drop,
                         static_cast<std::size_t>(FWindowFill - drop));
            FWindowFill -= drop;
        }
    }
    for (; i + kAc3HeaderBytes <= size; ++i) {
        if (data[i] != 0x0B || data[i + 1] != 0x77) continue;
        if (AcceptHeader(data + i)) return StartFrame(data, size, i, out, out_size);
    }
    // The tail may begin a header the next input completes.
    for (; i < size; ++i) {
        if (FWindowFill == 0 && data[i] != 0x0B) continue;
        FWindow[static_cast<std::size_t>(FWindowFill++)] = data[i];
    }
    return size;
}

} // namespace

const TOwnParser kAc3Parser{
    {AV_CODEC_ID_AC3, AV_CODEC_ID_EAC3, AV_CODEC_ID_NONE, AV_CODEC_ID_NONE, AV_CODEC_ID_NONE},
    [] { return std::unique_ptr<IParser>(new TAc3Parser); }};

} // namespace pelvor
