// The source-DVD model over title sets built in memory, over the authored fixture discs and
// their images, and against the peers (lsdvd, ffprobe).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "bluray/database/hd_errors.h"
#include "dvd/ifo/ifo.h"
#include "dvd/ifo/source_dvd_controller.h"
#include "dvd_fixtures.h"
#include "foundation/format.h"
#include "storage/image_tree.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace source_dvd_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A title set of PAL chains with the given cell counts (one program each), edited in place.
Bytes TitleSetIfo(std::vector<std::uint8_t> cells, const std::function<void(TIfo&)>& edit = {}) {
    // Each element of `cells` makes one chain, and the programs vector of the same length gives it
    // a single program. `TitleSetIfo({1, 2})` therefore yields two chains, the first with one cell
    // and the second with two.
    TTitle_Program_Chain_Table chains;
    const std::vector<std::uint8_t> programs(cells.size(), 1);
    chains.AllocFor(programs, cells, {});
    TIfo built;
    built.AllocVTSFromMultiTables(nullptr, &chains, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr);
    built.VTS_VOBS_Attributes().SetStandard(1);
    // The edits go to a second TIfo parsed back from the bytes of the first, so `edit` works on
    // tables found by loading, as the code under test finds them.
    TIfo ifo;
    ifo.LoadFromBuffer(std::span(built.TableBase(), static_cast<std::size_t>(built.TableSize())));
    TTitle_Program_Chain_Table& table = ifo.VTS_PGCI_Table();
    // A chain's rate is the flag of its playback time.
    for (int p = 0; p < table.PGC_Tables_Count(); ++p) {
        TPGC_Table& chain = *table.GetVTS_PGC(p);
        // The rate goes in before the time because times are given in frames. A chain that no test
        // edits ends up with zero frames at 25 per second, which is still enough for its title to
        // report an Fps of 25.
        chain.SetFps(25);
        chain.SetPlaybackTime(0);
    }
    // The edit runs after the defaults so that it can override them, for example with a playback
    // time of 300 frames. An empty std::function has to be skipped, since calling one throws
    // std::bad_function_call.
    if (edit) edit(ifo);
    // The bytes are copied out here because the table memory belongs to the local TIfo.
    return Bytes(ifo.TableBase(), ifo.TableBase() + ifo.TableSize());
}

// A manager whose title table names these title sets.
Bytes ManagerIfo(const std::vector<std::uint8_t>& titleSets) {
    // There is one title entry per element, in order, and repeats are kept: `{2, 2, 2}` makes
    // three titles that all name title set 2.
    TVMG_PTT_SRPT_Table titles;
    titles.Allocfor(static_cast<std::uint16_t>(titleSets.size()));
    for (std::size_t i = 0; i < titleSets.size(); ++i)
        titles.SetVideoTitleSetNumber(static_cast<int>(i), titleSets[i]);
    TIfo ifo;
    ifo.AllocVMGFromMultiTables(0, &titles, nullptr, nullptr, nullptr, nullptr);
    return Bytes(ifo.TableBase(), ifo.TableBase() + ifo.TableSize());
}

// The controller is held by pointer so that its address survives the return of this struct by
// value; titles refer back to their controller through `Project()`. `loaded` keeps what
// `LoadFromVideoTsFolder` returned. A title reference from `Title` is good for as long as the
// LoadedFolder lives, so tests keep that in a local variable.
struct LoadedFolder {
    std::unique_ptr<TDvdVsController> source = std::make_unique<TDvdVsController>();
    int loaded = 0;
    TVscDvdVtst& Title(std::size_t i) const { return source->Playlists.Items(i); }
};

// Serves the files from memory under the given names, so these tests touch no disk. Titles loaded
// this way carry a bare file name as their source path.
LoadedFolder Load(const std::vector<std::pair<std::string, Bytes>>& files) {
    auto folder = std::make_shared<TMemoryVideoTsFolder>();
    for (const auto& [name, bytes] : files)
        folder->AddFile(name, bytes);
    LoadedFolder result;
    result.loaded = result.source->LoadFromVideoTsFolder(folder);
    return result;
}

// A title set with one chain of one cell whose first attribute entries and controls are set.
LoadedFolder LoadOneChain(const std::function<void(TIfo&, TPGC_Table&)>& edit) {
    // The manager names title set 1 alone, and `edit` receives both the whole IFO and its single
    // chain, because stream attributes sit in the title set while stream controls sit in the
    // chain.
    return Load(
        {{"VIDEO_TS.IFO", ManagerIfo({1})}, {"VTS_01_0.IFO", TitleSetIfo({1}, [&](TIfo& ifo) {
                                                 edit(ifo, *ifo.VTS_PGCI_Table().GetVTS_PGC(0));
                                             })}});
}

