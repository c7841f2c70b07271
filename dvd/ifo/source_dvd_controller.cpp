/*
 * Loads a source DVD into titles, one for each non-empty program chain of the title sets that can
 * be read. LoadFromFile() picks a host folder or the folder inside an .iso image and hands it to
 * LoadFromVideoTsFolder(), which takes the set numbers from the manager or from a scan and reads
 * one set after another. AddTitlesOf() turns the chains into titles, with helpers filling in
 * streams, cells and chapters; its order matters, since later steps use values set earlier. A set
 * that cannot be read is recorded and the load goes on.
 */
#include "dvd/ifo/source_dvd_controller.h"

#include <algorithm>
#include <optional>

#include "bluray/database/hd_errors.h"
#include "dvd/ifo/ifo.h"
#include "dvd/ifo/image_video_ts_folder.h"
#include "dvd/ifo/information_file_reading.h"
#include "foundation/debug_out.h"
#include "foundation/path_names.h"
#include "foundation/unicode_text.h"
#include "storage/image_tree.h"

namespace pelvor {
namespace {

std::string TitleSetIfoName(int TitleSet) {
    // The precision pads the number to two digits, so set 3 gives VTS_03_0.IFO.
    return Format("VTS_%.2d_0.IFO", TitleSet);
}

bool IsTitleSetNumber(int n) {
    return n >= 1 && n <= kMaxDvdTitleSets;
}

// The title sets the manager's title table names, each once; without a good manager (nor
// backup), every title set whose IFO or backup the folder holds.
std::vector<int> TitleSetNumbers(const std::shared_ptr<const IVideoTsFolder>& Folder) {
    std::vector<int> numbers;
    TIfo manager;
    // The call returns the name of the file it read, empty when neither the file nor its backup is
    // good. A manager that was read is final: if it names no valid set, the list stays empty and
    // no scan follows.
    if (!ReadInformationFile(manager, Folder, "VIDEO_TS.IFO").empty()) {
        TVMG_PTT_SRPT_Table& titles = manager.VMG_PTT_SRPT();
        DebugOutFmt("NumberOfTitles: %d", titles.NumberOfTitles());
        for (int i = 0; i < titles.NumberOfTitles(); ++i) {
            const int n = titles.GetVideoTitleSetNumber(i);
            // Several titles can lie in one set, and a set listed twice would have its chains
            // added twice. Entries 2, 1, 2 give the list 2, 1; numbers out of range are dropped.
            if (IsTitleSetNumber(n) &&
                std::find(numbers.begin(), numbers.end(), n) == numbers.end())
                numbers.push_back(n);
        }
        return numbers;
    }
    for (int n = 1; n <= kMaxDvdTitleSets; ++n) {
        // The backup counts as well, so a set with only its backup left is still tried.
        const std::string name = TitleSetIfoName(n);
        if (Folder->FileExists(name) || Folder->FileExists(BackupFileName(name)))
            numbers.push_back(n);
    }
    DebugOutFmt("Failed to read ifo found %d titles manually", numbers.size());
    return numbers;
}

// The whole sectors of a title set's title VOBs, VTS_nn_1.VOB on while they follow.
std::int64_t TitleVobSectors(const IVideoTsFolder& Folder, int TitleSet) {
    std::int64_t sectors = 0;
    // Part 0 is the set's menu VOB, so the count starts at 1; the part is a single digit in the
    // file name, which ends it at 9.
    for (int part = 1; part < 10; ++part) {
        const std::optional<std::uint64_t> size = Folder.FileSize(TitleVobFileName(TitleSet, part));
        // A gap ends the sum: with parts 1, 2 and 4 present, part 4 is not counted.
        if (!size) break;
        sectors += static_cast<std::int64_t>(*size / DvdSectorSize);
    }
    return sectors;
}

// The stream id of an audio coding mode and physical stream number; 0xFFFF for a coding
// the demuxer does not take by id.
std::uint16_t AudioPid(unsigned CodingMode, unsigned PhysicalStream) {
    // A base of 0 marks a coding mode without an id, and a mode past the table is treated alike.
    // Mode 0 with stream 1 gives 0x81, mode 6 with stream 2 gives 0x8A, and mode 1 gives 0xFFFF
    // whatever the stream.
    static constexpr std::uint16_t bases[] = {0x80, 0, 0xC0, 0x1C0, 0xA0, 0, 0x88, 0};
    const std::uint16_t base = CodingMode < std::size(bases) ? bases[CodingMode] : 0;
    return base ? static_cast<std::uint16_t>(base + PhysicalStream) : 0xFFFF;
}

void ReadVideo(const TIFOVideoAttributes& Attributes, TVscDvdVideoStream& Video) {
    Video.AspectRatio = static_cast<std::uint8_t>(Attributes.AspectRatio());
    Video.CodingMode = static_cast<std::uint8_t>(Attributes.CodingMode());
    Video.Height = static_cast<std::int32_t>(Attributes.Height());
    Video.Width = static_cast<std::int32_t>(Attributes.Width());
    Video.Standard = static_cast<std::uint8_t>(Attributes.Standard());
}

void ReadAudioAttributes(const TIFOVideoAttributes& Attributes,
                         TVscDvdAudioStreamsCollection& Audio) {
    // Starting from an empty list keeps item j equal to attribute entry j, which
    // ReadAudioStreams() relies on when it looks up by stream number.
    Audio.Clear();
    // The count is read from the disc, so it is capped before it drives the loop.
    const int count =
        std::min<int>(Attributes.NumberOfAudioStreams(), TIFOVideoAttributes::MaxAudioStreams);
    for (int j = 0; j < count; ++j) {
        TVscDvdAudioStream& stream = Audio.Add();
        stream.ApplicationMode = static_cast<std::uint8_t>(Attributes.GetAudioApplicationMode(j));
        stream.CodingMode = static_cast<std::uint8_t>(Attributes.GetAudioCodingMode(j));
        stream.Language = Attributes.GetAudioLanguage(j);
        stream.Quantization = static_cast<std::uint8_t>(Attributes.GetAudioQuantization(j));
        stream.SampleRate = static_cast<std::uint8_t>(Attributes.GetAudioSampleRate(j));
        stream.ChannelCount = static_cast<std::uint8_t>(Attributes.GetAudioChannelcount(j));
    }
    Audio.LogStreams();
}

// Control entry k names logical stream k, described by attribute entry k; the stream's id
// on disc comes from the physical number the entry maps it to.
void ReadAudioStreams(const TPGC_Table& Chain, const TVscDvdAudioStreamsCollection& Attributes,
                      TVscDvdVtst& Title) {
    for (int k = 0; k < TIFOVideoAttributes::MaxAudioStreams; ++k) {
        const std::uint16_t control = Chain.GetAudioStreamControl(k);
        // Bit 15 marks the stream as present in this chain; an entry without attributes is skipped
        // too. An item's place in AudioStreams can therefore differ from k: with only entries 0
        // and 2 present, entry 2 becomes item 1.
        if (!(control & 0x8000) || static_cast<std::size_t>(k) >= Attributes.Count()) continue;
        TVscDvdAudioStream& stream = Title.AudioStreams.Add();
        // Copying a stream also copies its PID and AudioStreamControl, so both are set after this
        // line.
        stream.Assign(Attributes.Items(static_cast<std::size_t>(k)));
        stream.AudioStreamControl = control;
        stream.PID = AudioPid(stream.CodingMode, Chain.GetAscSubStreamNumber(k));
        stream.LogStream();
    }
}

void ReadSubPictureStreams(const TPGC_Table& Chain, const TIFOVideoAttributes& Attributes,
                           TVscDvdVtst& Title) {
    for (int k = 0; k < TIFOVideoAttributes::MaxSubStreams; ++k) {
        if (!Chain.GetSscStreamAvailable(k)) continue;
        TVscDvdPgStream& stream = Title.PGStreams.Add();
        stream.ForThirdsStream = static_cast<std::uint8_t>(Chain.GetSscStreamNumberFor43(k));
        stream.WideStream = static_cast<std::uint8_t>(Chain.GetSscStreamNumberForWide(k));
        stream.LetterBoxStream = static_cast<std::uint8_t>(Chain.GetSscStreamNumberForLetterbox(k));
        stream.PanScanStream = static_cast<std::uint8_t>(Chain.GetSscStreamNumberForPanScan(k));
        stream.Language = Attributes.GetSubLanguage(k);
        // The title's video stream must already be filled, as its aspect ratio decides which of
        // the four numbers makes the id. Ratio 0 with a ForThirdsStream of 3 gives 0x23; any other
        // ratio takes WideStream.
        const EPgFor form = Title.VideoStream.AspectRatio == 0 ? EPgFor::pgf43 : EPgFor::pgfWide;
        stream.PID = static_cast<std::uint16_t>(0x20 + stream.GetStreamUsed(form));
    }
}

void ReadCells(TPGC_Table& Chain, TVscDvdVtst& Title) {
    for (int c = 0; c < Chain.NumberOfCells(); ++c) {
        TVscDvdCell& cell = Title.Cells.Add();
        cell.BlockType = static_cast<std::uint8_t>(Chain.GetCpiBlockType(c));
        // The accessors count cells from 0 but the program map names them from 1. MarkTime()
        // compares the two numbers, so they must share a base.
        cell.CellNumber = c + 1;
        cell.CellId = Chain.GetCpoCellID(c);
        cell.CellType = Chain.GetCpiCellType(c);
        cell.CommandNumber = Chain.GetCpiCellCommandNumber(c);
        cell.EntryVobuSector = Chain.GetCpiFirstVOBUStartSector(c);
        cell.FirstIlvuEnd = Chain.GetCpiFirstILVUEndSector(c);
        cell.LastVobuEnd = Chain.GetCpiLastVOBUEndSector(c);
        cell.LastVobuStart = Chain.GetCpiLastVOBUStartSector(c);
        cell.PlayBackTime = Chain.GetCpiCellPlaybackTime(c);
        cell.Restricted = Chain.GetCpiRestricted(c);
        cell.StillTime = Chain.GetCpiCellStillTime(c);
        cell.VobId = Chain.GetCpoVobID(c);
    }
    // Each program becomes a chapter that stores just its entry cell; its time is worked out on
    // request from the cells added above.
    for (int g = 0; g < Chain.NumberOfPrograms(); ++g)
        Title.ChaptersOverview.Add(g + 1, Chain.GetPmEntryCellNumber(g));
}

} // namespace

std::unique_ptr<TImageTree> ReadDvdImageTree(const std::string& Path) {
    auto tree = std::make_unique<TImageTree>();
    if (!tree->ReadIso(Path)) return nullptr;
    return tree;
}

TDvdVsController::TDvdVsController() = default;

TDvdVsController::TDvdVsController(const std::string& iSourcePath, IHdProgressSink* iHandle)
    : FHandle(iHandle) {
    // Both -1, no usable image, and 0, no title set read, count as failure. One set read is enough
    // for status 0, even when others were lost.
    FErrorStatus = LoadFromFile(iSourcePath) < 1 ? kLoadFailed : 0;
}

// Members are destroyed in reverse order of declaration, so without the explicit clear FImageTree
// would go before Playlists.
TDvdVsController::~TDvdVsController() {
    // The titles go first: a title may still look at the image tree.
    Playlists.Clear();
}

int TDvdVsController::LoadFromFile(const std::string& iSourcePath) {
    // The old titles are dropped before the old tree is reset, the same order the destructor
    // keeps.
    Playlists.Clear();
    FLostTitleSets.clear();
    FImageTree.reset();
    FSourcePath = iSourcePath;
    FIsIso = Utf8UpperCase(FileExtPart(iSourcePath)) == ".ISO";
    if (!FIsIso) {
        // A bare file name has an empty folder part and is looked for in the current directory.
        const std::string folder = FilePathPart(iSourcePath, false);
        return LoadFromVideoTsFolder(
            std::make_shared<THostVideoTsFolder>(folder.empty() ? "." : folder));
    }
    // The tree is held by the controller because the folder is found in it through a plain
    // pointer, and titles may look at it after the load.
    FImageTree = ReadDvdImageTree(iSourcePath);
    const std::shared_ptr<const IVideoTsFolder> folder = FindImageVideoTsFolder(FImageTree.get());
    return folder ? LoadFromVideoTsFolder(folder) : -1;
}

// New titles join those already in Playlists; LoadFromFile() empties the list first, and a direct
// caller must do so to avoid mixing two discs. The result counts title sets, not titles: of three
// sets with one unreadable it returns 2 and records one lost set.
int TDvdVsController::LoadFromVideoTsFolder(const std::shared_ptr<const IVideoTsFolder>& Folder) {
    // Null for a folder inside an image, whose files have no host path.
    const auto* host = dynamic_cast<const THostVideoTsFolder*>(Folder.get());
    FLostTitleSets.clear();
    int loaded = 0;
    for (const int n : TitleSetNumbers(Folder)) {
        const std::string name = TitleSetIfoName(n);
        TIfo titleSet;
        const std::string read = ReadInformationFile(titleSet, Folder, name);
        if (read.empty()) {
            FLostTitleSets.push_back({n, TitleVobSectors(*Folder, n)});
            continue;
        }
        ++loaded;
        // The file read names the set to the demuxer and the read check: it exists.
        AddTitlesOf(titleSet, host ? host->PathOf(read).string() : read);
    }
    return loaded;
}

void TDvdVsController::AddTitlesOf(TIfo& TitleSet, const std::string& PhysicalPath) {
    // The attributes belong to the whole set, so they are read once and copied into each title
    // below.
    const TIFOVideoAttributes& attributes = TitleSet.VTS_VOBS_Attributes();
    TVscDvdVideoStream video;
    ReadVideo(attributes, video);
    TVscDvdAudioStreamsCollection audio(nullptr);
    ReadAudioAttributes(attributes, audio);
    const TTitle_Program_Chain_Table& chains = TitleSet.VTS_PGCI_Table();
    for (int p = 0; p < chains.PGC_Tables_Count(); ++p) {
        TPGC_Table* chain = chains.GetVTS_PGC(p);
        if (!chain || chain->Empty()) continue;
        TVscDvdVtst& title = Playlists.Add();
        title.RootPath = FSourcePath;
        title.BigIndex = TitleSet.TsIndex();
        // The number follows the chain's place in the table, so a skipped chain leaves a gap: with
        // the second of three empty, the titles get 1 and 3.
        title.LittleIndex = p + 1;
        title.Angle = 255;
        title.PhysicalSourcePath = PhysicalPath;
        // Reading a time takes the rate of its own flag: the chain's rate is read first.
        title.Fps = chain->Fps();
        title.ExpectedDuration = chain->PlaybackTime();
        title.PgcCategory = chains.GetPGCCategory(p);
        // This has to come before ReadSubPictureStreams(), which takes the aspect ratio from the
        // title.
        title.VideoStream.Assign(video);
        ReadAudioStreams(*chain, audio, title);
        ReadSubPictureStreams(*chain, attributes, title);
        ReadCells(*chain, title);
    }
}

void TDvdVsController::AssignTo(THDProjectPersistent& destination) const {
    auto* same = ExactlyA<TDvdVsController>(destination);
    if (!same) RaiseCannotAssign(ClassName(), destination.ClassName());
    // Returning here keeps the list from being copied onto itself. The image tree, which has a
    // single owner, and the progress sink are not copied, so the destination keeps its own.
    if (same == this) return;
    Playlists.AssignTo(same->Playlists);
    same->FSourcePath = FSourcePath;
    same->FIsIso = FIsIso;
    same->FErrorStatus = FErrorStatus;
    same->FLostTitleSets = FLostTitleSets;
}

const PropertyTable& TDvdVsController::Table() {
    // Setting IsIso or SourcePath changes the field alone and loads nothing. The error status and
    // the lost title sets are not published.
    static const PropertyTable table(
        "TDvdVsController",
        {Prop("IsIso", &TDvdVsController::IsIso, &TDvdVsController::SetIsIso),
         Prop("Playlists", &TDvdVsController::Playlists),
         Prop("SourcePath", &TDvdVsController::SourcePath, &TDvdVsController::SetSourcePath)});
    return table;
}

} // namespace pelvor
