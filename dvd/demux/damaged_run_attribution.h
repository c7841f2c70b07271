// Whose bytes a run of damaged sectors of a DVD title held. A damaged sector does not say
// whose pack it was: each sound stream's ledger tells, by the time of its next frame after the
// run, whether bytes of it are missing; each sub-picture stream's ledger tells, by its units'
// sizes and the NAV packs' sync addresses, whether the run held a unit of it. The sectors
// neither accounts for held pictures (or padding), whose streams then start afresh after the
// run; so do the sub-picture streams whose packs did not tell. Only the streams that lost
// bytes are taken as losing, so that a sound stream none of whose packs was damaged keeps
// every frame, and a lost sub-picture unit costs no picture.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "dvd/demux/sector_ahead.h"
#include "dvd/demux/sound_byte_ledger.h"
#include "dvd/demux/sub_picture_unit_ledger.h"

namespace pelvor {

// A run of damaged sectors, of which `stream_sectors` may have held stream bytes (a lost NAV
// pack's sector held none).
struct TDamagedRun {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::uint32_t stream_sectors = 0;
};

class TDamagedRunAttribution {
public:
    // The streams in their order; `private_stream`: sound carried in private stream 1;
    // `number`: a sub-picture stream's number (0-31).
    void AddPictureStream();
    void AddSoundStream(bool private_stream);
    void AddSubPictureStream(unsigned number);
    // Whether a stream's packets are noted: sound and sub-pictures.
    bool IsNoted(std::size_t stream) const;
    bool IsSound(std::size_t stream) const;

    // Whether a packet read is handed out: a sub-picture stream that lost bytes resumes at
    // its next unit.
    bool Keeps(std::size_t stream, std::int64_t pts);
    // A packet handed out (`payload` as its stream's ledger counts it); another VOB runs on
    // another clock.
    void Note(std::size_t stream, std::span<const std::uint8_t> payload, std::int64_t pts);
    void EnterVob(std::uint16_t vob_id);
    // A VOBU starting at a sector; its NAV pack when it was read, whose reference picture
    // addresses name sectors that hold pictures.
    void EnterVobu(std::uint32_t start, const TNavPackInfo* nav);
    // A seek: nothing runs on from what was read.
    void Forget();

    // The streams that lost bytes to a run are marked; answers the numbers of the
    // sub-picture streams it is known to have held a unit of.
    std::vector<unsigned> Attribute(const TDamagedRun& run, const TSectorAheadWalk& walk_after);
    void LoseEveryStream();
    // The streams that lost bytes since the last call.
    std::vector<int> TakeLosses();

private:
    struct TFrameAhead {
        std::int64_t ahead = 0;
        std::optional<std::int64_t> pts;
    };
    struct TStreamLedger {
        std::optional<TSoundByteLedger> sound;
        std::optional<TSubPictureUnitLedger> sub_picture;
        bool lost = false;
    };
    std::vector<TFrameAhead> FindNextFrames(const TSectorAheadWalk& walk_after) const;
    double AttributeSound(const TSectorAheadWalk& walk_after);
    bool NamesPicture(const TDamagedRun& run) const;
    void Lose(std::size_t stream);

    // By stream, over the packs of one VOB (its own clock).
    std::vector<TStreamLedger> FStreams;
    std::uint16_t FVobId = 0;
    // Of the current VOBU: the sectors its NAV pack says hold pictures, and whether a run
    // of it was damaged already.
    std::vector<std::uint32_t> FPictureSectors;
    bool FDamagedInVobu = false;
};

} // namespace pelvor
