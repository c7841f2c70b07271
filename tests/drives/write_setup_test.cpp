// The write engine's set-up against the virtual drive: the write parameters page it leaves
// in the drive, the cue sheets the drive accepts, speeds, formatting and finalizing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "drives/writing/cue_sheet.h"
#include "drives/writing/write_engine.h"
#include "foundation/byte_order.h"
#include "loaded_drive.h"
#include "platform/mmc_opcodes.h"

namespace pelvor {
namespace write_setup_test {

using platform::MakeMedium;
using platform::MakeMultisessionMedium;
using platform::MediumProfile;
using platform::MediumState;
using platform::SenseCode;
using platform::VirtualMedium;

// Illegal request, invalid field in the command: the answer of a drive that does not support what
// it was asked.
constexpr SenseCode kRefused{5, 0x24, 0x00};

// Answers of one opcode with one byte replaced, after the drive gave them.
class PatchingTransport : public platform::IScsiTransport {
public:
    explicit PatchingTransport(std::shared_ptr<platform::IScsiTransport> next)
        : next_(std::move(next)) {}
    bool SendCommand(const platform::ScsiCommand& command) override {
        const bool ok = next_->SendCommand(command);
        // The answer is changed after the drive has filled it, and only if the command succeeded,
        // the opcode matches and the index lies inside the caller's buffer. Without the last check
        // the write could land past its end.
        if (ok && patch && !command.cdb.empty() && command.cdb[0] == patch->opcode &&
            patch->index < command.dataLength)
            command.data[patch->index] = patch->change(command.data[patch->index]);
        return ok;
    }
    struct Patch {
        std::uint8_t opcode;
        std::size_t index;
        std::function<std::uint8_t(std::uint8_t)> change;
    };
    // While this is empty, answers pass through unchanged. A test can set it after its
    // preparations, so that the earlier commands still see the real answer.
    std::optional<Patch> patch;

private:
    std::shared_ptr<platform::IScsiTransport> next_;
};

// An engine over a loaded virtual drive, with every command and log line kept.
struct EngineOnDrive {
    // Commands run from the engine through the device, the patching transport and the recording
    // transport to the drive. The record therefore shows what the engine sent, while the engine
    // sees patched answers.
    explicit EngineOnDrive(VirtualMedium medium)
        : loaded(std::move(medium)),
          recording(std::make_shared<testing::RecordingTransport>(loaded.drive)),
          patching(std::make_shared<PatchingTransport>(recording)), device(patching, &loaded.wait),
          engine(&device) {
        // The handler keeps `this`, so the object must stay where it was built; a moved copy would
        // log into the old one. The text is stored with its parameters filled in, which lets tests
        // compare whole messages.
        engine.OnLog = [this](TWriteEngine&, TLog_Kind, std::string_view text,
                              std::span<const FormatArg> params) {
            lines.push_back(SafeFormatArgs(text, params));
        };
    }

    // As a caller does: the medium's room first, which also reads its profile.
    bool InitDataWrite(std::int32_t blocks) {
        engine.RealFreeSpace();
        engine.SetBlockCount(blocks);
        return engine.InitDataWrite();
    }
    // This is the drive's current page 05h itself, not a copy, so it shows what the latest MODE
    // SELECT left there.
    const std::vector<std::uint8_t>& Page05() {
        return loaded.drive->ModePages().Find(0x05)->current;
    }
    // Collects the data sent with one opcode in sending order, refused attempts included. The last
    // element is therefore the final attempt.
    std::vector<std::vector<std::uint8_t>> SentData(std::uint8_t opcode) const {
        std::vector<std::vector<std::uint8_t>> data;
        for (const auto& sent : recording->sent)
            if (sent.cdb[0] == opcode) data.push_back(sent.data);
        return data;
    }
    std::vector<std::vector<std::uint8_t>> Cdbs(std::uint8_t opcode) const {
        std::vector<std::vector<std::uint8_t>> cdbs;
        for (const auto& cdb : recording->cdbs)
            if (!cdb.empty() && cdb[0] == opcode) cdbs.push_back(cdb);
        return cdbs;
    }
    bool Sent(std::uint8_t opcode) const {
        return std::count(recording->opcodes.begin(), recording->opcodes.end(), opcode) > 0;
    }
    // Compares just the start of a line, so tests can leave out endings such as sense codes.
    bool Logged(std::string_view start) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.rfind(start, 0) == 0; });
    }

    // The order of these members matters: they are constructed from top to bottom, and each later
    // one uses those above it. Destruction runs the other way, so the engine goes before its
    // device and the device before its transports.
    testing::LoadedDrive loaded;
    std::shared_ptr<testing::RecordingTransport> recording;
    std::shared_ptr<PatchingTransport> patching;
    TAbstractDevice device;
    TWriteEngine engine;
    std::vector<std::string> lines;
};

// The fields of page 05h the set-ups write.
struct PageFields {
    // In the page, write type 0 is packet, 1 track-at-once and 2 session-at-once. Data block 8
    // means 2048-byte mode 1 sectors and 0 raw sectors of 2352 bytes.
    std::uint8_t writeType, trackMode, dataBlock, multisession, sessionFormat;
    std::uint32_t packetSize;
    std::uint16_t pause;
    bool fixedPacket;

    bool operator==(const PageFields&) const = default;
};

// GoogleTest uses this operator to print a mismatch. The int{} conversions are needed because a
// std::uint8_t would be printed as a character.
std::ostream& operator<<(std::ostream& out, const PageFields& p) {
    return out << "write type " << int{p.writeType} << ", track mode " << int{p.trackMode}
               << ", data block " << int{p.dataBlock} << ", multisession " << int{p.multisession}
               << ", session format " << int{p.sessionFormat} << ", packet " << p.packetSize
               << ", pause " << p.pause << ", fixed packet " << p.fixedPacket;
}

