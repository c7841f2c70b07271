#include "media/playback/spdif_packer.h"

#include <algorithm>

#include "foundation/byte_order.h"
#include "foundation/log.h"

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

constexpr std::array<std::uint32_t, 19> kAc3Kbps = {
    32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640};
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

constexpr std::array<std::uint32_t, 16> kDtsRates = {0,     8000,  16000, 32000, 64000,  128000,
                                                     11025, 22050, 44100, 88200, 176400, 12000,
                                                     24000, 48000, 96000, 192000};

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
            const std::size_t frame_bytes = ((((header[2] & 7u) << 8) | header[3]) + 1) * 2;
            if (pending_.size() < frame_bytes) return;
            AddLog(LK_WARNING, "S/PDIF output: an E-AC-3 frame was skipped");
            Drop(frame_bytes);
            continue;
        }
        const std::uint32_t frmsizecod = header[4] & 0x3F;
        const std::uint32_t fscod = header[4] >> 6;
        if (frmsizecod > 37 || fscod == 3) {
            Drop(2);
            continue;
        }
        const std::uint32_t shift = Ac3RateShift(bsid);
        const std::uint32_t kbps = kAc3Kbps[frmsizecod / 2];
        std::size_t frame_bytes = 0;
        switch (fscod) {
        case 0:
            sample_rate_ = 48000 >> shift;
            frame_bytes = kbps * 4;
            break;
        case 1:
            sample_rate_ = 44100 >> shift;
            frame_bytes = (kbps * 320 / 147 + (frmsizecod & 1)) * 2;
            break;
        default:
            sample_rate_ = 32000 >> shift;
            frame_bytes = kbps * 6;
            break;
        }
        if (pending_.size() < frame_bytes) return;
        EmitBurst({kDataTypeAc3, frame_bytes, kAc3Stride, kAc3Samples}, "AC-3");
    }
}

void TSpdifPacker::PushDTSData(std::span<const std::uint8_t> data) {
    pending_.insert(pending_.end(), data.begin(), data.end());
    while (pending_.size() > kAc3Lookahead) {
        if (!Synchronise(kDtsSync, kDtsLookahead - 1)) return;
        if (pending_.size() < kDtsLookahead) return;
        const std::uint8_t* header = pending_.data();
        const bool normal_frame = (header[4] >> 7) == 1;
        const std::uint32_t blocks = (((header[4] & 1u) << 6) | (header[5] >> 2)) + 1;
        const std::size_t frame_bytes =
            (((header[5] & 3u) << 12) | (header[6] << 4) | (header[7] >> 4)) + 1;
        const std::uint32_t rate = kDtsRates[(header[8] >> 2) & 15];
        if (pending_.size() < frame_bytes) return;
        sample_rate_ = rate;
        if (!normal_frame || rate != 48000 || frame_bytes < 96 || frame_bytes > 8192 ||
            !IsDtsBlockCount(blocks)) {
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
