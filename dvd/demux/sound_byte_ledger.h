// Where a DVD sound stream's frames start, counted in its bytes, against their times. A DVD's
// sound keeps one byte rate (AC-3, DTS and MPEG audio frames of one size, LPCM samples), so
// the first frame after a run of damaged sectors tells whether the run held bytes of the
// stream: its time is where its bytes put it, or later by what was lost.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace pelvor {

// A sound packet as the ledger counts it: its bytes, and where the first frame starting in
// it lies (the frame its PES time belongs to), when one does.
struct TSoundBytes {
    std::size_t size = 0;
    std::optional<std::size_t> first_frame;
};

class TSoundByteLedger {
public:
    // Private stream 1 sound (AC-3, DTS, LPCM) tells its first frame in the header after the
    // substream id; MPEG audio is searched for its frame header.
    explicit TSoundByteLedger(bool private_stream) : FPrivateStream(private_stream) {}

    // `payload`: the PES payload, from the substream id on for private stream 1.
    TSoundBytes Measure(std::span<const std::uint8_t> payload) const;
    // A packet read, with its PES time (90 kHz) or AV_NOPTS_VALUE.
    void Note(std::span<const std::uint8_t> payload, std::int64_t pts);
    // The bytes missing before a frame that starts `ahead` bytes after those noted, at `pts`:
    // about 0 when none are; nothing while the rate is not known yet.
    std::optional<double> MissingBytes(std::int64_t ahead, std::int64_t pts) const;
    // Bytes and times no longer run on from what was noted (a gap, another cell, a seek).
    void Forget();

private:
    struct TAnchor {
        std::int64_t bytes, pts;
    };
    bool FPrivateStream;
    std::int64_t FBytes = 0;
    std::optional<TAnchor> FFirst, FLast;
    // The first MPEG audio header's bytes 1 and 2 (padding bit cleared): later frames match.
    std::optional<std::uint16_t> FMpegHeader;
};

} // namespace pelvor