// Unpacks the fields by their place in the page, which must have at least 16 bytes. Byte 3 holds
// three of them: 0xE5 gives multi-session 3 from the top two bits, fixed packet from 0x20 and
// track mode 5 from the low four.
PageFields FieldsOf(const std::vector<std::uint8_t>& page) {
    return {static_cast<std::uint8_t>(page[2] & 0x0F),
            static_cast<std::uint8_t>(page[3] & 0x0F),
            static_cast<std::uint8_t>(page[4] & 0x0F),
            static_cast<std::uint8_t>(page[3] >> 6),
            page[8],
            LoadBE32(&page[10]),
            LoadBE16(&page[14]),
            (page[3] & 0x20) != 0};
}

// The burn-proof bit shares byte 2 with the write type. It is kept out of PageFields because the
// tests that need it check it on its own.
bool BurnProof(const std::vector<std::uint8_t>& page) {
    return (page[2] & 0x40) != 0;
}

// Runs the data set-up once per kind of medium and compares the page left in the drive with the
// engine's own view of method, sector range and sector size.
TEST(WriteSetupTest, DataWritePerProfile) {
    struct Case {
        const char* name;
        VirtualMedium medium;
        std::function<void(TWriteEngine&)> arrange;
        // The expected page. The dual layer and BD rows show 1, 4, 8, the values the drive starts
        // with, since their set-up leaves these fields alone.
        PageFields page;
        TWriteMethod method;
        // `last` is `first` plus the block count, so it is one past the last sector written:
        // blocks 0 to 999 give 1000.
        std::int32_t first, last, sectorSize;
        const char* successText; // "" for none
    };
    const auto none = [](TWriteEngine&) {};
    const std::vector<Case> cases{
        {"CD-R track-at-once",
         MakeMedium(MediumProfile::CdR, MediumState::Blank),
         none,
         {1, 4, 8, 0, 0x00, 0, 150, false},
         WRM_TAO,
         0,
         1000,
         2048,
         ""},
        {"CD-RW track-at-once, multi-session",
         MakeMedium(MediumProfile::CdRw, MediumState::Blank),
         [](TWriteEngine& e) { e.SetMultisession(true); },
         {1, 4, 8, 3, 0x00, 0, 150, false},
         WRM_TAO,
         0,
         1000,
         2048,
         ""},
        {"CD-R with CD-ROM XA",
         MakeMedium(MediumProfile::CdR, MediumState::Blank),
         [](TWriteEngine& e) { e.SetCdXa(true); },
         {1, 4, 0, 0, 0x20, 0, 150, false},
         WRM_TAO,
         0,
         1000,
         2352,
         ""},
        {"DVD-R session-at-once",
         MakeMedium(MediumProfile::DvdMinusR, MediumState::Blank),
         [](TWriteEngine& e) { e.SetDVDRWriteAffinity(WRITE_AFFINITY_FORCE_DAO); },
         {2, 5, 8, 0, 0x00, 0, 150, false},
         WRM_DVDRDAO,
         0,
         1000,
         2048,
         "Init success: DVD-R SAO"},
        {"DVD-R packets",
         MakeMedium(MediumProfile::DvdMinusR, MediumState::Blank),
         [](TWriteEngine& e) { e.SetDVDRWriteAffinity(WRITE_AFFINITY_FORCE_PACKET); },
         {0, 5, 8, 0, 0x00, 0, 150, true},
         WRM_DVDRPACKET,
         0,
         1000,
         2048,
         "Init success: DVD-R packet writing"},
        {"DVD-R automatic with multi-session: packets",
         MakeMedium(MediumProfile::DvdMinusR, MediumState::Blank),
         [](TWriteEngine& e) { e.SetMultisession(true); },
         {0, 5, 8, 3, 0x00, 0, 150, true},
         WRM_DVDRPACKET,
         0,
         1000,
         2048,
         "Init success: DVD-R packet writing"},
        {"DVD-RW restricted overwrite",
         MakeMedium(MediumProfile::DvdMinusRwRestricted, MediumState::Closed),
         none,
         {0, 5, 8, 0, 0x00, 0, 150, false},
         WRM_DVDRW,
         0,
         1000,
         2048,
         "Init success: DVD-RW"},
        {"DVD-RW sequential",
         MakeMedium(MediumProfile::DvdMinusRwSequential, MediumState::Blank),
         none,
         {0, 5, 8, 0, 0x00, 16, 150, false},
         WRM_DVDRWSEQ,
         0,
         1000,
         2048,
         "Init success: DVD-RW Sequential"},
        {"DVD+RW",
         MakeMedium(MediumProfile::DvdPlusRw, MediumState::Blank),
         none,
         {2, 4, 8, 0, 0x00, 0, 150, false},
         WRM_DVDPLUSRW,
         0,
         1000,
         2048,
         "Init success: DVD+RW"},
        {"DVD+R",
         MakeMedium(MediumProfile::DvdPlusR, MediumState::Blank),
         none,
         {2, 4, 8, 0, 0x00, 0, 150, false},
         WRM_DVDPLUSR,
         0,
         1000,
         2048,
         "Init success: DVD+R"},
        {"DVD+R dual layer: the page stays as it was",
         MakeMedium(MediumProfile::DvdPlusRDualLayer, MediumState::Blank),
         none,
         {1, 4, 8, 0, 0x00, 0, 150, false},
         WRM_DLDVDPLUSR,
         0,
         1000,
         2048,
         "Init success: DVD+R Dual Layer"},
        {"BD-R: multi-session and burn-proof only",
         MakeMedium(MediumProfile::BdR, MediumState::Blank),
         [](TWriteEngine& e) { e.SetMultisession(true); },
         {1, 4, 8, 3, 0x00, 0, 150, false},
         WRM_BDR,
         0,
         1000,
         2048,
         ""},
        {"BD-RE",
         MakeMedium(MediumProfile::BdRe, MediumState::Closed),
         none,
         {1, 4, 8, 0, 0x00, 0, 150, false},
         WRM_BDRE,
         0,
         1000,
         2048,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new drive per row keeps the page written for one medium from leaking into the next
        // comparison.
        EngineOnDrive setup(c.medium);
        // The options have to be set before InitDataWrite(), which reads them while it builds the
        // page.
        c.arrange(setup.engine);
        ASSERT_TRUE(setup.InitDataWrite(1000));
        EXPECT_EQ(FieldsOf(setup.Page05()), c.page);
        EXPECT_TRUE(BurnProof(setup.Page05()));
        EXPECT_TRUE(setup.engine.BurnProofOk());
        EXPECT_EQ(setup.engine.WriteMethod(), c.method);
        EXPECT_EQ(setup.engine.FirstSectorIndex(), c.first);
        EXPECT_EQ(setup.engine.LastSectorIndex(), c.last);
        EXPECT_EQ(setup.engine.WriteSectorSize(), c.sectorSize);
        EXPECT_FALSE(setup.engine.RawData());
        if (*c.successText) {
            EXPECT_TRUE(setup.Logged(c.successText));
        }
    }
}

TEST(WriteSetupTest, AppendableDiscsStartAtTheirNextSession) {
    // The medium has one session of 3000 blocks and is left open, so there is room for another
    // session.
    EngineOnDrive setup(MakeMultisessionMedium(MediumProfile::DvdPlusR, {3000}, false));
    setup.engine.SetMultisession(true);
    ASSERT_TRUE(setup.InitDataWrite(500));
    EXPECT_EQ(setup.engine.FirstSectorIndex(), 3000); // DVD sessions follow without a gap
    // The last index counts from the start of the new session: 3000 + 500 = 3500.
    EXPECT_EQ(setup.engine.LastSectorIndex(), setup.engine.FirstSectorIndex() + 500);
    // Multi-session 3 in the page allows another session after this one.
    EXPECT_EQ(FieldsOf(setup.Page05()).multisession, 3);
}

TEST(WriteSetupTest, SessionAtOnceReservesTheTrackAndStampsTheDisc) {
    EngineOnDrive setup(MakeMedium(MediumProfile::DvdMinusR, MediumState::Blank));
    setup.engine.SetDVDRWriteAffinity(WRITE_AFFINITY_FORCE_DAO);
    // Asked for on purpose although session-at-once cannot honour it, so that the conflict message
    // and the reset of the option can be checked.
    setup.engine.SetMultisession(true);
    ASSERT_TRUE(setup.InitDataWrite(1000));
    EXPECT_FALSE(setup.engine.Multisession()); // session-at-once closes the disc
    EXPECT_TRUE(setup.Logged("Setting conflict: When DVD-R SAO is set"));
    const auto reserve = setup.Cdbs(mmc::kReserveTrack);
    ASSERT_EQ(reserve.size(), 1u);
    // Bytes 5 to 8 of RESERVE TRACK carry the size, which must equal the block count:
    // session-at-once needs it before the first write.
    EXPECT_EQ(LoadBE32(&reserve[0][5]), 1000u);
    const auto structures = setup.Cdbs(mmc::kSendDiscStructure);
    ASSERT_EQ(structures.size(), 1u);
    EXPECT_EQ(structures[0][7], 0x0F); // time stamp
    EXPECT_EQ(setup.engine.WritingModeName(), "DVD-R DAO");
}

TEST(WriteSetupTest, DvdMinusRFallsBackByItsAffinity) {
    // Session-at-once fails at its reserved track: packets are tried next, multi-session
    // again as asked.
    EngineOnDrive preferDao(MakeMedium(MediumProfile::DvdMinusR, MediumState::Blank));
    preferDao.engine.SetDVDRWriteAffinity(WRITE_AFFINITY_PREFER_DAO);
    preferDao.engine.SetMultisession(true);
    // The fault applies to one RESERVE TRACK. The first attempt uses it up, so the packet attempt
    // can make its own reservation.
    preferDao.loaded.drive->InjectFault(kRefused, 1, mmc::kReserveTrack);
    ASSERT_TRUE(preferDao.InitDataWrite(1000));
    EXPECT_EQ(preferDao.engine.WriteMethod(), WRM_DVDRPACKET);
    // The session-at-once attempt switches multi-session off. The fallback has to restore the
    // caller's choice, or the disc would be closed without being asked for.
    EXPECT_TRUE(preferDao.engine.Multisession());
    EXPECT_EQ(FieldsOf(preferDao.Page05()).multisession, 3);

    // Forced session-at-once has no fallback.
    EngineOnDrive forced(MakeMedium(MediumProfile::DvdMinusR, MediumState::Blank));
    forced.engine.SetDVDRWriteAffinity(WRITE_AFFINITY_FORCE_DAO);
    forced.loaded.drive->InjectFault(kRefused, 1, mmc::kReserveTrack);
    EXPECT_FALSE(forced.InitDataWrite(1000));
    // The code at the end is the injected sense, key 05, ASC 24 and ASCQ 00.
    EXPECT_TRUE(forced.Logged("Init DVD-R SAO Can't reserve track for writing. Code 05 24 00"));
    EXPECT_TRUE(forced.Logged("Attempt to start DVD-R SAO has failed."));
}

TEST(WriteSetupTest, PacketWritingGoesOnInATrackReservedBefore) {
    EngineOnDrive setup(MakeMedium(MediumProfile::DvdMinusR, MediumState::Blank));
    setup.engine.SetDVDRWriteAffinity(WRITE_AFFINITY_FORCE_PACKET);
    // In packet mode a refused reservation is not an error in itself. The engine takes it as a
    // sign that a track is already reserved and goes on if the blocks fit.
    setup.loaded.drive->InjectFault(kRefused, 1, mmc::kReserveTrack);
    ASSERT_TRUE(setup.InitDataWrite(1000));
    EXPECT_TRUE(setup.Logged("Init DVD-R Packet: Track reserved, "));

    // Not enough room in it.
    EngineOnDrive small(MakeMedium(MediumProfile::DvdMinusR, MediumState::Blank));
    small.engine.SetDVDRWriteAffinity(WRITE_AFFINITY_FORCE_PACKET);
    small.loaded.drive->InjectFault(kRefused, 1, mmc::kReserveTrack);
    // Five million blocks exceed the 2295104 of a single-layer DVD-R, so the existing track cannot
    // take them and the set-up must stop.
    EXPECT_FALSE(small.InitDataWrite(5'000'000));
    EXPECT_TRUE(small.Logged("Init DVD-R Packet: Can't reserve track for writing."));
}

TEST(WriteSetupTest, LastSessionStatesTheSetUpRefuses) {
    struct Case {
        std::uint8_t state;
        const char* refusal; // nullptr: accepted
    };
    const Case cases[] = {
        {0, nullptr},
        {1, "Can't write on that media - The last session is incomplete."},
        {2, "Can't write on that media - The last session is damaged."},
        {3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.state});
        EngineOnDrive setup(MakeMedium(MediumProfile::DvdPlusR, MediumState::Blank));
        // These two calls replace the InitDataWrite() helper, which would read the free space
        // itself. Here that is done before the patch is in place, so the changed state is first
        // seen by the set-up.
        setup.engine.RealFreeSpace();
        setup.engine.SetBlockCount(1000);
        setup.patching->patch = PatchingTransport::Patch{
            mmc::kReadDiscInformation, 2, [&](std::uint8_t status) {
                // Bits 2 and 3 of this byte hold the state of the last session. They are cleared
                // and replaced while the rest stays: state 2 sets them to 0x08.
                return static_cast<std::uint8_t>((status & ~0x0C) | c.state << 2);
            }};
        EXPECT_EQ(setup.engine.InitDataWrite(), c.refusal == nullptr);
        if (c.refusal) {
            EXPECT_TRUE(setup.Logged(c.refusal));
            // The refusal has to come before the write parameters are sent, so the drive is left
            // as it was.
            EXPECT_FALSE(setup.Sent(mmc::kModeSelect10));
        }
    }
}