// The manager lists title set 2 three times, but the set is read once, so `loaded` is 1. Its two
// chains then become two titles with the same BigIndex and with LittleIndex counting chains from
// 1.
TEST(SourceDvdTest, TitleSetsAreListedOnceAndEachChainIsATitle) {
    const LoadedFolder disc =
        Load({{"VIDEO_TS.IFO", ManagerIfo({2, 2, 2})}, {"VTS_02_0.IFO", TitleSetIfo({1, 2})}});
    EXPECT_EQ(disc.loaded, 1);
    ASSERT_EQ(disc.source->Playlists.Count(), 2u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(disc.Title(i).BigIndex, 2);
        EXPECT_EQ(disc.Title(i).LittleIndex, i + 1);
        EXPECT_EQ(disc.Title(i).Angle, 255);
        EXPECT_EQ(disc.Title(i).PhysicalSourcePath, "VTS_02_0.IFO");
        // Chain i was built with i + 1 cells, so the count shows that each title took its cells
        // from its own chain.
        EXPECT_EQ(disc.Title(i).Cells.Count(), static_cast<std::size_t>(i + 1));
        EXPECT_EQ(disc.Title(i).Fps, 25);
    }
    EXPECT_TRUE(disc.Title(0).EntryPgc());
    EXPECT_EQ(disc.Title(1).TitleNumber(), 2);
}

TEST(SourceDvdTest, AudioStreamIdsFollowTheCodingAndThePhysicalStream) {
    struct Case {
        unsigned coding;
        unsigned physical;
        std::uint16_t pid;
    };
    // The id is a base chosen by the coding mode plus the physical number: 0x80 for coding 0, 0xC0
    // for 2, 0x1C0 for 3, 0xA0 for 4 and 0x88 for 6. Coding 6 with physical 5 thus gives 0x8D. The
    // modes without a base here, 1, 5 and 7, give 0xFFFF, yet the stream stays in the list.
    const Case cases[] = {{0, 0, 0x80}, {0, 3, 0x83},   {2, 1, 0xC1},   {3, 2, 0x1C2}, {4, 0, 0xA0},
                          {6, 5, 0x8D}, {5, 0, 0xFFFF}, {7, 1, 0xFFFF}, {1, 0, 0xFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Format("coding %u physical %u", c.coding, c.physical));
        const LoadedFolder disc = LoadOneChain([&](TIfo& ifo, TPGC_Table& chain) {
            ifo.VTS_VOBS_Attributes().SetNumberOfAudioStreams(1);
            ifo.VTS_VOBS_Attributes().SetAudioCodingMode(0, c.coding);
            // The top bit marks the control entry as in use, and the physical stream number starts
            // at bit 8. Physical stream 3 is written as 0x8300.
            chain.SetAudioStreamControl(0, static_cast<std::uint16_t>(0x8000 | c.physical << 8));
        });
        ASSERT_EQ(disc.Title(0).AudioStreams.Count(), 1u);
        EXPECT_EQ(disc.Title(0).AudioStreams.Items(0).PID, c.pid);
        EXPECT_EQ(disc.Title(0).AudioStreams.Items(0).CodingMode, c.coding);
    }
}

// Control entry k is logical stream k: its attributes are entry k, its id on disc comes from
// the physical number the entry names. Entries beyond the attribute count are left out.
TEST(SourceDvdTest, AudioAttributesComeFromTheLogicalEntry) {
    // The two controls cross over on purpose: logical stream 0 names physical stream 1 and logical
    // stream 1 names physical stream 0. A loader that indexed attributes by physical number would
    // swap the languages, and one that built ids from the logical number would give 0x80 and 0xC1
    // instead of 0x81 and 0xC0.
    const LoadedFolder disc = LoadOneChain([](TIfo& ifo, TPGC_Table& chain) {
        TIFOVideoAttributes& attributes = ifo.VTS_VOBS_Attributes();
        attributes.SetNumberOfAudioStreams(2);
        attributes.SetAudioCodingMode(0, 0);
        attributes.SetAudioLangSpecified(0, true);
        attributes.SetAudioLanguage(0, "en");
        attributes.SetAudioCodingMode(1, 2);
        attributes.SetAudioLangSpecified(1, true);
        attributes.SetAudioLanguage(1, "de");
        // The channel field holds the count less one, so 1 here is read back as 2 channels below.
        attributes.SetAudioChannelcount(1, 1);
        chain.SetAudioStreamControl(0, 0x8100);
        chain.SetAudioStreamControl(1, 0x8000);
        chain.SetAudioStreamControl(2, 0x8200); // no attribute entry 2
    });
    const TVscDvdAudioStreamsCollection& audio = disc.Title(0).AudioStreams;
    ASSERT_EQ(audio.Count(), 2u);
    EXPECT_EQ(audio.Items(0).Language, "en");
    EXPECT_EQ(audio.Items(0).PID, 0x81);
    EXPECT_EQ(audio.Items(0).AudioStreamControl, 0x8100);
    EXPECT_EQ(audio.Items(1).Language, "de");
    EXPECT_EQ(audio.Items(1).CodingModeToString(), "MPEG-1");
    EXPECT_EQ(audio.Items(1).ChannelCount, 2);
    EXPECT_EQ(audio.Items(1).PID, 0xC0);
}

