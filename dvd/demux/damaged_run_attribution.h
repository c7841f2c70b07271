// Whose bytes a run of damaged sectors of a DVD title held. A damaged sector does not say
// whose pack it was: each sound stream's ledger tells, by the time of its next frame after the
// run, whether bytes of it are missing; the sectors no sound stream lost held pictures or
// sub-pictures (or padding), whose streams then start afresh after the run. Only the streams
// that lost bytes are taken as losing, so that a sound stream none of whose packs was
// damaged keeps every frame.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "dvd/demux/sound_byte_ledger.h"

namespace pelvor {

// A sound packet read after a damaged run: its stream, its payload as the ledger counts it
// and its PES time (AV_NOPTS_VALUE when it has none).
struct TSoundAhead {
    std::size_t stream = 0;
    std::span<const std::uint8_t> payload;
    std::int64_t pts = 0;
};
// Hands each sound packet after a run to `take`, in order, until `take` answers false or
// nothing more may be read.
using TSoundAheadWalk = std::function<void(const std::function<bool(const TSoundAhead&)>& take)>;

class TDamagedRunAttribution {
public:
    // The streams in their order; `private_stream`: sound carried in private stream 1.
    void AddPictureStream();
    void AddSoundStream(bool private_stream);
    bool IsSound(std::size_t stream) const;

    // A packet handed out; another VOB runs on another clock.
    void Note(std::size_t stream, std::span<const std::uint8_t> payload, std::int64_t pts);
    void EnterVob(std::uint16_t vob_id);
    // A seek: nothing runs on from what was read.
    void Forget();

    // A run of damaged sectors of which `stream_sectors` may have held stream bytes: the
    // streams that lost bytes are marked.
    void Attribute(std::uint32_t stream_sectors, const TSoundAheadWalk& walk_after);
    void LoseEveryStream();
    // The streams that lost bytes since the last call.
    std::vector<int> TakeLosses();

private:
    struct TFrameAhead {
        std::int64_t ahead = 0;
        std::optional<std::int64_t> pts;
    };
    std::vector<TFrameAhead> FindNextFrames(const TSoundAheadWalk& walk_after) const;
    void Lose(std::size_t stream);

    // By stream: the sound streams' ledgers, over the packs of one VOB (its own clock).
    std::vector<std::optional<TSoundByteLedger>> FLedgers;
    std::vector<bool> FLost;
    std::uint16_t FVobId = 0;
};

} // namespace pelvor