TEST(WriteSetupTest, FailedStepsFailTheSetUp) {
    // A drive that refuses the write parameters, with and without burn-proof.
    EngineOnDrive refused(MakeMedium(MediumProfile::DvdPlusR, MediumState::Blank));
    // Two refusals are needed, since the engine repeats the page without burn-proof after the
    // first. With a single one the second attempt would succeed.
    refused.loaded.drive->InjectFault(kRefused, 2, mmc::kModeSelect10);
    EXPECT_FALSE(refused.InitDataWrite(1000));
    EXPECT_TRUE(refused.Logged("Can't set write parameters mode page. Code 05 24 00"));
    // A failed set-up must not leave a method behind that later calls could take for a valid one.
    EXPECT_EQ(refused.engine.WriteMethod(), WRM_UNKNOWN);

    // Every CD mode forbidden.
    EngineOnDrive excluded(MakeMedium(MediumProfile::CdR, MediumState::Blank));
    // Without track-at-once, session-at-once is left for the CD. It needs a cue sheet, which this
    // call does not have, so the set-up ends before any MODE SELECT.
    excluded.engine.SetExcludeTao(true);
    EXPECT_FALSE(excluded.InitDataWrite(1000));
    EXPECT_FALSE(excluded.Sent(mmc::kModeSelect10));
    EXPECT_TRUE(excluded.Logged("Init CD SAO COOKED: data is written in this mode only with a "
                                "cue sheet."));
    EXPECT_TRUE(excluded.Logged("Init failure: no CD write mode could be set up."));

    // Media the engine does not write.
    EngineOnDrive rom(MakeMedium(MediumProfile::DvdRom, MediumState::Closed));
    EXPECT_FALSE(rom.InitDataWrite(1000));
    EXPECT_TRUE(rom.Logged("Init failure: this media type can't be written."));
}