TEST(SourceDvdTest, SubPictureIdsFollowTheDisplayForm) {
    struct Case {
        unsigned aspect;
        int entry;
        std::uint16_t pid;
    };
    // The last entries of the 32 are read too.
    const Case cases[] = {{0, 0, 0x22}, {3, 0, 0x23}, {3, 31, 0x23}, {0, 20, 0x22}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Format("aspect %u entry %d", c.aspect, c.entry));
        const LoadedFolder disc = LoadOneChain([&](TIfo& ifo, TPGC_Table& chain) {
            ifo.VTS_VOBS_Attributes().SetAspectRatio(c.aspect);
            ifo.VTS_VOBS_Attributes().SetSubLangSpecified(c.entry, 1);
            ifo.VTS_VOBS_Attributes().SetSubLanguage(c.entry, "fr");
            // The control packs one physical number per display form into its four bytes, from the
            // top: 2 for 4:3 beside the in-use bit 0x80, 3 for wide, 4 for letterbox and 5 for pan
            // and scan. Four different numbers show which byte was read: aspect 0 gives 0x22 and
            // aspect 3 gives 0x23.
            chain.SetSubStreamControl(c.entry, 0x82030405);
        });
        const TVscDvdPgStreamsCollection& pictures = disc.Title(0).PGStreams;
        ASSERT_EQ(pictures.Count(), 1u);
        EXPECT_EQ(pictures.Items(0).PID, c.pid);
        EXPECT_EQ(pictures.Items(0).Language, "fr");
        EXPECT_EQ(pictures.Items(0).GetStreamUsed(EPgFor::pgfLetterBox), 4);
        EXPECT_EQ(pictures.Items(0).GetStreamUsed(EPgFor::pgfPanScan), 5);
    }
}

TEST(SourceDvdTest, CellsChaptersAndTimesComeFromTheChain) {
    const LoadedFolder disc =
        Load({{"VIDEO_TS.IFO", ManagerIfo({1})},
              {"VTS_01_0.IFO", TitleSetIfo({3}, [](TIfo& ifo) {
                   TPGC_Table& chain = *ifo.VTS_PGCI_Table().GetVTS_PGC(0);
                   // This equals the sum of the cell times, 100 + 150 + 50, without the still
                   // time, which is why ExpectedDuration and Duration differ below.
                   chain.SetPlaybackTime(300);
                   const std::uint32_t frames[] = {100, 150, 50};
                   for (int c = 0; c < 3; ++c) {
                       chain.SetCpiCellPlaybackTime(c, frames[c]);
                       // Cell c covers sectors 10c to 10c + 9, so the three cells lie end to end.
                       chain.SetCpiFirstVOBUStartSector(c, 10u * c);
                       chain.SetCpiLastVOBUEndSector(c, 10u * c + 9);
                       chain.SetCpoVobID(c, 1);
                       chain.SetCpoCellID(c, static_cast<std::uint8_t>(c + 1));
                   }
                   // Still time is in seconds: 2 on the last cell adds 50 frames at 25 per second.
                   chain.SetCpiCellStillTime(2, 2);
                   chain.SetCpiCellType(1, 0x50);
                   // The single program enters at cell 3, so the one chapter does not begin at the
                   // start of the title.
                   chain.SetPmEntryCellNumber(0, 3);
               })}});
    const TVscDvdVtst& title = disc.Title(0);
    ASSERT_EQ(title.Cells.Count(), 3u);
    EXPECT_EQ(title.ExpectedDuration, 300);
    // 300 frames of cells plus 50 frames of still time.
    EXPECT_EQ(title.Duration(), 350);
    // Size adds up last sector minus first sector for each cell, which is 9 three times over, and
    // not the 10 sectors that each cell spans.
    EXPECT_EQ(title.Size(), 27);
    EXPECT_EQ(title.Cells.Items(1).CellType, 0x50);
    // BlockType is bits 4 and 5 of CellType: 0x50 shifted right by 4 is 5, and its low two bits
    // are 1.
    EXPECT_EQ(title.Cells.Items(1).BlockType, 1);
    EXPECT_EQ(title.Cells.Items(2).CellNumber, 3);
    EXPECT_EQ(title.Cells.Items(2).CellId, 3);
    // 50 frames of playback and 50 frames of still time.
    EXPECT_EQ(title.Cells.Items(2).FullPlaybackTime(), 100);
    ASSERT_EQ(title.ChaptersOverview.Count(), 1u);
    EXPECT_EQ(title.ChaptersOverview.Items(0).CellNumber, 3);
    // A mark's time is the length of the cells before its own: 100 + 150 = 250 frames, or 10
    // seconds at 25 per second.
    EXPECT_EQ(title.ChaptersOverview.Items(0).MarkTime(), 250);
    EXPECT_FLOAT_EQ(title.ChaptersOverview.Items(0).MarkTimeAsSeconds(), 10.0f);
    // The text lists the fields in alphabetical order, and fields that the chain did not set
    // appear as 0 instead of being dropped.
    EXPECT_EQ(title.Cells.Items(0).MuxMetaData(),
              "BlockType=0, CellNumber=1, CellId=1, CellType=0, CommandNumber=0, EndTime=0, "
              "EntryVobuSector=0, FirstIlvuEnd=0, LastVobuEnd=9, LastVobuStart=0, "
              "PlayBackTime=100, Restricted=0, StillTime=0, VobId=1");
    // The stale line shows that the list is replaced, not appended to: three cells leave three
    // lines.
    std::vector<std::string> lines{"stale"};
    title.SetMuxMetaData(lines);
    EXPECT_EQ(lines.size(), 3u);
}

