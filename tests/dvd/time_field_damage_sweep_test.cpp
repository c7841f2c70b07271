// Every time field of a small disc damaged one at a time: a NAV pack's cell elapsed time and
// VOBU start and end times (the title's first VOBU, a mid-cell one, the second cell's first),
// the IFO's chain and cell playback times and still times (in the IFO and its backup alike, as
// a disc with decoy lengths carries them), and the first video and sound PES times, each set
// to 0, all ones or an hour later (a PES time also to none, a still time to a finite one). One
// byte can set any of them, so none may lengthen or move the title: each row is classified,
// converted and copied where its field can tell (a still time, which only the title's model
// reads, is classified and converted; a VOB's field, which classify never reads of so short a
// title, converted and copied), and each output lasts no longer than the data (5 s) and a second,
// the copy keeps every picture and sound packet (their bytes are whole: as many as ffprobe reads of
// the intact VOB), every conversion ends with status 0 and classify with the status libdvdnav's
// walk of the intact disc calls for (no title of 30 s, no main feature). The disc is dvdauthor's:
// 5 s of PAL MPEG-2 and AC-3 in two cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "dvdnav_walk.h"
#include "foundation/byte_order.h"
#include "foundation/format.h"
#include "tests/common/scratch_folder.h"
#include "tests/dvd/ffmpeg_made_media.h"
#include "tests/media/libav_peer.h"