TEST(WriteSetupTest, DualLayerBreak) {
    struct Case {
        std::int32_t recommended, blocks;
        // The size of the first layer the engine has to send. The data is larger than either layer
        // may be filled unevenly, so the first must hold at least half.
        std::uint32_t layerZero;
    };
    // With no recommendation the break follows from the block count: half of 3000000 is 1500000,
    // and the expected value is one 16-sector ECC block above it. In the second row the
    // recommended 2000000 is used as given.
    const Case cases[] = {{0, 3'000'000, 1'500'016}, {2'000'000, 3'000'000, 2'000'000}};
    for (const Case& c : cases) {
        EngineOnDrive setup(MakeMedium(MediumProfile::DvdPlusRDualLayer, MediumState::Blank));
        setup.engine.SetRecommendedLayerBreak(c.recommended);
        ASSERT_TRUE(setup.InitDataWrite(c.blocks));
        const auto sent = setup.SentData(mmc::kSendDiscStructure);
        ASSERT_EQ(sent.size(), 1u);
        // The layer size is the big-endian number in bytes 8 to 11 of the structure data.
        EXPECT_EQ(LoadBE32(&sent[0][8]), c.layerZero);
        EXPECT_TRUE(setup.Logged("Init DVD+R Dual Layer: Layer change set to LBA " +
                                 std::to_string(c.layerZero)));
    }

    EngineOnDrive refused(MakeMedium(MediumProfile::DvdPlusRDualLayer, MediumState::Blank));
    // The set-up fails when the break cannot be set. It stops before any data is written, which is
    // why the log can say that the medium is still usable.
    refused.loaded.drive->InjectFault(kRefused, 1, mmc::kSendDiscStructure);
    EXPECT_FALSE(refused.InitDataWrite(3'000'000));
    EXPECT_TRUE(refused.Logged("Init DVD+R Dual Layer: Failed to set layer change to LBA 1500016"));
    EXPECT_TRUE(
        refused.Logged("Init DVD+R Dual Layer: Write cancelled, Your media is still usable."));
}

