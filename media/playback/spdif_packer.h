// Wraps AC-3 and DTS frames into IEC 61937 bursts for an S/PDIF receiver and gathers the
// bursts into output blocks of 6144 bytes (1536 stereo 16-bit sample frames at 48 kHz).
//
// Compressed input arrives in pieces of any size; what does not yet hold a whole frame stays
// pending for the next push. Input is untrusted: everything between frames is skipped up to
// the next sync word, and the bytes kept while looking for one are bounded.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace pelvor {

class TSpdifPacker {
public:
    static constexpr std::size_t kBlockBytes = 6144;
    // Sample frames of the link that one block stands for.
    static constexpr std::uint32_t kBlockSamples = 1536;

    // `block_ready` gets each finished block of kBlockBytes bytes.
    explicit TSpdifPacker(std::function<void(std::span<const std::uint8_t>)> block_ready);

    void PushAC3Data(std::span<const std::uint8_t> data);
    void PushDTSData(std::span<const std::uint8_t> data);

    // The sample rate of the last frame parsed; 0 before the first.
    std::uint32_t SampleRate() const { return sample_rate_; }

private:
    struct TBurst {
        std::uint16_t data_type;
        std::size_t frame_bytes;
        std::size_t stride;
        std::uint32_t samples;
    };

    // Keeps the pending input from its first sync word on; false (keeping at most
    // `keep_tail` bytes that may still begin one) when there is none yet.
    bool Synchronise(std::span<const std::uint8_t> sync, std::size_t keep_tail);
    // One burst of the pending frame at the front, then the frame leaves the pending input.
    // A burst that does not fit its stride is logged and the frame skipped.
    void EmitBurst(const TBurst& burst, const char* kind);
    void HandOverFullBlocks();
    void Drop(std::size_t bytes);

    std::function<void(std::span<const std::uint8_t>)> block_ready_;
    std::vector<std::uint8_t> pending_; // compressed input not yet wrapped
    std::array<std::uint8_t, kBlockBytes> bursts_{};
    std::size_t bursts_length_ = 0;
    std::uint32_t burst_samples_ = 0;
    std::uint32_t sample_rate_ = 0;
};

} // namespace pelvor