TEST(SourceDvdTest, CellFlagsReadAndWriteTheirBits) {
    struct Case {
        std::uint8_t type;
        bool block;
        EVscDvdAngleBlockPosition position;
    };
    // Bits 6 and 7 hold the position in the block, as 1 for first, 2 for middle and 3 for last,
    // and bits 4 and 5 hold the block type, where 1 means angles. 0x40 has a position but no block
    // type, so it reads as no angle block and no position. 0x10 is the reverse: an angle block
    // whose position is none.
    const Case cases[] = {{0x50, true, EVscDvdAngleBlockPosition::abpFirst},
                          {0x40, false, EVscDvdAngleBlockPosition::abpNone},
                          {0x90, true, EVscDvdAngleBlockPosition::abpMiddle},
                          {0xD0, true, EVscDvdAngleBlockPosition::abpLast},
                          {0x10, true, EVscDvdAngleBlockPosition::abpNone}};
    for (const Case& c : cases) {
        TVscDvdCell cell(nullptr);
        cell.CellType = c.type;
        EXPECT_EQ(cell.AngleBlock(), c.block) << int(c.type);
        EXPECT_EQ(cell.AnglePosition(), c.position) << int(c.type);
    }
    TVscDvdCell cell(nullptr);
    cell.CellType = 0xFF;
    // Starting from all ones shows which bits a setter touches. The middle position turns 0xFF
    // into 0xAF: bits 6 and 7 become binary 10, and bit 4 goes off too, while bit 5 and the low
    // four bits stay. Going on to no position then clears bit 7, which leaves 0x2F.
    cell.SetAnglePosition(EVscDvdAngleBlockPosition::abpMiddle);
    EXPECT_EQ(cell.CellType, 0xAF);
    cell.SetAnglePosition(EVscDvdAngleBlockPosition::abpNone);
    EXPECT_EQ(cell.CellType, 0x2F);
    // Seamless angle change is bit 0 and interleaved allocation is bit 2, so clearing them takes
    // 0x2F to 0x2A. Setting the angle block puts bit 4 back, giving 0x3A.
    cell.SetSeamlessAngleChange(false);
    cell.SetInterleavedAllocation(false);
    cell.SetAngleBlock(true);
    EXPECT_EQ(cell.CellType, 0x3A);
}

// The time is 1000 + 2 × 25 + 500 = 1550 frames. At 25 per second that is 62 seconds, shown as
// 0:01:02. The title's Fps has to be set for the still seconds to become frames.
TEST(SourceDvdTest, DurationCountsStillTimesAtTheTitleRate) {
    TDvdVsController source;
    TVscDvdVtst& title = source.Playlists.Add();
    title.Fps = 25;
    TVscDvdCell& first = title.Cells.Add();
    first.PlayBackTime = 1000;
    first.StillTime = 2;
    title.Cells.Add().PlayBackTime = 500;
    EXPECT_EQ(title.Duration(), 1550);
    EXPECT_FLOAT_EQ(title.DurationInSeconds(), 62.0f);
    EXPECT_EQ(title.DurationInShortString(), "0:01:02");
}

// Candidate 0x80 has no counterpart among the discarded streams and moves over as it is. Candidate
// 0x1C0 matches the discarded 0xC0: the result keeps the candidate's PID but takes the other data,
// here the language, from the discarded stream. Both source lists end up empty.
TEST(SourceDvdTest, MergeAudioStreamsTakesTheDiscardedStreamACandidateStandsFor) {
    TVscDvdVtst title(nullptr);
    title.AudioStreamsCandidates.Add().PID = 0x80;
    title.AudioStreamsCandidates.Add().PID = 0x1C0;
    TVscDvdAudioStream& discarded = title.AudioStreamsDiscarded.Add();
    discarded.PID = 0xC0;
    discarded.Language = "kept";
    title.MergeAudioStreams();
    ASSERT_EQ(title.AudioStreams.Count(), 2u);
    EXPECT_EQ(title.AudioStreams.Items(0).PID, 0x80);
    EXPECT_EQ(title.AudioStreams.Items(1).PID, 0x1C0);
    EXPECT_EQ(title.AudioStreams.Items(1).Language, "kept");
    EXPECT_TRUE(title.AudioStreamsCandidates.Empty());
    EXPECT_TRUE(title.AudioStreamsDiscarded.Empty());

    // The match works in one direction. A candidate 0xC0 does not claim a discarded 0x1C0, so the
    // candidate is moved unchanged and the discarded stream stays where it was.
    TVscDvdVtst other(nullptr);
    other.AudioStreamsCandidates.Add().PID = 0xC0;
    other.AudioStreamsDiscarded.Add().PID = 0x1C0;
    other.MergeAudioStreams();
    ASSERT_EQ(other.AudioStreams.Count(), 1u);
    EXPECT_EQ(other.AudioStreams.GetItemByPid(0xC0), &other.AudioStreams.Items(0));
    // Lookup by PID is exact, with no pairing of 0xC0 and 0x1C0 as in the merge; a PID that is not
    // there gives null.
    EXPECT_EQ(other.AudioStreams.GetItemByPid(0x1C0), nullptr);
    EXPECT_EQ(other.AudioStreamsDiscarded.Count(), 1u);
}

