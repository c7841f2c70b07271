#include "media/playback/spdif_packer.h"

#include <algorithm>

#include "foundation/byte_order.h"
#include "foundation/log.h"
#include "media/parsers/ac3_header.h"
#include "media/parsers/dts_header.h"

namespace pelvor {

namespace {

constexpr std::array<std::uint8_t, 2> kAc3Sync = {0x0B, 0x77};
constexpr std::array<std::uint8_t, 4> kDtsSync = {0x7F, 0xFE, 0x80, 0x01};
// Input is looked at once more than this much is pending: enough for any header.
constexpr std::size_t kAc3Lookahead = 256;
// A DTS frame is looked at once this much is pending.
constexpr std::size_t kDtsLookahead = 1006;

constexpr std::size_t kBurstHeaderBytes = 8;
constexpr std::uint16_t kPreambleA = 0xF872;
constexpr std::uint16_t kPreambleB = 0x4E1F;
constexpr std::uint16_t kDataTypeAc3 = 1;

// One AC-3 frame stands for 1536 samples, so its burst repeats every 1536 × 4 bytes.
constexpr std::size_t kAc3Stride = TSpdifPacker::kBlockBytes;
constexpr std::uint32_t kAc3Samples = 1536;

// Half- and quarter-rate streams by bsid: the shift of rate and bit rate.
std::uint32_t Ac3RateShift(std::uint32_t bsid) {
    switch (bsid & 15) {
    case 9:
        return 1;
    case 10:
        return 2;
    case 11:
        return 3;
    default:
        return 0;
    }
}

// IEC 61937 data type of a DTS frame by its blocks of 32 samples (types I, II and III);
// frames of other lengths have none and go as null data.
std::uint16_t DtsDataType(std::uint32_t blocks) {
    switch (blocks) {
    case 16:
        return 11;
    case 32:
        return 12;
    case 64:
        return 13;
    default:
        return 0;
    }
}

bool IsDtsBlockCount(std::uint32_t blocks) {
    return blocks == 8 || blocks == 16 || blocks == 32 || blocks == 64 || blocks == 128;
}

} // namespace

TSpdifPacker::TSpdifPacker(std::function<void(std::span<const std::uint8_t>)> block_ready)
    : block_ready_(std::move(block_ready)) {}

void TSpdifPacker::Drop(std::size_t bytes) {
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(
                                                            std::min(bytes, pending_.size())));
}

bool TSpdifPacker::Synchronise(std::span<const std::uint8_t> sync, std::size_t keep_tail) {
    if (std::equal(sync.begin(), sync.end(), pending_.begin())) return true;
    if (pending_.size() <= keep_tail) return false;
    // A sync word counts when a whole header follows it; what lies before the last
    // `keep_tail` bytes holds none and goes, so garbage never piles up.
    const std::size_t searchable = pending_.size() - keep_tail;
    const auto last = pending_.begin() + static_cast<std::ptrdiff_t>(searchable);
    const auto found =
        std::search(pending_.begin() + 1, last + static_cast<std::ptrdiff_t>(sync.size() - 1),
                    sync.begin(), sync.end());
    if (found < last) {
        Drop(static_cast<std::size_t>(found - pending_.begin()));
        return true;
    }
    Drop(searchable);
    return false;
}

void TSpdifPacker::PushAC3Data(std::span<const std::uint8_t> data) {
    pending_.insert(pending_.end(), data.begin(), data.end());
    while (pending_.size() > kAc3Lookahead) {
        if (!Synchronise(kAc3Sync, kAc3Lookahead)) return;
        const std::uint8_t* header = pending_.data();
        const std::uint32_t bsid = header[5] >> 3;
        if (bsid >= 11 && bsid <= 16) {
            // E-AC-3 would need its own data type and a faster link than the 48 kHz one
            // opened here; no receiver decodes it sent as AC-3.
            TAc3Header eac3;
            if (!DecodeAc3Header(header, eac3)) {
                Drop(2);
                continue;
            }
            const std::size_t frame_bytes = static_cast<std::size_t>(eac3.frame_bytes);
            if (pending_.size() < frame_bytes) return;
            AddLog(LK_WARNING, "S/PDIF output: an E-AC-3 frame was skipped");
            Drop(frame_bytes);
            continue;
        }
        const int frmsizecod = header[4] & 0x3F;
        const int fscod = header[4] >> 6;
        const std::size_t frame_bytes = static_cast<std::size_t>(Ac3FrameBytes(fscod, frmsizecod));
        if (frame_bytes == 0) {
            Drop(2);
            continue;
        }
        sample_rate_ = static_cast<std::uint32_t>(Ac3SampleRate(fscod)) >> Ac3RateShift(bsid);
        if (pending_.size() < frame_bytes) return;
        EmitBurst({kDataTypeAc3, frame_bytes, kAc3Stride, kAc3Samples}, "AC-3");
    }
}

