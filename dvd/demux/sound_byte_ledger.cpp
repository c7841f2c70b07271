/*
 * Ties frame starts, as positions in a running byte count, to PES times, and works out from a
 * later frame's time how many bytes are missing before it. Note measures each packet, which must
 * come in stream order, and keeps the first and latest timed frame starts; MissingBytes takes the
 * byte rate between those two.
 */
#include "dvd/demux/sound_byte_ledger.h"

extern "C" {
#include <libavutil/avutil.h>
}

#include "foundation/byte_order.h"

namespace pelvor {

namespace {

// Substream id, frame count and first-access-unit pointer.
constexpr std::size_t kPrivateSoundHeader = 4;

// Bytes 1 and 2 of an MPEG audio header with its padding bit cleared, when `at` starts one.
std::optional<std::uint16_t> MpegAudioHeaderAt(std::span<const std::uint8_t> bytes,
                                               std::size_t at) {
    if (at + 3 > bytes.size() || bytes[at] != 0xFF) return std::nullopt;
    const std::uint8_t b1 = bytes[at + 1], b2 = bytes[at + 2];
    const bool valid = (b1 & 0xE0) == 0xE0 && ((b1 >> 3) & 3) != 1 && ((b1 >> 1) & 3) != 0 &&
                       (b2 >> 4) != 15 && ((b2 >> 2) & 3) != 3;
    if (!valid) return std::nullopt;
    return std::uint16_t((b1 << 8) | (b2 & 0xFD));
}

} // namespace

TSoundBytes TSoundByteLedger::Measure(std::span<const std::uint8_t> payload) const {
    TSoundBytes measured;
    if (FPrivateStream) {
        if (payload.size() < kPrivateSoundHeader) return measured;
        measured.size = payload.size() - kPrivateSoundHeader;
        const std::size_t pointer = LoadBE16(payload.data() + 2);
        // The pointer counts from 1 at the byte after the header, so 1 gives offset 0.
        if (payload[1] > 0 && pointer > 0 && pointer - 1 < measured.size)
            measured.first_frame = pointer - 1;
        return measured;
    }
    measured.size = payload.size();
    for (std::size_t at = 0; at < payload.size(); ++at) {
        const auto header = MpegAudioHeaderAt(payload, at);
        // Once a header is known, only its like counts, as audio data can imitate a header.
        if (header && (!FMpegHeader || *header == *FMpegHeader)) {
            measured.first_frame = at;
            break;
        }
    }
    return measured;
}

void TSoundByteLedger::Note(std::span<const std::uint8_t> payload, std::int64_t pts) {
    const TSoundBytes measured = Measure(payload);
    if (measured.first_frame && pts != AV_NOPTS_VALUE) {
        // FBytes still excludes this packet here, so the sum is the frame's position in the
        // stream.
        const TAnchor anchor{FBytes + std::int64_t(*measured.first_frame), pts};
        if (!FFirst) FFirst = anchor;
        FLast = anchor;
        if (!FPrivateStream && !FMpegHeader)
            FMpegHeader = MpegAudioHeaderAt(payload, *measured.first_frame);
    }
    FBytes += std::int64_t(measured.size);
}

std::optional<double> TSoundByteLedger::MissingBytes(std::int64_t ahead, std::int64_t pts) const {
    if (!FFirst || !FLast || FLast->bytes <= FFirst->bytes || FLast->pts <= FFirst->pts)
        return std::nullopt;
    const double bytes_per_tick =
        double(FLast->bytes - FFirst->bytes) / double(FLast->pts - FFirst->pts);
    const double bytes_on = double(FBytes + ahead - FLast->bytes);
    // At 0.5 bytes per tick, a frame 4000 ticks after the last anchor should lie 2000 bytes on; if
    // 1500 were counted, 500 are missing.
    return double(pts - FLast->pts) * bytes_per_tick - bytes_on;
}

// The byte count may stay, since only differences between positions are used.
void TSoundByteLedger::Forget() {
    FFirst.reset();
    FLast.reset();
}

} // namespace pelvor