TEST(SourceDvdTest, SortKeepsEqualPidsInOrderAndMoveToKeepsToItsKind) {
    TVscDvdVtst title(nullptr);
    // The names record the insertion order. Sorted by PID with ties left in order, 0x80 gives b
    // and d, 0x81 gives a and c, and 0x1C0 gives e.
    const std::pair<std::uint16_t, const char*> streams[] = {
        {0x81, "a"}, {0x80, "b"}, {0x81, "c"}, {0x80, "d"}, {0x1C0, "e"}};
    for (const auto& [pid, name] : streams) {
        TVscDvdAudioStream& stream = title.AudioStreams.Add();
        stream.PID = pid;
        stream.Language = name;
    }
    title.AudioStreams.Sort();
    std::string order;
    for (std::size_t i = 0; i < title.AudioStreams.Count(); ++i)
        order += title.AudioStreams.Items(i).Language;
    EXPECT_EQ(order, "bdace");

    title.AudioStreams.MoveTo(0, title.AudioStreamsDiscarded);
    EXPECT_EQ(title.AudioStreams.Count(), 4u);
    EXPECT_EQ(title.AudioStreamsDiscarded.Items(0).Language, "b");
    // A refused move has to leave both lists as they were, or a stream would be lost or doubled.
    // The counts after each throw check this, for a target of another kind and for an index past
    // the four streams that remain.
    EXPECT_THROW(title.AudioStreams.MoveTo(0, title.PGStreams), EHdAssignError);
    EXPECT_EQ(title.AudioStreams.Count(), 4u);
    EXPECT_TRUE(title.PGStreams.Empty());
    EXPECT_THROW(title.AudioStreams.MoveTo(9, title.AudioStreamsDiscarded), std::out_of_range);
    EXPECT_EQ(title.AudioStreamsDiscarded.Count(), 1u);
}

TEST(SourceDvdTest, CopiesBetweenClassesAreRefused) {
    TVscDvdVtst title(nullptr);
    TVscDvdAudioStream& audio = title.AudioStreams.Add();
    TVscDvdPgStream& picture = title.PGStreams.Add();
    // The catch is written out because the message matters here: it names the class copied from
    // and then the class copied to. FAIL returns from the test instead of throwing, so the catch
    // cannot hide it.
    try {
        picture.Assign(audio);
        FAIL() << "copied";
    } catch (const EHdAssignError& error) {
        EXPECT_STREQ(error.what(), "Unable to assign TVscDvdAudioStream to TVscDvdPgStream !");
    }
    EXPECT_THROW(audio.Assign(picture), EHdAssignError);
    TVscDvdCell& cell = title.Cells.Add();
    EXPECT_THROW(cell.Assign(picture), EHdAssignError);
    TDvdVsController source;
    EXPECT_THROW(title.VideoStream.Assign(source), EHdAssignError);
}

TEST(SourceDvdTest, CopiesCarryTheModelAndGetItemByOrderFindsTitles) {
    TDvdVsController source;
    source.SetSourcePath("/discs/film/VIDEO_TS/VIDEO_TS.IFO");
    TVscDvdVtst& title = source.Playlists.Add();
    title.Order = 4;
    title.Fps = 30;
    title.PhysicalSourcePath = "/discs/film/VIDEO_TS/VTS_01_0.IFO";
    title.VideoStream.Width = 720;
    title.AudioStreams.Add().PID = 0x80;
    title.AudioStreamsCandidates.Add().PID = 0x81;
    title.PGStreams.Add().PID = 0x20;
    TVscDvdCell& cell = title.Cells.Add();
    cell.CellNumber = 1;
    cell.PlayBackTime = 90;
    // The second argument is the cell the mark points at. Cell 2 would start after the 90 frames
    // of cell 1, hence the mark time of 90 that is expected of the copy.
    title.ChaptersOverview.Add(1, 2);
    // Including two kinds and then excluding one leaves the main feature alone, the set that the
    // copy must carry.
    title.IncludeSet({EV2PlaylistKind::v2pkMainFeature, EV2PlaylistKind::v2pkBonus});
    title.ExcludeSet({EV2PlaylistKind::v2pkBonus});

    TDvdVsController copy;
    copy.Assign(source);
    EXPECT_EQ(copy.SourcePath(), source.SourcePath());
    ASSERT_EQ(copy.Playlists.Count(), 1u);
    const TVscDvdVtst& copied = copy.Playlists.Items(0);
    // A copied title belongs to the controller it was copied into, not to the one it came from.
    EXPECT_EQ(copied.Project(), &copy);
    EXPECT_EQ(copied.VideoStream.Width, 720);
    EXPECT_EQ(copied.AudioStreams.Count(), 1u);
    // Candidates are working data for the merge and are not copied, unlike the audio streams
    // proper.
    EXPECT_TRUE(copied.AudioStreamsCandidates.Empty());
    EXPECT_EQ(copied.PGStreams.Items(0).PID, 0x20);
    EXPECT_EQ(copied.Duration(), 90);
    EXPECT_EQ(copied.ChaptersOverview.Items(0).MarkTime(), 90);
    EXPECT_EQ(copied.KindSet, EV2PlaylistKindSet{EV2PlaylistKind::v2pkMainFeature});
    EXPECT_EQ(copied.DemuxerPath(), title.PhysicalSourcePath);

    // The lookup compares the Order field, not the position: the title with order 4 sits at index
    // 0. An order that no title has gives null.
    EXPECT_EQ(source.Playlists.GetItemByOrder(4), &title);
    EXPECT_EQ(source.Playlists.GetItemByOrder(5), nullptr);
    copy.Playlists.Items(0).Fps = 25;
    // Assigning by order writes into the existing title, so the `title` reference stays valid and
    // sees the new rate.
    source.Playlists.SetItemByOrder(4, copy.Playlists.Items(0));
    EXPECT_EQ(title.Fps, 25);
    source.Playlists.SetItemByOrder(4, title); // onto itself: nothing is lost
    EXPECT_EQ(title.Cells.Count(), 1u);
}

