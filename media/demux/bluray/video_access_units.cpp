/*
 * Walks the start-code units of a video payload to tell whether a decoder can start there, or to
 * collect H.264 parameter sets. AnyUnit cuts the payload into units and passes them to a test
 * chosen by codec, stopping at the first that answers true. The collecting walk uses the same
 * function with a test that answers false throughout.
 */
#include "media/demux/bluray/video_access_units.h"

#include <algorithm>

namespace pelvor {

namespace {

constexpr std::uint8_t kStartCode[] = {0, 0, 1};
constexpr int kH264Idr = 5;
constexpr int kH264Sei = 6;
constexpr int kH264Sps = 7;
constexpr int kH264Pps = 8;
constexpr int kSeiRecoveryPoint = 6;
constexpr std::uint8_t kMpegPicture = 0x00;
constexpr int kMpegIntraPicture = 1;
constexpr std::uint8_t kVc1SequenceHeader = 0x0F;
constexpr std::uint8_t kVc1EntryPoint = 0x0E;

// Calls `unit` with the bytes after each start code (00 00 01) up to the next; trailing
// zero bytes belong to the next start code. Stops when `unit` answers true; answers that.
template <typename Unit> bool AnyUnit(std::span<const std::uint8_t> payload, Unit unit) {
    auto at = std::search(payload.begin(), payload.end(), kStartCode, kStartCode + 3);
    while (at != payload.end()) {
        const auto begin = at + 3;
        const auto next = std::search(begin, payload.end(), kStartCode, kStartCode + 3);
        auto end = next;
        while (end > begin && *(end - 1) == 0)
            --end;
        // Empty units are left out, so the tests may read the first byte without checking the
        // size.
        if (begin < end && unit(std::span<const std::uint8_t>(begin, end))) return true;
        at = next;
    }
    return false;
}

// The first SEI message's type (FFmpeg's parser looks at every message; encoders put the
// recovery point first).
bool IsRecoveryPointSei(std::span<const std::uint8_t> nal) {
    // The type is a run of FF bytes worth 255 each plus the byte that ends it, starting after the
    // one-byte NAL header. A unit cut off inside the run is no recovery point.
    int type = 0;
    std::size_t i = 1;
    for (; i < nal.size() && nal[i] == 0xFF; ++i)
        type += 255;
    return i < nal.size() && type + nal[i] == kSeiRecoveryPoint;
}

bool IsH264Key(std::span<const std::uint8_t> nal) {
    // The low five bits hold the NAL type: 0x65 gives 5, an IDR slice.
    const int type = nal[0] & 0x1F;
    return type == kH264Idr || (type == kH264Sei && IsRecoveryPointSei(nal));
}

bool IsMpegIntraPicture(std::span<const std::uint8_t> unit) {
    // The picture type follows the ten-bit temporal reference, in bits 5 to 3 of the third byte:
    // 0x08 gives 1, intra.
    return unit.size() >= 3 && unit[0] == kMpegPicture && ((unit[2] >> 3) & 7) == kMpegIntraPicture;
}

bool IsVc1EntryPoint(std::span<const std::uint8_t> unit) {
    return unit[0] == kVc1SequenceHeader || unit[0] == kVc1EntryPoint;
}

} // namespace

bool StartsKeyPicture(AVCodecID codec, std::span<const std::uint8_t> payload) {
    switch (codec) {
    case AV_CODEC_ID_H264:
        return AnyUnit(payload, IsH264Key);
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
        return AnyUnit(payload, IsMpegIntraPicture);
    case AV_CODEC_ID_VC1:
        return AnyUnit(payload, IsVc1EntryPoint);
    default:
        // For other codecs every payload counts as a place to start.
        return true;
    }
}

std::vector<std::uint8_t> H264ParameterSets(std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> sets;
    bool sps = false;
    bool pps = false;
    // Answering false keeps the walk going to the payload's end, so repeated sets are all kept, in
    // payload order.
    AnyUnit(payload, [&](std::span<const std::uint8_t> nal) {
        const int type = nal[0] & 0x1F;
        if (type != kH264Sps && type != kH264Pps) return false;
        (type == kH264Sps ? sps : pps) = true;
        sets.insert(sets.end(), {0, 0, 0, 1});
        sets.insert(sets.end(), nal.begin(), nal.end());
        return false;
    });
    if (!sps || !pps) sets.clear();
    return sets;
}

} // namespace pelvor