void TSpdifPacker::PushDTSData(std::span<const std::uint8_t> data) {
    pending_.insert(pending_.end(), data.begin(), data.end());
    while (pending_.size() > kAc3Lookahead) {
        if (!Synchronise(kDtsSync, kDtsLookahead - 1)) return;
        if (pending_.size() < kDtsLookahead) return;
        TDtsHeader header;
        if (!DecodeDtsCoreFields(pending_.data(), static_cast<int>(pending_.size()), header)) {
            Drop(1);
            continue;
        }
        const std::size_t frame_bytes = static_cast<std::size_t>(header.frame_bytes);
        const std::uint32_t blocks = static_cast<std::uint32_t>(header.pcm_blocks) + 1;
        if (pending_.size() < frame_bytes) return;
        sample_rate_ = static_cast<std::uint32_t>(header.sample_rate);
        if (header.frame_type != 1 || sample_rate_ != 48000 || frame_bytes < 96 ||
            frame_bytes > 8192 || !IsDtsBlockCount(blocks)) {
            Drop(frame_bytes);
            continue;
        }
        const std::uint32_t samples = blocks * 32;
        EmitBurst({DtsDataType(blocks), frame_bytes, samples < 512 ? 1024u : 2048u, samples},
                  "DTS");
    }
}

void TSpdifPacker::EmitBurst(const TBurst& burst, const char* kind) {
    // The payload is whole 16-bit words; an odd frame gets a zero byte.
    const std::size_t payload = (burst.frame_bytes + 1) & ~std::size_t{1};
    if (kBurstHeaderBytes + payload > burst.stride) {
        AddLogFmt(LK_WARNING,
                  "S/PDIF output: a %s frame of %u bytes does not fit its burst and was skipped",
                  kind, static_cast<unsigned>(burst.frame_bytes));
        Drop(burst.frame_bytes);
        return;
    }
    // A burst that would run past the block starts the next one.
    if (bursts_length_ + burst.stride > kBlockBytes) {
        burst_samples_ = std::max(burst_samples_, kBlockSamples);
        HandOverFullBlocks();
    }
    std::uint8_t* out = bursts_.data() + bursts_length_;
    StoreLE16(out, kPreambleA);
    StoreLE16(out + 2, kPreambleB);
    StoreLE16(out + 4, burst.data_type);
    StoreLE16(out + 6, static_cast<std::uint16_t>(burst.frame_bytes * 8));
    // The frame's big-endian words go out little-endian.
    std::uint8_t* payload_out = out + kBurstHeaderBytes;
    for (std::size_t i = 0; i < payload; i += 2) {
        payload_out[i] = i + 1 < burst.frame_bytes ? pending_[i + 1] : 0;
        payload_out[i + 1] = pending_[i];
    }
    std::fill(payload_out + payload, out + burst.stride, 0);
    bursts_length_ += burst.stride;
    burst_samples_ += burst.samples;
    Drop(burst.frame_bytes);
    HandOverFullBlocks();
}

void TSpdifPacker::HandOverFullBlocks() {
    // Frames longer than a block's worth of samples are followed by blocks of silence, so
    // that the link keeps the frames' pace.
    while (burst_samples_ >= kBlockSamples || bursts_length_ >= kBlockBytes) {
        std::fill(bursts_.begin() + static_cast<std::ptrdiff_t>(bursts_length_), bursts_.end(), 0);
        block_ready_(bursts_);
        bursts_length_ = 0;
        burst_samples_ -= std::min(burst_samples_, kBlockSamples);
    }
}

} // namespace pelvor