// Files on disk for the folder and image failures.
void WriteFile(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // when the function returns.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// An ISO 9660 and UDF image of any folder (genisoimage refuses a DVD-Video layout of these).
fs::path PackImage(const fs::path& disc, const fs::path& image) {
    const test::Result packed =
        test::RunPeer("genisoimage -quiet -udf -o " + test::Quote(image) + " " + test::Quote(disc));
    // This is an EXPECT because the ASSERT macros need a function that returns void. After a
    // failed pack the caller goes on, and its loads report errors as well.
    EXPECT_EQ(packed.Status, 0) << packed.Output;
    return image;
}

TEST(SourceDvdTest, DamagedManagersAreScannedAndBadTitleSetsSkipped) {
    test::ScratchFolder temp;
    const fs::path disc = temp.path() / "disc";
    // A manager of 2048 filler bytes names no title sets, so the loader has to find them by
    // looking for their files. Set 1 gives one title, set 3 gives two and the unreadable set 2
    // gives none: three titles, in order of set number, and no error status.
    WriteFile(disc / "VIDEO_TS" / "VIDEO_TS.IFO", Bytes(2048, 0x5A));
    WriteFile(disc / "VIDEO_TS" / "VTS_01_0.IFO", TitleSetIfo({1}));
    WriteFile(disc / "VIDEO_TS" / "VTS_03_0.IFO", TitleSetIfo({2, 1}));
    WriteFile(disc / "VIDEO_TS" / "VTS_02_0.IFO", Bytes(2048, 0xA5)); // skipped
    const fs::path image = PackImage(disc, temp.path() / "disc.iso");
    // The same tree is loaded as a folder and as an image, and both must give the same titles.
    for (const fs::path& path : {disc / "VIDEO_TS" / "VIDEO_TS.IFO", image}) {
        SCOPED_TRACE(path.string());
        TDvdVsController source(path.string(), nullptr);
        EXPECT_EQ(source.ErrorStatus(), 0);
        ASSERT_EQ(source.Playlists.Count(), 3u);
        EXPECT_EQ(source.Playlists.Items(0).BigIndex, 1);
        EXPECT_EQ(source.Playlists.Items(2).BigIndex, 3);
    }
    // The two sources differ in the path a title reports: the bare file name inside an image, the
    // full path on disk.
    EXPECT_EQ(TDvdVsController(image.string(), nullptr).Playlists.Items(0).PhysicalSourcePath,
              "VTS_01_0.IFO");
    EXPECT_EQ(TDvdVsController((disc / "VIDEO_TS" / "VIDEO_TS.IFO").string(), nullptr)
                  .Playlists.Items(0)
                  .PhysicalSourcePath,
              (disc / "VIDEO_TS" / "VTS_01_0.IFO").string());

    // Skipping a bad title set is fine while another one loads. Here the manager is good but its
    // one set is 100 bytes of filler, so no title remains and the status becomes kLoadFailed.
    const fs::path bad = temp.path() / "bad";
    WriteFile(bad / "VIDEO_TS" / "VIDEO_TS.IFO", ManagerIfo({1}));
    WriteFile(bad / "VIDEO_TS" / "VTS_01_0.IFO", Bytes(100, 1));
    TDvdVsController none((bad / "VIDEO_TS" / "VIDEO_TS.IFO").string(), nullptr);
    EXPECT_EQ(none.ErrorStatus(), TDvdVsController::kLoadFailed);
    EXPECT_TRUE(none.Playlists.Empty());
}

TEST(SourceDvdTest, AnImageWithoutAManagerFailsToLoad) {
    test::ScratchFolder temp;
    WriteFile(temp.path() / "data" / "README.TXT", Bytes(10, 'a'));
    const fs::path image = PackImage(temp.path() / "data", temp.path() / "data.iso");
    TDvdVsController source;
    // LoadFromFile reports failure as -1, while the constructor, which has no return value,
    // records kLoadFailed in ErrorStatus. The source already counts as an image at this point,
    // although nothing was loaded from it.
    EXPECT_EQ(source.LoadFromFile(image.string()), -1);
    EXPECT_TRUE(source.IsIso());
    EXPECT_EQ(TDvdVsController(image.string(), nullptr).ErrorStatus(),
              TDvdVsController::kLoadFailed);
    // A missing image, here with its extension in capitals, and a missing folder must both end in
    // the failure result, not in an exception.
    const fs::path missing = temp.path() / "missing.ISO";
    EXPECT_EQ(source.LoadFromFile(missing.string()), -1);
    EXPECT_EQ(TDvdVsController((temp.path() / "nothing" / "VIDEO_TS.IFO").string(), nullptr)
                  .ErrorStatus(),
              TDvdVsController::kLoadFailed);
}

TEST(SourceDvdTest, LowerCaseRipsLoad) {
    const testing::DvdFixture& dvd = testing::AuthoredDvd("pal_several");
    test::ScratchFolder temp;
    const fs::path folder = temp.path() / "video_ts";
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(dvd.folder)) {
        std::string name = entry.path().filename().string();
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values other than EOF, which a plain char can hold.
        for (char& ch : name)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        fs::copy_file(entry.path(), folder / name);
    }
    TDvdVsController source((folder / "video_ts.ifo").string(), nullptr);
    EXPECT_EQ(source.ErrorStatus(), 0);
    ASSERT_EQ(source.Playlists.Count(), 3u);
    // The path has to keep the lower-case name found in the folder; the standard upper-case name
    // would not open on a case-sensitive file system.
    EXPECT_EQ(source.Playlists.Items(2).PhysicalSourcePath, (folder / "vts_02_0.ifo").string());
}