namespace pelvor::test {
namespace time_field_damage_sweep_test {

#if defined(PELVOR_MEDIATOOL) && defined(PELVOR_DVDTOOL)

constexpr double kDataSeconds = 5;
constexpr std::size_t kSector = 2048;
constexpr std::uint32_t kHourTicks = 3600 * 90000;

const fs::path& TwoCellDisc() {
    static const fs::path root = MakeMediaOnce("two_cell_time_disc", [](const fs::path& f) {
        const fs::path clip = f / "clip.mpg";
        const std::string disc = Quote(f / "disc");
        return std::vector<std::string>{
            "ffmpeg -nostdin -y -v error -f lavfi -i testsrc2=size=352x288:rate=25:duration=5 "
            "-f lavfi -i sine=d=5 -target pal-dvd -s 352x288 -b:v 800k -threads 1 -c:a ac3 "
            "-b:a 192k " +
                Quote(clip),
            "VIDEO_FORMAT=PAL dvdauthor -o " + disc + " -t -c 0,2.5 " + Quote(clip) +
                " >/dev/null 2>&1",
            "VIDEO_FORMAT=PAL dvdauthor -o " + disc + " -T >/dev/null 2>&1"};
    });
    return root;
}

// Made before the test shards, which read it side by side (see shared_fixtures_test.cpp).
TEST(DvdSharedFixtures, TwoCellTimeDisc) {
    EXPECT_TRUE(fs::exists(TwoCellDisc() / "complete"));
}

using Bytes = std::vector<std::uint8_t>;
// The disc's files a row may damage.
struct TDiscFiles {
    Bytes vob, ifo, bup;
};
using TDamage = std::function<void(TDiscFiles&)>;

// The NAV packs' sectors, and the cell id of each.
std::vector<std::pair<std::size_t, int>> NavPacks(const Bytes& vob) {
    std::vector<std::pair<std::size_t, int>> navs;
    for (std::size_t at = 0; at + kSector <= vob.size(); at += kSector)
        if (LoadBE32(&vob[at + 38]) == 0x1BF && LoadBE32(&vob[at + 14]) == 0x1BB)
            navs.emplace_back(at / kSector, vob[at + 0x422]);
    return navs;
}

// The first PES time of a stream's packets: where its 5 bytes lie.
std::size_t FirstPesTime(const Bytes& vob, std::uint32_t start_code) {
    for (std::size_t at = 0; at + kSector <= vob.size(); at += kSector)
        if (LoadBE32(&vob[at + 14]) == start_code && (vob[at + 21] & 0x80)) return at + 23;
    return 0;
}

void WritePesTime(Bytes& vob, std::size_t at, std::uint64_t ticks) {
    const std::uint8_t prefix = vob[at] & 0xF0;
    vob[at] = std::uint8_t(prefix | ((ticks >> 29) & 0x0E) | 1);
    vob[at + 1] = std::uint8_t(ticks >> 22);
    vob[at + 2] = std::uint8_t(((ticks >> 14) & 0xFE) | 1);
    vob[at + 3] = std::uint8_t(ticks >> 7);
    vob[at + 4] = std::uint8_t(((ticks << 1) & 0xFE) | 1);
}

std::uint64_t ReadPesTime(const Bytes& vob, std::size_t at) {
    return (std::uint64_t(vob[at] & 0x0E) << 29) | (std::uint64_t(vob[at + 1]) << 22) |
           (std::uint64_t(vob[at + 2] >> 1) << 15) | (std::uint64_t(vob[at + 3]) << 7) |
           (vob[at + 4] >> 1);
}

// A BCD time field (hours, minutes, seconds, frames with the rate in its top bits).
enum class ETimeValue { Zero, AllOnes, HourLater };
void SetBcdTime(std::uint8_t* field, ETimeValue value) {
    switch (value) {
    case ETimeValue::Zero:
        field[0] = field[1] = field[2] = 0;
        field[3] &= 0xC0; // the rate stays
        return;
    case ETimeValue::AllOnes:
        std::fill_n(field, 4, 0xFF);
        return;
    case ETimeValue::HourLater:
        field[0] = std::uint8_t(field[0] + 1);
        return;
    }
}

void SetPtm(std::uint8_t* field, ETimeValue value) {
    const std::uint32_t ticks = LoadBE32(field);
    StoreBE32(field, value == ETimeValue::Zero      ? 0
                     : value == ETimeValue::AllOnes ? 0xFFFFFFFF
                                                    : ticks + kHourTicks);
}

// The roads a row runs: what its field can affect. Classify reads no VOB byte of a title
// its IFO gives under 30 s, so a VOB's time fields are converted and copied only.
enum ERoad : unsigned { kClassify = 1, kConvert = 2, kCopy = 4, kEveryRoad = 7 };
constexpr unsigned kVobRoads = kConvert | kCopy;

struct TRow {
    std::string name;
    TDamage damage;
    unsigned roads = kEveryRoad;
};

const ETimeValue kValues[] = {ETimeValue::Zero, ETimeValue::AllOnes, ETimeValue::HourLater};
std::string ValueName(ETimeValue value) {
    return value == ETimeValue::Zero ? "0" : value == ETimeValue::AllOnes ? "all ones" : "+1 h";
}

// The NAV packs' time fields: the title's first, a mid-cell one, the second cell's first.
std::vector<TRow> NavRows(const Bytes& vob) {
    const auto navs = NavPacks(vob);
    const auto second_cell = std::ranges::find(navs, 2, &std::pair<std::size_t, int>::second);
    const std::pair<const char*, std::size_t> packs[] = {
        {"first NAV pack", navs.at(0).first},
        {"third NAV pack", navs.at(2).first},
        {"second cell's first NAV pack", second_cell->first}};
    const std::pair<const char*, std::size_t> fields[] = {
        {"elapsed time", 0x45}, {"VOBU start time", 0x39}, {"VOBU end time", 0x3D}};
    std::vector<TRow> rows;
    for (const auto& [pack, sector] : packs)
        for (const auto& [field, offset] : fields)
            for (const ETimeValue value : kValues) {
                // The second cell's first VOBU times are read as the first VOBU's are.
                if (sector == second_cell->first && offset != 0x45) continue;
                const std::size_t at = sector * kSector + offset;
                const bool bcd = offset == 0x45;
                rows.push_back({Format("%s's %s %s", pack, field, ValueName(value).c_str()),
                                [at, bcd, value](TDiscFiles& files) {
                                    if (bcd)
                                        SetBcdTime(&files.vob[at], value);
                                    else
                                        SetPtm(&files.vob[at], value);
                                },
                                kVobRoads});
            }
    return rows;
}

// Where the title set's first chain lies in its IFO.
std::size_t ChainOffset(const Bytes& ifo) {
    const std::size_t chains = std::size_t(LoadBE32(&ifo[0xCC])) * kSector;
    return chains + LoadBE32(&ifo[chains + 12]);
}

// A BCD time field set to hours, minutes and seconds (BCD bytes), no frames, its rate kept.
void SetBcdClock(std::uint8_t* field, std::uint8_t hours, std::uint8_t minutes,
                 std::uint8_t seconds) {
    field[0] = hours;
    field[1] = minutes;
    field[2] = seconds;
    field[3] &= 0xC0;
}

// The chain's and its cells' playback times, in the IFO and its backup alike.
std::vector<TRow> IfoRows(const Bytes& ifo) {
    const std::size_t chain = ChainOffset(ifo);
    const std::size_t cells = chain + LoadBE16(&ifo[chain + 0xE8]);
    const std::pair<const char*, std::size_t> fields[] = {
        {"chain playback time", chain + 4},
        {"first cell's playback time", cells + 4},
        {"second cell's playback time", cells + 24 + 4}};
    std::vector<TRow> rows;
    for (const auto& [field, at] : fields)
        for (const ETimeValue value : kValues)
            rows.push_back(
                {Format("%s %s", field, ValueName(value).c_str()), [at, value](TDiscFiles& files) {
                     SetBcdTime(&files.ifo[at], value);
                     SetBcdTime(&files.bup[at], value);
                 }});
    // A disc whose lengths all agree on a claim its data does not bear out: 3:00.
    rows.push_back({"every playback time 3:00", [fields](TDiscFiles& files) {
                        for (Bytes* file : {&files.ifo, &files.bup}) {
                            SetBcdClock(&(*file)[fields[0].second], 0, 3, 0);
                            SetBcdClock(&(*file)[fields[1].second], 0, 1, 0x30);
                            SetBcdClock(&(*file)[fields[2].second], 0, 1, 0x30);
                        }
                    }});
    return rows;
}

// The cells' and the chain's still times: none, infinite (0xFF) or a finite 10 s. Only the
// title's model reads them, so they are classified and converted, not copied.
std::vector<TRow> StillRows(const Bytes& ifo) {
    const std::size_t chain = ChainOffset(ifo);
    const std::size_t cells = chain + LoadBE16(&ifo[chain + 0xE8]);
    const std::pair<const char*, std::size_t> fields[] = {{"chain still time", chain + 0xA2},
                                                          {"first cell's still time", cells + 2},
                                                          {"second cell's still time", cells + 26}};
    std::vector<TRow> rows;
    for (const auto& [field, at] : fields)
        for (const std::uint8_t seconds : {0x00, 0xFF, 0x0A})
            rows.push_back({Format("%s %u", field, unsigned(seconds)),
                            [at, seconds](TDiscFiles& files) {
                                files.ifo[at] = seconds;
                                files.bup[at] = seconds;
                            },
                            kClassify | kConvert});
    return rows;
}

// The first video and sound PES times: 0, all ones, an hour later, none.
std::vector<TRow> PesRows(const Bytes& vob) {
    std::vector<TRow> rows;
    for (const auto& [stream, code] : {std::pair{"video", 0x1E0u}, std::pair{"sound", 0x1BDu}}) {
        const std::size_t at = FirstPesTime(vob, code);
        const std::uint64_t time = ReadPesTime(vob, at);
        for (const auto& [value, ticks] :
             {std::pair{"0", std::uint64_t{0}}, std::pair{"all ones", (std::uint64_t{1} << 33) - 1},
              std::pair{"+1 h", time + kHourTicks}})
            rows.push_back({Format("first %s PES time %s", stream, value),
                            [at, ticks](TDiscFiles& files) { WritePesTime(files.vob, at, ticks); },
                            kVobRoads});
        // The flags say no time: its bytes are read as the header's stuffing.
        rows.push_back({Format("first %s PES time none", stream),
                        [at](TDiscFiles& files) { files.vob[at - 2] &= 0x3F; }, kVobRoads});
    }
    return rows;
}

// What the output's packets span, and how many of them each stream has.
struct TOutput {
    double seconds = 0;
    int video = 0, audio = 0;
};
TOutput ReadOutput(const fs::path& file) {
    const PeerPacketCounts packets = PeerPacketSummary(file);
    TOutput output{packets.span};
    for (const auto& [index, stream] : packets.streams) {
        if (stream.type == "video") output.video += stream.count;
        if (stream.type == "audio") output.audio += stream.count;
    }
    return output;
}

// What classify answers a disc whose titles play as libdvdnav plays them: 0 when one lasts 30 s
// or more (its cells and their stills), else 1.
int PeerClassifyStatus(const fs::path& disc) {
    const testing::DiscWalk walk = testing::WalkFromFirstPlay(disc, 100);
    EXPECT_TRUE(walk.error.empty()) << walk.error;
    std::map<int, double> titles;
    for (const testing::PlayedCell& cell : walk.cells)
        if (cell.title > 0) titles[cell.title] += cell.seconds + cell.held_seconds;
    EXPECT_FALSE(titles.empty()) << "libdvdnav plays no title";
    return std::ranges::any_of(titles, [](const auto& title) { return title.second >= 30; }) ? 0
                                                                                             : 1;
}

class TimeFieldDamageSweep : public ::testing::Test {
protected:
    // The peers' reading of the intact disc, asked once per test process: ffprobe's packets
    // of its VOB, and the classify status libdvdnav's titles call for.
    struct TPeerReading {
        TOutput packets;
        int classified = -1;
    };