// Cue sheet entries as the drive receives them: control, track, index, form, 0, M, S, F.
using Entry = std::array<std::uint8_t, 8>;

// Cuts the sheet into its 8-byte entries. The division rounds down, so an incomplete entry at the
// end would be left out.
std::vector<Entry> EntriesOf(const std::vector<std::uint8_t>& sheet) {
    std::vector<Entry> entries(sheet.size() / 8);
    for (std::size_t i = 0; i < entries.size(); ++i)
        std::copy_n(sheet.begin() + 8 * static_cast<std::ptrdiff_t>(i), 8, entries[i].begin());
    return entries;
}

TEST(WriteSetupTest, AudioCueSheet) {
    // Start addresses of two tracks, followed by the end of the last one. Three numbers therefore
    // make two tracks, and the lead-out lies at 2500.
    const std::vector<std::int32_t> tracks{0, 1000, 2500};
    struct Case {
        const char* name;
        bool noGap;
        std::uint32_t refusedSheets;
        // The first sector the engine must supply: -150 if the sheet makes the pregap of track 1
        // part of the data, 0 if form 0x01 leaves the pregap to the drive, as in the second try.
        std::int32_t first;
        std::vector<Entry> sheet;
    };
    // Times are LBA + 150 frames in M:S:F: track 2 starts at 1000, which is 1150 frames or
    // 0:15:25, and the lead-out at 2500 becomes 0:35:25. The gap before track 2 begins 150 frames
    // earlier, at 0:13:25. Without gaps that entry is missing, but the one for track 1 stays.
    const std::vector<Case> cases{
        {"first try",
         false,
         0,
         -150,
         {{0x01, 0, 0, 0x01, 0, 0, 0, 0},
          {0x01, 1, 0, 0x00, 0, 0, 0, 0},
          {0x01, 1, 1, 0x00, 0, 0, 2, 0},
          {0x01, 2, 0, 0x00, 0, 0, 13, 25},
          {0x01, 2, 1, 0x00, 0, 0, 15, 25},
          {0x01, 0xAA, 1, 0x01, 0, 0, 35, 25}}},
        {"without gaps",
         true,
         0,
         -150,
         {{0x01, 0, 0, 0x01, 0, 0, 0, 0},
          {0x01, 1, 0, 0x00, 0, 0, 0, 0},
          {0x01, 1, 1, 0x00, 0, 0, 2, 0},
          {0x01, 2, 1, 0x00, 0, 0, 15, 25},
          {0x01, 0xAA, 1, 0x01, 0, 0, 35, 25}}},
        {"second try",
         false,
         1,
         0,
         {{0x01, 0, 0, 0x01, 0, 0, 0, 0},
          {0x01, 1, 0, 0x01, 0, 0, 0, 0},
          {0x01, 1, 1, 0x00, 0, 0, 2, 0},
          {0x01, 2, 0, 0x00, 0, 0, 13, 25},
          {0x01, 2, 1, 0x00, 0, 0, 15, 25},
          {0x01, 0xAA, 1, 0x01, 0, 0, 35, 25}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineOnDrive setup(MakeMedium(MediumProfile::CdR, MediumState::Blank));
        setup.engine.SetNo_Audio_Gap(c.noGap);
        setup.engine.SetBlockCount(2500);
        if (c.refusedSheets) setup.loaded.drive->InjectFault(kRefused, 1, mmc::kSendCueSheet);
        ASSERT_TRUE(setup.engine.InitAudioWrite(tracks));
        const auto sheets = setup.SentData(mmc::kSendCueSheet);
        ASSERT_FALSE(sheets.empty());
        // The last sheet sent is the accepted one; a refused first try is recorded before it.
        EXPECT_EQ(EntriesOf(sheets.back()), c.sheet);
        // Session-at-once with audio track mode 0, raw data blocks and a pause of 0, because the
        // gaps are spelled out in the sheet.
        EXPECT_EQ(FieldsOf(setup.Page05()), (PageFields{2, 0, 0, 0, 0x00, 0, 0, false}));
        EXPECT_EQ(setup.engine.FirstSectorIndex(), c.first);
        EXPECT_EQ(setup.engine.LastSectorIndex(), 2500);
        EXPECT_EQ(setup.engine.WriteSectorSize(), 2352);
        EXPECT_EQ(setup.engine.WriteMethod(), WRM_SAORAWAUDIO);
    }

    EngineOnDrive refused(MakeMedium(MediumProfile::CdR, MediumState::Blank));
    refused.engine.SetBlockCount(2500);
    // Two refusals use up both versions of the sheet, so the set-up fails and logs a line for
    // each.
    refused.loaded.drive->InjectFault(kRefused, 2, mmc::kSendCueSheet);
    EXPECT_FALSE(refused.engine.InitAudioWrite(tracks));
    EXPECT_TRUE(refused.Logged("Can't send audio CUE sheet. 1st try  Code 05 24 00"));
    EXPECT_TRUE(refused.Logged("Second attempt. Code 05 24 00"));
}

// Walks down the engine's list of data cue sheets by refusing the first ones. The order is raw,
// raw with a pregap made by the drive, cooked, and cooked with such a pregap.
TEST(WriteSetupTest, DataCueSheetTries) {
    const std::vector<std::int32_t> tracks{0, 3000};
    struct Case {
        const char* name;
        bool xa;
        // How many sheets the drive refuses, and so which try is accepted: 0 is the first, 3 the
        // last.
        std::uint32_t refusedSheets;
        std::vector<Entry> sheet;
        std::int32_t first;
        bool raw;
        TWriteMethod method;
    };
    // The lead-out at 3000 becomes 3150 frames, 0:42:00. Control 0x41 marks a data track, against
    // 0x01 for audio. On the second tries the pregap entry takes the lead-in's form and the first
    // sector moves from -150 to 0.
    const std::vector<Case> cases{
        {"raw",
         false,
         0,
         {{0x41, 0, 0, 0x01, 0, 0, 0, 0},
          {0x41, 1, 0, 0x00, 0, 0, 0, 0},
          {0x41, 1, 1, 0x00, 0, 0, 2, 0},
          {0x41, 0xAA, 1, 0x01, 0, 0, 42, 0}},
         -150,
         true,
         WRM_SAORAW},
        {"raw, second try",
         false,
         1,
         {{0x41, 0, 0, 0x01, 0, 0, 0, 0},
          {0x41, 1, 0, 0x01, 0, 0, 0, 0},
          {0x41, 1, 1, 0x00, 0, 0, 2, 0},
          {0x41, 0xAA, 1, 0x01, 0, 0, 42, 0}},
         0,
         true,
         WRM_SAORAW},
        {"cooked mode 1",
         false,
         2,
         {{0x41, 0, 0, 0x14, 0, 0, 0, 0},
          {0x41, 1, 0, 0x11, 0, 0, 0, 0},
          {0x41, 1, 1, 0x11, 0, 0, 2, 0},
          {0x41, 0xAA, 1, 0x14, 0, 0, 42, 0}},
         -150,
         false,
         WRM_SAOCOOKED},
        {"cooked XA, second try",
         true,
         3,
         {{0x41, 0, 0, 0x34, 0, 0, 0, 0},
          {0x41, 1, 0, 0x34, 0, 0, 0, 0},
          {0x41, 1, 1, 0x31, 0, 0, 2, 0},
          {0x41, 0xAA, 1, 0x34, 0, 0, 42, 0}},
         0,
         false,
         WRM_SAOCOOKED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineOnDrive setup(MakeMedium(MediumProfile::CdRw, MediumState::Blank));
        setup.engine.SetCdXa(c.xa);
        setup.engine.SetBlockCount(3000);
        if (c.refusedSheets)
            setup.loaded.drive->InjectFault(kRefused, c.refusedSheets, mmc::kSendCueSheet);
        ASSERT_TRUE(setup.engine.InitDataWriteWithCue(tracks));
        EXPECT_EQ(EntriesOf(setup.SentData(mmc::kSendCueSheet).back()), c.sheet);
        // The page is the same for raw and cooked sheets; the form bytes in the sheet tell them
        // apart. Session format 0x20 marks the XA disc.
        EXPECT_EQ(FieldsOf(setup.Page05()),
                  (PageFields{2, 4, 0, 0, std::uint8_t(c.xa ? 0x20 : 0), 0, 150, false}));
        EXPECT_EQ(setup.engine.FirstSectorIndex(), c.first);
        EXPECT_EQ(setup.engine.LastSectorIndex(), 3000);
        EXPECT_EQ(setup.engine.RawData(), c.raw);
        EXPECT_EQ(setup.engine.WriteMethod(), c.method);
        // Every form these sheets use carries whole 2352-byte sectors.
        EXPECT_EQ(setup.engine.WriteSectorSize(), 2352);
    }

    EngineOnDrive refused(MakeMedium(MediumProfile::CdR, MediumState::Blank));
    refused.engine.SetBlockCount(3000);
    // Four refusals cover the whole list of tries, so nothing is left to fall back to. The raw
    // flag set during the first tries must not survive the failure.
    refused.loaded.drive->InjectFault(kRefused, 4, mmc::kSendCueSheet);
    EXPECT_FALSE(refused.engine.InitDataWriteWithCue(tracks));
    EXPECT_TRUE(refused.Logged("Can't send data CUE. Last try: Code 05 24 00"));
    EXPECT_FALSE(refused.engine.RawData());
}

// Media other than recordable CDs are turned away before a sheet is sent. The data and audio calls
// have messages of their own, and both run on the same engine here.
TEST(WriteSetupTest, CueSheetsOnlyForCdRecordables) {
    struct Case {
        VirtualMedium medium;
        const char* dataText;
        const char* audioText;
    };
    const Case cases[] = {
        {MakeMedium(MediumProfile::DvdPlusR, MediumState::Blank),
         "This media is not CUE SHEET compatible", "This media is not CD-DA (Audio CD) compatible"},
        {MakeMedium(MediumProfile::DvdRom, MediumState::Closed), "This media is read-only",
         "This Media is read-only"},
        {MakeMedium(MediumProfile::BdRe, MediumState::Blank), "This media type is unknown",
         "This media type is unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataText);
        EngineOnDrive setup(c.medium);
        setup.engine.SetBlockCount(1000);
        EXPECT_FALSE(setup.engine.InitDataWriteWithCue({0, 1000}));
        EXPECT_FALSE(setup.engine.InitAudioWrite({0, 1000}));
        EXPECT_TRUE(setup.Logged(c.dataText));
        EXPECT_TRUE(setup.Logged(c.audioText));
        EXPECT_FALSE(setup.Sent(mmc::kSendCueSheet));
    }
}

TEST(WriteSetupTest, TrackListsThatDoNotFitACdSendNothing) {
    // Lists that make no sheet: no entries, a single one without an end, starts that go backwards,
    // and a negative start. The last list is well formed and fails through the block count set in
    // the loop.
    const std::vector<std::vector<std::int32_t>> lists{
        {}, {0}, {1000, 500, 3000}, {-5, 3000}, {0, 5000}};
    for (const auto& list : lists) {
        EngineOnDrive setup(MakeMedium(MediumProfile::CdR, MediumState::Blank));
        setup.engine.SetBlockCount(3000);
        // An end at 5000 would fit a CD, but 500000 blocks plus the 150 frames of pregap come to
        // 111:08:50, and the minutes of a CD address stop at 99.
        if (list.size() == 2 && list[1] == 5000)
            setup.engine.SetBlockCount(500'000); // past 99:59:74
        EXPECT_FALSE(setup.engine.InitDataWriteWithCue(list));
        EXPECT_FALSE(setup.engine.InitAudioWrite(list));
        EXPECT_FALSE(setup.Sent(mmc::kSendCueSheet));
        // The list is checked before the write parameters go out, so a bad one leaves the drive's
        // page untouched.
        EXPECT_FALSE(setup.Sent(mmc::kModeSelect10));
        EXPECT_TRUE(setup.Logged("Can't build the CUE sheet"));
    }
}

TEST(WriteSetupTest, CueDataFormSectorSizes) {
    // Bytes per sector that the host supplies for a data form. Forms such as 0x01, 0x14 and 0x34
    // leave the content to the drive and give 0, and so does 0x3F, which has no entry.
    const std::pair<std::uint8_t, std::uint32_t> forms[] = {{0x00, 2352}, {0x01, 0}, {0x10, 2048},
                                                            {0x11, 2352}, {0x14, 0}, {0x30, 2336},
                                                            {0x31, 2352}, {0x34, 0}, {0x3F, 0}};
    for (const auto& [form, size] : forms)
        EXPECT_EQ(CueDataFormSectorSize(form), size) << int{form};
}

TEST(WriteSetupTest, SpeedSettings) {
    // CD: the asked factor with a 5 % margin, in SET CD SPEED.
    EngineOnDrive cd(MakeMedium(MediumProfile::CdR, MediumState::Blank));
    // InitDataWrite() is not called here, so the profile is read by hand before the speed is
    // applied.
    cd.engine.GetProfile();
    cd.engine.SetUserFloatSpeed(16);
    ASSERT_TRUE(cd.engine.ApplyCdSpeedSetting());
    const auto cdSpeed = cd.Cdbs(mmc::kSetCdSpeed);
    ASSERT_FALSE(cdSpeed.empty());
    // Bytes 4 and 5 carry the write speed in kB/s. The product is 2963.52, so the value is rounded
    // up to 2964.
    EXPECT_EQ(LoadBE16(&cdSpeed.back()[4]), 2964); // 176.4 x 16 x 1.05
    EXPECT_GT(cd.engine.CurWs(), 0);

    // DVD: SET STREAMING over the written range.
    EngineOnDrive dvd(MakeMedium(MediumProfile::DvdPlusRw, MediumState::Blank));
    dvd.engine.GetProfile();
    dvd.engine.SetBlockCount(1000);
    dvd.engine.SetUserFloatSpeed(4);
    ASSERT_TRUE(dvd.engine.ApplyDVDSpeedSetting(-1));
    const auto streaming = dvd.SentData(mmc::kSetStreaming);
    ASSERT_EQ(streaming.size(), 1u);
    EXPECT_GE(LoadBE32(&streaming[0][8]), 1000u);  // end LBA
    // Bytes 20 to 23 of the descriptor hold the write size. 5680.668 is rounded to 5681.
    EXPECT_EQ(LoadBE32(&streaming[0][20]), 5681u); // 1352.54 x 4 x 1.05

    // SET CD SPEED falls back through rotation control and the read speed.
    EngineOnDrive fallback(MakeMedium(MediumProfile::CdR, MediumState::Blank));
    // Three refusals let the fourth command succeed, so the complete chain of fallbacks can be
    // seen in one run.
    fallback.loaded.drive->InjectFault(kRefused, 3, mmc::kSetCdSpeed);
    EXPECT_TRUE(fallback.engine.MMCSetWriteSpeed(1411, 7056));
    const auto tries = fallback.Cdbs(mmc::kSetCdSpeed);
    ASSERT_EQ(tries.size(), 4u);
    // The second try sets the rotation control in byte 1. The third asks for the highest read
    // speed, FFFF in bytes 2 and 3, and the fourth sets the rotation control again.
    EXPECT_EQ(tries[1][1], 1);
    EXPECT_EQ(LoadBE16(&tries[2][2]), 0xFFFF);
    EXPECT_EQ(tries[3][1], 1);

    EngineOnDrive unset(MakeMedium(MediumProfile::CdR, MediumState::Blank));
    unset.engine.GetProfile();
    // Far more refusals than the engine has fallbacks, so no try can get through and the call must
    // report failure.
    unset.loaded.drive->InjectFault(kRefused, 100, mmc::kSetCdSpeed);
    EXPECT_FALSE(unset.engine.ApplyCdSpeedSetting());
    EXPECT_TRUE(unset.Logged("Writing speed has not been set."));
}

TEST(WriteSetupTest, WritingModeNames) {
    // The last row passes a number for which there is no name and expects the same text as for
    // WRM_UNKNOWN.
    const std::pair<TWriteMethod, std::string_view> names[] = {
        {WRM_UNKNOWN, "UNKNOWN"},
        {WRM_DVDRDAO, "DVD-R DAO"},
        {WRM_TAO, "CD TAO"},
        {WRM_SAORAWAUDIO, "CD SAO AUDIO"},
        {WRM_DAOPW, "CDDAO PW"},
        {WRM_BDRE, "Blu-Ray RE TAO"},
        {WRM_DLHDDVD, "Dual Layer HD-DVD-R"},
        {static_cast<TWriteMethod>(23), "UNKNOWN"}};
    for (const auto& [method, name] : names)
        EXPECT_EQ(WriteMethodName(method), name);
}

TEST(WriteSetupTest, FormatByMedium) {
    struct Case {
        const char* name;
        VirtualMedium medium;
        std::function<bool(TWriteEngine&)> format;
        // The opcode that must show up among the commands. With 0 the loop checks instead that
        // formatting, blanking, writing, mode and speed commands are absent.
        std::uint8_t expectedCommand; // 0: nothing that changes the medium
        // Media that need or allow no formatting still report success, as the CD-R and DVD-ROM
        // rows show.
        bool success;
    };
    const auto quick = [](TWriteEngine& e) { return e.Format(true); };
    // Leaves the argument to its default, while the other function asks for a quick format.
    const auto plain = [](TWriteEngine& e) { return e.Format(); };
    const std::vector<Case> cases{
        {"CD-R without HD burn", MakeMedium(MediumProfile::CdR, MediumState::Blank), quick, 0,
         true},
        {"DVD-RW blanked", MakeMultisessionMedium(MediumProfile::DvdMinusRwSequential, {100}, true),
         quick, mmc::kBlank, true},
        {"BD-RE formatted", MakeMedium(MediumProfile::BdRe, MediumState::Blank), quick,
         mmc::kFormatUnit, true},
        {"DVD+RW formatted", MakeMedium(MediumProfile::DvdPlusRw, MediumState::Blank), plain,
         mmc::kFormatUnit, true},
        {"DVD-ROM", MakeMedium(MediumProfile::DvdRom, MediumState::Closed), plain, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineOnDrive setup(c.medium);
        setup.engine.RealFreeSpace();
        std::vector<bool> done;
        int started = 0;
        setup.engine.OnFormatStart = [&](TWriteEngine&) { ++started; };
        setup.engine.OnFormatDone = [&](TWriteEngine&, bool success) { done.push_back(success); };
        // Marks the end of the preparation, so commands sent by RealFreeSpace() are not taken for
        // part of the format.
        const std::size_t before = setup.recording->opcodes.size();
        EXPECT_EQ(c.format(setup.engine), c.success);
        // Comparing the whole vector proves that the event came exactly once and agreed with the
        // return value, also when there was nothing to format.
        EXPECT_EQ(done, std::vector<bool>{c.success});
        const std::vector<std::uint8_t> sent(setup.recording->opcodes.begin() +
                                                 static_cast<std::ptrdiff_t>(before),
                                             setup.recording->opcodes.end());
        if (c.expectedCommand) {
            EXPECT_NE(std::find(sent.begin(), sent.end(), c.expectedCommand), sent.end());
            EXPECT_EQ(started, 1);
        } else {
            for (const std::uint8_t opcode : {mmc::kFormatUnit, mmc::kBlank, mmc::kWrite10,
                                              mmc::kModeSelect10, mmc::kSetCdSpeed})
                EXPECT_EQ(std::find(sent.begin(), sent.end(), opcode), sent.end()) << int{opcode};
        }
    }

    // HD burn needs the drive's vendor performance page; without it nothing is formatted.
    EngineOnDrive hdBurn(MakeMedium(MediumProfile::CdR, MediumState::Blank));
    hdBurn.engine.RealFreeSpace();
    ASSERT_EQ(hdBurn.engine.SessionCount(), 1);
    // With this option a CD-R is no longer passed over, as it is in the first row of the table, so
    // the missing drive information becomes a failure.
    hdBurn.engine.SetHdBurn(true);
    EXPECT_FALSE(hdBurn.engine.Format(true));
    EXPECT_TRUE(hdBurn.Logged("Init CD HD-Burn: The drive gives no HD-burn information."));
    EXPECT_FALSE(hdBurn.Sent(mmc::kFormatUnit));

    // A refused format is no success.
    EngineOnDrive refused(MakeMedium(MediumProfile::BdRe, MediumState::Blank));
    refused.engine.RealFreeSpace();
    // Starts as true so that the final check passes only if the event came and reported a failure.
    bool reported = true;
    refused.engine.OnFormatDone = [&](TWriteEngine&, bool success) { reported = success; };
    refused.loaded.drive->InjectFault(kRefused, 1, mmc::kFormatUnit);
    EXPECT_FALSE(refused.engine.Format(true));
    EXPECT_FALSE(reported);
}

TEST(WriteSetupTest, FinalizeClosesWhatTheSetUpWrote) {
    EngineOnDrive setup(MakeMedium(MediumProfile::CdR, MediumState::Blank));
    // The set-up supplies the method that finalizing relies on: a blank CD-R with default options
    // gives track-at-once, which is checked below.
    ASSERT_TRUE(setup.InitDataWrite(32));
    std::vector<bool> done;
    setup.engine.OnFinalizeDone = [&](TWriteEngine&, bool success) { done.push_back(success); };
    ASSERT_TRUE(setup.engine.Finalize());
    EXPECT_TRUE(setup.engine.Finalise().TaoWritingMode());
    // The event count and the sent commands are looked at after this wait, so they show the
    // finished close and not one still under way.
    setup.engine.Finalise().WaitCompletion();
    EXPECT_EQ(done.size(), 1u);
    EXPECT_TRUE(setup.Sent(mmc::kCloseTrackSession));
}

} // namespace write_setup_test
} // namespace pelvor