TEST(SourceDvdTest, DetachedTitlesOutliveTheirSource) {
    const testing::DvdFixture& dvd = testing::AuthoredDvd("pal_wide_cells");
    struct Case {
        fs::path path;
        bool iso;
        EHDCheckState state;
    };
    // hdcsNo and hdcsYes are stamped on the detached title and its streams, whereas hdcsChilds
    // leaves the state of each stream as it was.
    const Case cases[] = {{dvd.folder / "VIDEO_TS.IFO", false, EHDCheckState::hdcsNo},
                          {dvd.image, true, EHDCheckState::hdcsYes},
                          {dvd.image, true, EHDCheckState::hdcsChilds}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        auto source = std::make_unique<TDvdVsController>(c.path.string(), nullptr);
        ASSERT_EQ(source->ErrorStatus(), 0);
        TVscDvdVtst& title = source->Playlists.Items(0);
        // The unknown state differs from both stamped states, so the check below can tell a kept
        // value from an overwritten one.
        title.PGStreams.Items(0).Enabled = EHDCheckState::hdcsUnknown;
        std::unique_ptr<TVscDvdVtst> detached =
            TVscDvdVtst::CreateVtstForDemuxer(title, true, c.state);
        const TImageTree* ownTree = detached->LocalImageTree();
        // Destroying the source also destroys `title`, so that reference must not be used from
        // here on. Everything checked below has to come from the detached copy itself.
        source.reset();

        EXPECT_EQ(detached->Project(), nullptr);
        EXPECT_EQ(detached->IsIso(), c.iso);
        EXPECT_TRUE(detached->FreeOnDemuxerClose);
        EXPECT_EQ(detached->ProjectSourcePath(), c.path.string());
        // For an image the demuxer opens the image file; for a folder it opens the title set's own
        // IFO.
        EXPECT_EQ(detached->DemuxerPath(),
                  c.iso ? c.path.string() : (dvd.folder / "VTS_01_0.IFO").string());
        EXPECT_EQ(detached->Cells.Count(), 3u);
        EXPECT_EQ(detached->AudioStreams.Count(), 2u);
        const EHDCheckState expected =
            c.state == EHDCheckState::hdcsChilds ? EHDCheckState::hdcsUnknown : c.state;
        EXPECT_EQ(detached->PGStreams.Items(0).Enabled, expected);
        if (c.state != EHDCheckState::hdcsChilds) {
            EXPECT_EQ(detached->Enabled, c.state);
            EXPECT_EQ(detached->VideoStream.Enabled, c.state);
            EXPECT_EQ(detached->AudioStreams.Items(1).Enabled, c.state);
        }
        // A title from an image needs a file tree of its own to find its files once the source is
        // gone, while a folder title has none. ASSERT stops the test before the pointer is used.
        ASSERT_EQ(ownTree != nullptr, c.iso);
        if (ownTree) {
            const TFileEntry* ifo = ownTree->FindAnyFileEntry(u"VTS_01_0.IFO");
            ASSERT_NE(ifo, nullptr);
            EXPECT_GT(ifo->Size(), 0);
        }
    }
}

// The first title's audio streams as lsdvd lists them: format and language code.
std::vector<std::pair<std::string, std::string>> LsdvdAudio(const fs::path& disc) {
    const test::Result listing = test::RunPeer("lsdvd -x -Ox " + test::Quote(disc));
    EXPECT_EQ(listing.Status, 0) << listing.Output;
    std::vector<std::pair<std::string, std::string>> streams;
    const std::string& text = listing.Output;
    // The listing is cut at the end of the first track. Without a closing tag, `find` gives npos,
    // and the std::min below turns that into the whole text.
    const std::size_t end = text.find("</track>");
    // `[^]` matches line breaks too, which a dot would not, and the lazy repeats keep a match from
    // running on into the next stream. The language code comes before the format in the listing,
    // so the captures are swapped when stored.
    const std::regex audio(
        "<audio>[^]*?<langcode>([^<]*)</langcode>[^]*?<format>([^<]*)</format>[^]*?</audio>");
    for (auto it = std::sregex_iterator(
             text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(end, text.size())),
             audio);
         it != std::sregex_iterator(); ++it)
        streams.emplace_back((*it)[2], (*it)[1]);
    return streams;
}

