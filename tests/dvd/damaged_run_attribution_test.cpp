// Whose bytes a damaged run held, told by the sound streams' next frames after it (a table of
// runs over one picture stream and one private-stream sound stream whose packets each start
// a frame and carry 1996 bytes a frame (3600 ticks) long), and by a sub-picture stream's unit
// sizes and the NAV packs' sync addresses (a table of runs over one picture stream and one
// sub-picture stream).
#include "dvd/demux/damaged_run_attribution.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <libavutil/avutil.h>
}

namespace pelvor {
namespace damaged_run_attribution_test {

constexpr std::int64_t kPacketTicks = 3600;
constexpr std::size_t kPicture = 0;
constexpr std::size_t kSound = 1;
constexpr std::size_t kSubPicture = 1;

TSectorAhead Packet(std::size_t stream, std::span<const std::uint8_t> payload, std::int64_t pts) {
    TSectorAhead sector;
    sector.stream = stream;
    sector.payload = payload;
    sector.pts = pts;
    return sector;
}

// A private stream 1 sound payload: substream id, one frame, its first frame at byte 0.
std::vector<std::uint8_t> SoundPayload() {
    std::vector<std::uint8_t> payload(2000, 0x55);
    payload[0] = 0x80;
    payload[1] = 1;
    payload[2] = 0;
    payload[3] = 1;
    return payload;
}

struct TRunCase {
    std::string name;
    std::uint32_t stream_sectors;
    // The sound packets after the run, by their number in the stream (4 comes right after
    // the 4 read before it).
    std::vector<int> packets_after;
    bool other_vob = false;
    std::vector<int> lost;
};

TEST(DamagedRunAttribution, TheSoundsNextFramesTellWhoseBytesARunHeld) {
    const std::vector<TRunCase> cases = {
        {"healthy: only the lost NAV pack's sector", 0, {4}, false, {}},
        {"a picture sector", 1, {4, 5}, false, {int(kPicture)}},
        {"a sound sector", 1, {5, 6}, false, {int(kSound)}},
        {"a sound and a picture sector", 2, {5, 6}, false, {int(kPicture), int(kSound)}},
        {"no sound after the run", 3, {}, false, {int(kPicture), int(kSound)}},
        {"another VOB's clock: the sound cannot tell", 1, {4}, true, {int(kPicture), int(kSound)}},
    };
    const std::vector<std::uint8_t> payload = SoundPayload();
    for (const TRunCase& c : cases) {
        TDamagedRunAttribution attribution;
        attribution.AddPictureStream();
        attribution.AddSoundStream(true);
        attribution.EnterVob(1);
        for (int packet = 0; packet < 4; ++packet)
            attribution.Note(kSound, payload, packet * kPacketTicks);
        if (c.other_vob) attribution.EnterVob(2);
        std::size_t walked = 0;
        attribution.Attribute({1000, c.stream_sectors, c.stream_sectors}, [&](const auto& take) {
            for (const int packet : c.packets_after) {
                ++walked;
                if (!take(Packet(kSound, payload, packet * kPacketTicks))) return;
            }
        });
        EXPECT_EQ(attribution.TakeLosses(), c.lost) << c.name;
        EXPECT_LE(walked, 1u) << c.name << ": the walk goes no further than the next frame";
        EXPECT_TRUE(attribution.TakeLosses().empty()) << c.name << ": losses are taken once";
    }
}

// What follows a run in the sub-picture table, sector by sector.
enum class EAhead {
    Picture,          // a picture's pack
    Continuation,     // a sub-picture pack without a PES time: the rest of a unit, 1000 bytes
    NewUnit,          // a sub-picture pack with a PES time: a unit of 1000 bytes begins
    NavNamingRun,     // the next VOBU's NAV pack: the unit shown began in the run's VOBU
    NavNamingEarlier, // ... began in the VOBU before it
    Damaged,          // another sector without a pack
    LatePack,         // a picture's pack whose SCR is a second past the unit's time
};

struct TSubPictureCase {
    std::string name;
    // The unit bytes read before the run: a unit of `unit_size` bytes of which 1000 came;
    // 0: none begun (the VOBU's packs before the run began no unit).
    std::size_t unit_size = 0;
    std::uint32_t stream_sectors = 1;
    std::vector<EAhead> ahead;
    std::vector<int> lost;
    bool unit_said = false;      // the run is said to have held a unit
    bool damaged_before = false; // an earlier run of the VOBU was damaged
    bool picture_named = false;  // the NAV pack names the run's sector as a picture's end
};

TEST(DamagedRunAttribution, TheSubPicturesUnitsAndSyncAddressesTellWhetherARunHeldOne) {
    using enum EAhead;
    const std::vector<int> picture{int(kPicture)};
    const std::vector<int> sub_picture{int(kSubPicture)};
    const std::vector<int> both{int(kPicture), int(kSubPicture)};
    const std::vector<TSubPictureCase> cases = {
        {"healthy long unit: its packs after the run bring what it lacks",
         3000,
         1,
         {Picture, Continuation, Continuation},
         picture},
        {"the unit begun ends short of its size",
         3000,
         1,
         {Continuation, NewUnit},
         sub_picture,
         true},
        {"a unit's head: the stream's next pack continues one",
         0,
         1,
         {Picture, Continuation},
         sub_picture,
         true},
        {"a whole unit: the next NAV pack names the run's VOBU",
         0,
         1,
         {Picture, NavNamingRun},
         sub_picture,
         true},
        {"a whole unit, two sectors damaged: one is the picture's",
         0,
         2,
         {NavNamingRun},
         both,
         true},
        {"the next NAV pack names an earlier VOBU", 0, 1, {NavNamingEarlier}, both},
        {"the next unit begins before any NAV pack", 0, 1, {NewUnit, NavNamingRun}, both},
        {"the unit's time passes before it is whole",
         3000,
         1,
         {Continuation, LatePack},
         sub_picture,
         true},
        {"another damaged sector comes first", 0, 1, {Damaged, NavNamingRun}, both},
        {"another damaged sector within the unit", 3000, 1, {Damaged, NewUnit}, both},
        {"the VOBU had a damaged run before", 0, 1, {NavNamingRun}, both, false, true},
        {"the NAV pack names the run's sector as a picture's end",
         0,
         1,
         {NavNamingRun},
         both,
         true,
         false,
         true},
    };
    constexpr std::uint32_t kVobu = 100, kRun = 110, kNextVobu = 150;
    std::vector<std::uint8_t> unit_head(1000, 0x11), rest(1000, 0x22), next_unit(1000, 0x33);
    next_unit[0] = 1000 >> 8;
    next_unit[1] = 1000 & 0xFF;
    for (const TSubPictureCase& c : cases) {
        TDamagedRunAttribution attribution;
        attribution.AddPictureStream();
        attribution.AddSubPictureStream(2);
        attribution.EnterVob(1);
        TNavPackInfo own;
        own.vobu_end_address = kNextVobu - kVobu - 1;
        own.reference_end[0] = c.picture_named ? kRun - kVobu : 5;
        attribution.EnterVobu(kVobu, &own);
        if (c.damaged_before) attribution.Attribute({kRun - 5, 1, 1}, [](const auto&) {});
        if (c.unit_size > 0) {
            unit_head[0] = std::uint8_t(c.unit_size >> 8);
            unit_head[1] = std::uint8_t(c.unit_size & 0xFF);
            attribution.Note(kSubPicture, unit_head, 90000);
        }
        attribution.TakeLosses();
        TNavPackInfo next;
        const std::vector<unsigned> said = attribution.Attribute(
            {kRun, c.stream_sectors, c.stream_sectors}, [&](const auto& take) {
                std::uint32_t sector = kRun + c.stream_sectors;
                for (const EAhead ahead : c.ahead) {
                    TSectorAhead read;
                    switch (ahead) {
                    case Picture: // no ledger counts a picture's bytes
                        break;
                    case Continuation:
                        read = Packet(kSubPicture, rest, AV_NOPTS_VALUE);
                        break;
                    case NewUnit:
                        read = Packet(kSubPicture, next_unit, 180000);
                        break;
                    case NavNamingRun:
                    case NavNamingEarlier:
                        sector = kNextVobu;
                        next.sub_picture_sync[2] =
                            0x80000000u + kNextVobu - (ahead == NavNamingRun ? kVobu : 50);
                        read.nav = &next;
                        break;
                    case Damaged:
                        read.damaged = true;
                        break;
                    case LatePack:
                        read.scr = 2 * 90000;
                        break;
                    }
                    read.sector = sector++;
                    if (!take(read)) return;
                }
            });
        EXPECT_EQ(attribution.TakeLosses(), c.lost) << c.name;
        EXPECT_EQ(said, c.unit_said ? std::vector<unsigned>{2} : std::vector<unsigned>{}) << c.name;
    }
}

TEST(DamagedRunAttribution, EveryStreamLosesWhenACellIsSkipped) {
    TDamagedRunAttribution attribution;
    attribution.AddPictureStream();
    attribution.AddSoundStream(false);
    attribution.LoseEveryStream();
    EXPECT_EQ(attribution.TakeLosses(), (std::vector<int>{0, 1}));
}

} // namespace damaged_run_attribution_test
} // namespace pelvor
