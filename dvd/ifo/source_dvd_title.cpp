/*
 * Answers questions about one title in two situations: while its list belongs to a controller, and
 * as a detached copy. Whether the source is an image and which path it has are asked of the
 * controller reached through the collection owner; private fields answer when there is none.
 * CreateVtstForDemuxer fills those fields with the resolved answers, so the copy gives the same
 * ones on its own. Durations and size are summed from the cells on each call, so they follow a
 * change to Cells or Fps at once.
 */
#include "dvd/ifo/source_dvd_title.h"

#include "bluray/database/hd_errors.h"
#include "bluray/database/hd_texts.h"
#include "dvd/ifo/source_dvd_controller.h"
#include "foundation/debug_out.h"
#include "storage/image_tree.h"

namespace pelvor {
namespace {

const char* TrueFalse(bool value) {
    return value ? "True" : "False";
}

// The position's value is the index, so the texts must keep the order of the enum, and a new
// position needs its text here.
const char* AnglePositionText(EVscDvdAngleBlockPosition position) {
    static constexpr const char* texts[] = {"none", "first", "middle", "last"};
    return texts[static_cast<int>(position)];
}

// A rate of 0 gives 0 seconds instead of a division by zero; 1500 frames at 25 give 60.0.
float FramesToSeconds(std::int64_t frames, std::uint8_t fps) {
    return fps ? static_cast<float>(frames) / fps : 0.0f;
}

} // namespace

TVscDvdVtst::TVscDvdVtst(THDProjectOwnedCollection* collection)
    : THDProjectCollectionItem(collection) {}

// Defaulted here because the unique_ptr member needs the complete TImageTree to delete it, and the
// header only forward-declares that class.
TVscDvdVtst::~TVscDvdVtst() = default;

// Applies the same AddsToPlayedTime filter as PlayedDuration, so the two differ only in the time
// taken from a cell. Without cells the sum is 0.
std::int64_t TVscDvdVtst::Duration() const {
    std::int64_t frames = 0;
    for (std::size_t i = 0; i < Cells.Count(); ++i)
        if (Cells.Items(i).AddsToPlayedTime()) frames += Cells.Items(i).FullPlaybackTime();
    return frames;
}

float TVscDvdVtst::DurationInSeconds() const {
    return FramesToSeconds(Duration(), Fps);
}

std::string TVscDvdVtst::DurationInString() const {
    return HdDurationToString(DurationInSeconds());
}

std::string TVscDvdVtst::DurationInShortString() const {
    return HdDurationToClockString(DurationInSeconds());
}

std::int64_t TVscDvdVtst::PlayedDuration() const {
    std::int64_t frames = 0;
    for (std::size_t i = 0; i < Cells.Count(); ++i)
        if (Cells.Items(i).AddsToPlayedTime()) frames += Cells.Items(i).PlayBackTime;
    return frames;
}

float TVscDvdVtst::PlayedDurationInSeconds() const {
    return FramesToSeconds(PlayedDuration(), Fps);
}

float TVscDvdVtst::ExpectedDurationInSeconds() const {
    return FramesToSeconds(ExpectedDuration, Fps);
}

std::string TVscDvdVtst::ExpectedDurationInString() const {
    return HdDurationToString(ExpectedDurationInSeconds());
}

// Counts each cell, also those the durations skip, so size and duration can cover different sets
// of cells.
std::int64_t TVscDvdVtst::Size() const {
    std::int64_t sectors = 0;
    for (std::size_t i = 0; i < Cells.Count(); ++i)
        sectors += Cells.Items(i).Size();
    return sectors;
}

// The cast gives null when the list's owner is something other than a controller, so callers must
// test the result.
TDvdVsController* TVscDvdVtst::Project() const {
    return dynamic_cast<TDvdVsController*>(CollectionOwner());
}

bool TVscDvdVtst::IsIso() const {
    const TDvdVsController* project = Project();
    return project ? project->IsIso() : FIsIso;
}

std::string TVscDvdVtst::ProjectSourcePath() const {
    const TDvdVsController* project = Project();
    return project ? project->SourcePath() : FProjectSourcePath;
}

// The pointer stays owned by this title or by the controller, and is null when neither has a tree.
TImageTree* TVscDvdVtst::LocalImageTree() const {
    if (FLocalImageTree) return FLocalImageTree.get();
    const TDvdVsController* project = Project();
    return project ? project->ImageTree() : nullptr;
}

// The order of the tests matters: a folder title needs only its own path, and a copy with its own
// tree must not ask a controller. An image title in a controller's list takes the controller's
// path, since its own FDemuxerPath may never have been filled.
std::string TVscDvdVtst::DemuxerPath() const {
    if (!IsIso()) return PhysicalSourcePath;
    if (FLocalImageTree) return FDemuxerPath;
    const TDvdVsController* project = Project();
    return project ? project->SourcePath() : FDemuxerPath;
}

void TVscDvdVtst::IncludeSet(EV2PlaylistKindSet AddKind) {
    KindSet = EV2PlaylistKindSet::FromMask(KindSet.Mask() | AddKind.Mask());
}

void TVscDvdVtst::ExcludeSet(EV2PlaylistKindSet RemoveKind) {
    KindSet = EV2PlaylistKindSet::FromMask(KindSet.Mask() & ~RemoveKind.Mask());
}

// Each pass removes candidate 0, by deletion or by a move, so the loop ends and AudioStreams grows
// in candidate order. The first matching discarded stream wins and keeps its own attributes; the
// candidate supplies only the PID. Candidate 0x180 matches discarded 0x80, as 0x80 | 0x100 is
// 0x180, but candidate 0x80 does not match discarded 0x180.
void TVscDvdVtst::MergeAudioStreams() {
    while (!AudioStreamsCandidates.Empty()) {
        const std::uint16_t pid = AudioStreamsCandidates.Items(0).PID;
        bool merged = false;
        for (std::size_t d = 0; d < AudioStreamsDiscarded.Count(); ++d) {
            TVscDvdAudioStream& discarded = AudioStreamsDiscarded.Items(d);
            if (discarded.PID != pid && (discarded.PID | 0x100) != pid) continue;
            // Set before the move, while the item is still at index d. The move shortens the list
            // being walked, hence the break below.
            discarded.PID = pid;
            AudioStreamsDiscarded.MoveTo(d, AudioStreams);
            AudioStreamsCandidates.Delete(0);
            merged = true;
            break;
        }
        if (!merged) AudioStreamsCandidates.MoveTo(0, AudioStreams);
    }
}

void TVscDvdVtst::SetMuxMetaData(std::vector<std::string>& vMetaData) const {
    vMetaData.clear();
    for (std::size_t i = 0; i < Cells.Count(); ++i)
        vMetaData.push_back(Cells.Items(i).MuxMetaData());
}

void TVscDvdVtst::LogPlaylist(bool fullCells) const {
    DebugOut("Global data______");
    DebugOutFmt("Source: %s; Big index: %s; little index: %s", PhysicalSourcePath,
                std::to_string(BigIndex), std::to_string(LittleIndex));
    DebugOutFmt("Entry PGC? %s", TrueFalse(EntryPgc()));
    DebugOutFmt("Title number: %d", TitleNumber());
    DebugOutFmt("Size: %d", Size());
    DebugOutFmt("FPS: %d", Fps);
    DebugOutFmt("Read     playlist duration: %d(%f, %s)", Duration(), DurationInSeconds(),
                DurationInString());
    DebugOutFmt("Expected playlist duration: %d(%f, %s)", ExpectedDuration,
                ExpectedDurationInSeconds(), ExpectedDurationInString());
    DebugOut("Streams______");
    VideoStream.LogStream();
    AudioStreams.LogStreams();
    PGStreams.LogStreams();
    DebugOutFmt("Cells______: %d", Cells.Count());
    for (std::size_t i = 0; i < Cells.Count(); ++i) {
        const TVscDvdCell& cell = Cells.Items(i);
        DebugOutFmt("Cell %d: %s", i, cell.MuxMetaData());
        if (fullCells)
            DebugOutFmt("Flags - SeamlessAngleChange: %s; StcDiscontinuity: %s; "
                        "InterleavedAllocation: %s; SeamlessPlaybackJoint: %s; AngleBlock: %s; "
                        "AnglePosition: %s;",
                        TrueFalse(cell.SeamlessAngleChange()), TrueFalse(cell.StcDiscontinuity()),
                        TrueFalse(cell.InterleavedAllocation()),
                        TrueFalse(cell.SeamlessPlaybackJoint()), TrueFalse(cell.AngleBlock()),
                        AnglePositionText(cell.AnglePosition()));
    }
    DebugOut("___________________________________________________________");
    DebugOut("");
}

std::unique_ptr<TVscDvdVtst> TVscDvdVtst::CreateVtstForDemuxer(const TVscDvdVtst& Playlist,
                                                               bool isFreeStructureOnDMuxerClose,
                                                               EHDCheckState iOutputCheckState) {
    auto title = std::make_unique<TVscDvdVtst>(nullptr);
    title->Assign(Playlist);
    title->FIsIso = Playlist.IsIso();
    title->FProjectSourcePath = Playlist.ProjectSourcePath();
    // Needs the flag and path set just above. The image is read anew, so the copy does not depend
    // on the controller's tree staying alive.
    if (title->FIsIso) title->FLocalImageTree = ReadDvdImageTree(title->FProjectSourcePath);
    title->FreeOnDemuxerClose = isFreeStructureOnDMuxerClose;
    // Any other check state leaves the Enabled values as copied from Playlist, title and streams
    // each with their own.
    if (iOutputCheckState == EHDCheckState::hdcsYes || iOutputCheckState == EHDCheckState::hdcsNo) {
        title->Enabled = iOutputCheckState;
        title->VideoStream.Enabled = iOutputCheckState;
        for (std::size_t i = 0; i < title->AudioStreams.Count(); ++i)
            title->AudioStreams.Items(i).Enabled = iOutputCheckState;
        for (std::size_t i = 0; i < title->PGStreams.Count(); ++i)
            title->PGStreams.Items(i).Enabled = iOutputCheckState;
    }
    // Asks the method and not the field: for a title in a controller's list the path comes from
    // the controller, and the field copied by Assign may differ.
    title->FDemuxerPath = Playlist.DemuxerPath();
    return title;
}

// Copies state by hand, so a new member must be added here to reach copies.
// AudioStreamsCandidates, AudioStreamsDiscarded and the owned image tree are not carried over.
void TVscDvdVtst::AssignTo(THDProjectCollectionItem& destination) const {
    auto* same = ExactlyA<TVscDvdVtst>(destination);
    if (!same) RaiseCannotAssign(ClassName(), destination.ClassName());
    // Copying the lists onto themselves would clear them first.
    if (same == this) return;
    same->Angle = Angle;
    same->BigIndex = BigIndex;
    same->CategoryOrder = CategoryOrder;
    same->FDemuxerPath = FDemuxerPath;
    same->Enabled = Enabled;
    same->ExpectedDuration = ExpectedDuration;
    same->KindSet = KindSet;
    same->LittleIndex = LittleIndex;
    same->FLocalErrorStatus = FLocalErrorStatus;
    same->PgcCategory = PgcCategory;
    same->Fps = Fps;
    // Stores the resolved answer and not the raw field, so a destination without a controller
    // still knows its source; the project path below does likewise.
    same->FIsIso = IsIso();
    same->FreeOnDemuxerClose = FreeOnDemuxerClose;
    same->Order = Order;
    same->PhysicalSourcePath = PhysicalSourcePath;
    same->FProjectSourcePath = ProjectSourcePath();
    same->RootPath = RootPath;
    same->strDuration = strDuration;
    same->TimelineNotes = TimelineNotes;
    same->Selected = Selected;
    same->Expanded = Expanded;
    same->Focused = Focused;
    AudioStreams.AssignTo(same->AudioStreams);
    Cells.AssignTo(same->Cells);
    ChaptersOverview.AssignTo(same->ChaptersOverview);
    PGStreams.AssignTo(same->PGStreams);
    VideoStream.AssignTo(same->VideoStream);
}

// Built once, on the first call. Members absent here, such as ExpectedDuration and TimelineNotes,
// are copied by AssignTo but not published.
const PropertyTable& TVscDvdVtst::Table() {
    static const PropertyTable table(
        "TVscDvdVtst",
        {Prop("Angle", &TVscDvdVtst::Angle), Prop("AudioStreams", &TVscDvdVtst::AudioStreams),
         Prop("AudioStreamsCandidates", &TVscDvdVtst::AudioStreamsCandidates),
         Prop("AudioStreamsDiscarded", &TVscDvdVtst::AudioStreamsDiscarded),
         Prop("BigIndex", &TVscDvdVtst::BigIndex),
         Prop("CategoryOrder", &TVscDvdVtst::CategoryOrder), Prop("Cells", &TVscDvdVtst::Cells),
         Prop("ChaptersOverview", &TVscDvdVtst::ChaptersOverview),
         Prop("Enabled", &TVscDvdVtst::Enabled), Prop("Fps", &TVscDvdVtst::Fps),
         Prop("FreeOnDemuxerClose", &TVscDvdVtst::FreeOnDemuxerClose),
         Prop("KindSet", &TVscDvdVtst::KindSet), Prop("LittleIndex", &TVscDvdVtst::LittleIndex),
         Prop("Order", &TVscDvdVtst::Order), Prop("PgcCategory", &TVscDvdVtst::PgcCategory),
         Prop("PGStreams", &TVscDvdVtst::PGStreams),
         Prop("PhysicalSourcePath", &TVscDvdVtst::PhysicalSourcePath),
         Prop("RootPath", &TVscDvdVtst::RootPath), Prop("VideoStream", &TVscDvdVtst::VideoStream)});
    return table;
}

// Searches by the Order field, not by list position. Order starts at -1, so asking for -1 finds
// the first title not yet numbered.
TVscDvdVtst* TVscDvdVtstsCollection::GetItemByOrder(std::int32_t index) const {
    for (std::size_t i = 0; i < Count(); ++i)
        if (Items(i).Order == index) return &Items(i);
    return nullptr;
}

// Order is copied along with the rest: if value has Order 5, the title found under 2 answers to 5
// afterwards.
void TVscDvdVtstsCollection::SetItemByOrder(std::int32_t index, const TVscDvdVtst& value) {
    if (TVscDvdVtst* title = GetItemByOrder(index)) title->Assign(value);
}

const PropertyTable& TVscDvdVtstsCollection::Table() {
    static const PropertyTable table("TVscDvdVtstsCollection", {});
    return table;
}

} // namespace pelvor