// The audio stream ids of a VOB, as MPEG ids (0xC0 for 0x1C0).
std::vector<std::uint16_t> FfprobeAudioIds(const fs::path& vob) {
    // ffprobe prints one hexadecimal id per line. Masking to the low byte turns 0x1c0 into 0xC0
    // and leaves 0x80 alone, and sorting removes any dependence on the order of the listing.
    const test::Result probe =
        test::RunPeer("ffprobe -v error -select_streams a -show_entries stream=id -of csv=p=0 " +
                      test::Quote(vob));
    EXPECT_EQ(probe.Status, 0) << probe.Output;
    std::vector<std::uint16_t> ids;
    std::istringstream lines(probe.Output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            ids.push_back(static_cast<std::uint16_t>(std::stoul(line, nullptr, 16) & 0xFF));
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Logical stream 0 becomes the MP2 stream and 1 the AC-3 stream: attributes and controls
// move together, so each logical stream still names the physical stream it describes.
TEST(SourceDvdTest, SwappedLogicalStreamsKeepTheirPhysicalIds) {
    const testing::DvdFixture& dvd = testing::AuthoredDvd("pal_wide_cells");
    test::ScratchFolder temp;
    const fs::path disc = temp.path() / "disc";
    fs::create_directories(disc);
    fs::copy(dvd.folder, disc / "VIDEO_TS");
    const fs::path vts = disc / "VIDEO_TS" / "VTS_01_0.IFO";
    TIfo ifo;
    ifo.LoadFromFile(vts);
    ASSERT_TRUE(ifo.GoodIFO());
    std::uint8_t* first = ifo.VTS_VOBS_Attributes().GetAudioAttributesPtr(0);
    std::uint8_t* second = ifo.VTS_VOBS_Attributes().GetAudioAttributesPtr(1);
    ASSERT_TRUE(first && second);
    // One audio attribute entry is 8 bytes, so this exchanges two whole entries, with coding,
    // language and channels together.
    std::swap_ranges(first, first + 8, second);
    // The attributes are shared by the whole title set, so the controls of every chain must be
    // swapped. A chain left out would pair the new attributes with the old physical numbers.
    for (int p = 0; p < ifo.VTS_PGCI_Table().PGC_Tables_Count(); ++p) {
        TPGC_Table& chain = *ifo.VTS_PGCI_Table().GetVTS_PGC(p);
        const std::uint16_t control = chain.GetAudioStreamControl(0);
        chain.SetAudioStreamControl(0, chain.GetAudioStreamControl(1));
        chain.SetAudioStreamControl(1, control);
    }
    ifo.SaveToFile(vts);

    TDvdVsController source((disc / "VIDEO_TS" / "VIDEO_TS.IFO").string(), nullptr);
    ASSERT_EQ(source.ErrorStatus(), 0);
    const TVscDvdAudioStreamsCollection& audio = source.Playlists.Items(0).AudioStreams;
    ASSERT_EQ(audio.Count(), 2u);
    EXPECT_EQ(audio.Items(0).CodingModeToString(), "MPEG-1");
    EXPECT_EQ(audio.Items(0).Language, "de");
    EXPECT_EQ(audio.Items(0).PID, 0xC0);
    EXPECT_EQ(audio.Items(1).CodingModeToString(), "Dolby AC3");
    EXPECT_EQ(audio.Items(1).Language, "en");
    EXPECT_EQ(audio.Items(1).PID, 0x80);

    const std::vector<std::pair<std::string, std::string>> expected{{"mpeg1", "de"}, {"ac3", "en"}};
    EXPECT_EQ(LsdvdAudio(disc), expected);
    // The ids are reduced to their low byte and sorted to match the form that FfprobeAudioIds
    // returns. The VOB itself was not edited, so ffprobe tells which streams are really there.
    std::vector<std::uint16_t> ours{static_cast<std::uint16_t>(audio.Items(0).PID & 0xFF),
                                    static_cast<std::uint16_t>(audio.Items(1).PID & 0xFF)};
    std::sort(ours.begin(), ours.end());
    EXPECT_EQ(FfprobeAudioIds(disc / "VIDEO_TS" / "VTS_01_1.VOB"), ours);
}

#ifdef PELVOR_DVDTOOL
// Each fixture disc and its image against lsdvd through the comparison script.
class SourceDvdAgainstLsdvd : public ::testing::TestWithParam<std::string> {};

TEST_P(SourceDvdAgainstLsdvd, TitlesAgree) {
    const testing::DvdFixture& dvd = testing::AuthoredDvd(GetParam());
    // The script gets the disc's root, the parent of its VIDEO_TS folder, and then the image. It
    // reports agreement through exit status 0, and its output is shown when the titles differ.
    const test::Result compared =
        test::RunPeer(std::string(PELVOR_COMPARE_TITLES) + " " + test::Quote(PELVOR_DVDTOOL) + " " +
                      test::Quote(dvd.folder.parent_path()) + " " + test::Quote(dvd.image));
    EXPECT_EQ(compared.Status, 0) << compared.Output;
}

// gtest asks for these names while it registers tests, before a test body runs, so the list cannot
// depend on discs that a test has made.
INSTANTIATE_TEST_SUITE_P(EveryFixtureDisc, SourceDvdAgainstLsdvd,
                         ::testing::ValuesIn(testing::AuthoredDvdNames()));
#endif

} // namespace source_dvd_test
} // namespace pelvor