    void SetUp() override {
        const fs::path intact = TwoCellDisc() / "disc";
        fs::copy(intact, Disc(), fs::copy_options::recursive);
        FIntact = {ReadFile(Vob()), ReadFile(Ifo()), ReadFile(Bup())};
        static const TPeerReading peer{ReadOutput(Vob()), PeerClassifyStatus(Disc())};
        FPeerPackets = peer.packets;
        FPeerClassified = peer.classified;
        ASSERT_GT(FPeerPackets.video, 0);
        ASSERT_GT(FPeerPackets.audio, 0);
    }

    fs::path Disc() const { return FScratch.path() / "disc"; }
    fs::path Vob() const { return Disc() / "VIDEO_TS" / "VTS_01_1.VOB"; }
    fs::path Ifo() const { return Disc() / "VIDEO_TS" / "VTS_01_0.IFO"; }
    fs::path Bup() const { return Disc() / "VIDEO_TS" / "VTS_01_0.BUP"; }

    static Bytes ReadFile(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    static void WriteFile(const fs::path& file, const Bytes& bytes) {
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    TOutput Run(const std::string& profile, const std::string& name) {
        const fs::path output = FScratch.path() / name;
        fs::remove(output);
        const Result run = RunPeer(std::string(PELVOR_MEDIATOOL) + " convert '" + profile + "' " +
                                   Quote(Ifo()) + " " + Quote(output));
        EXPECT_EQ(run.Status, 0) << name << ": " << run.Output;
        return ReadOutput(output);
    }
    TOutput Copy() { return Run("video:codec=raw;audio:codec=raw", "copy.mkv"); }
    Result Classify() const {
        return RunPeer(std::string(PELVOR_DVDTOOL) + " classify " + Quote(Disc()));
    }

    // Each row on a fresh copy of the disc, through classify, a conversion and a copy.
    void Sweep(const std::vector<TRow>& rows) {
        for (const TRow& row : rows) {
            SCOPED_TRACE(row.name);
            TDiscFiles files = FIntact;
            row.damage(files);
            WriteFile(Vob(), files.vob);
            WriteFile(Ifo(), files.ifo);
            WriteFile(Bup(), files.bup);
            // A 5 s disc has no main feature: classify says so whatever the damage.
            if (row.roads & kClassify) {
                const Result classified = Classify();
                EXPECT_EQ(classified.Status, FPeerClassified) << classified.Output;
            }
            if (row.roads & kConvert) {
                const TOutput converted = Run("video:codec=mpeg4;audio:codec=pcm_s16le", "out.mkv");
                EXPECT_LE(converted.seconds, kDataSeconds + 1);
                EXPECT_GE(converted.seconds, kDataSeconds - 0.5) << "the data lost time";
            }
            if (row.roads & kCopy) {
                const TOutput copied = Copy();
                EXPECT_LE(copied.seconds, kDataSeconds + 1);
                EXPECT_EQ(copied.video, FPeerPackets.video) << "pictures whose bytes are whole";
                EXPECT_EQ(copied.audio, FPeerPackets.audio) << "sound whose bytes are whole";
            }
        }
    }

    ScratchFolder FScratch;
    TDiscFiles FIntact;
    TOutput FPeerPackets;
    int FPeerClassified = -1;
};

TEST_F(TimeFieldDamageSweep, HealthyDiscConvertsAsLongAsItsData) {
    Sweep({{"healthy", [](TDiscFiles&) {}}});
}

TEST_F(TimeFieldDamageSweep, NavPackTimes) {
    Sweep(NavRows(FIntact.vob));
}

TEST_F(TimeFieldDamageSweep, IfoPlaybackTimes) {
    Sweep(IfoRows(FIntact.ifo));
}

TEST_F(TimeFieldDamageSweep, PesTimes) {
    Sweep(PesRows(FIntact.vob));
}

TEST_F(TimeFieldDamageSweep, StillTimes) {
    Sweep(StillRows(FIntact.ifo));
}

// A title whose IFO claims 3:00 while its data holds 5 s: classify measures it on its data,
// as the conversion does, and says each cell's claim once.
TEST_F(TimeFieldDamageSweep, ClassifySaysAClaimTheDataDoesNotBearOut) {
    const std::vector<TRow> rows = IfoRows(FIntact.ifo);
    const auto claim = std::ranges::find(rows, "every playback time 3:00", &TRow::name);
    ASSERT_NE(claim, rows.end());
    TDiscFiles files = FIntact;
    claim->damage(files);
    WriteFile(Ifo(), files.ifo);
    WriteFile(Bup(), files.bup);
    const Result classified = Classify();
    EXPECT_EQ(classified.Status, FPeerClassified) << classified.Output;
    for (const char* cell : {"cell 1 of title set 1, chain 1: the IFO gives it 90.000 s, its data",
                             "cell 2 of title set 1, chain 1: the IFO gives it 90.000 s, its data"})
        EXPECT_NE(classified.Output.find(cell), std::string::npos) << classified.Output;
}

#endif

} // namespace time_field_damage_sweep_test
} // namespace pelvor::test
