/*
 * Opens a Blu-ray or AVCHD source, or takes an open project, and sorts its playlists into main
 * features, bonuses, slide shows and trash. Both ways in lead to TakeProject, which creates the
 * lists and wraps the playlists; Distribute then moves the wrappers between lists, empties the
 * trash and updates the playlists and the disc name. Wrappers point into the project, so the lists
 * must be released before the controller. When opening fails there are no lists, and the methods
 * that need them return early.
 */
#include "bluray/analysis/hd_discriminator.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "bluray/analysis/hd_grouping_passes.h"
#include "bluray/database/kind_texts.h"
#include "bluray/project/hd_project_base.h"
#include "bluray/project/hd_project_exchange.h"
#include "foundation/unicode_text.h"

namespace pelvor {

namespace {

using K = EV2PlaylistKind;
using R = EV2DiscriminatorTypeResult;

constexpr std::int64_t kShortestTitle = 30'000'000; // microseconds

// Moves every entry the test picks, keeping the order of the rest.
template <typename Pick>
void MoveWhere(TDscrHdList& from, TDscrHdList& to, EV2PlaylistKindSet addKind, Pick pick) {
    for (std::size_t i = 0; i < from.Count();) {
        // A move takes the entry out of the source, so the next one slides into index i and the
        // index must not advance.
        if (pick(from.GetEntry(i)))
            from.MoveEntry(i, to, AllPlaylistKinds(), addKind, EMoveLevel::kSame);
        else
            ++i;
    }
}

void MoveAll(TDscrHdList& from, TDscrHdList& to, EV2PlaylistKindSet addKind) {
    MoveWhere(from, to, addKind, [](const TDscrHdPlaylistWrapper&) { return true; });
}

// Splits at both kinds of slash and keeps empty parts, so /a/BDMV gives an empty part, a and BDMV.
// The indexes tested in FolderNameAboveBdmv count that leading empty part.
std::vector<std::string> PathComponents(const std::string& path) {
    std::vector<std::string> parts(1);
    for (char c : path) {
        if (c == '/' || c == '\\')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// The folder holding BDMV (or the folder holding AVCHD/BDMV), scanned from the end.
std::string FolderNameAboveBdmv(const std::string& path) {
    const std::vector<std::string> parts = PathComponents(path);
    for (std::size_t i = parts.size(); i-- > 0;) {
        // For /discs/Film/BDMV the match is at index 3 and the answer is Film; for /cam/AVCHD/BDMV
        // it is cam. A BDMV at index 0 or 1, as in D:\BDMV, has no usable folder above it and is
        // passed over.
        if (Utf8UpperCase(parts[i]) != "BDMV" || i <= 1) continue;
        if (Utf8UpperCase(parts[i - 1]) != "AVCHD") return parts[i - 1];
        if (i > 2) return parts[i - 2];
    }
    return {};
}

} // namespace

TV2HdDiscriminator::TV2HdDiscriminator(const std::string& srcPath, IHdProgressSink* iHandle,
                                       bool iIsRipperMode, bool iIsCheckSubtitles) {
    FHandle = iHandle;
    FSrcModelPath = srcPath;
    FIsRipperMode = iIsRipperMode;
    FIsCheckSubttles = iIsCheckSubtitles;
    // A progress window shows every phase ended, whatever stops the opening.
    const auto endPhases = [this] {
        for (std::uint8_t kind : {kHdPhaseClipCheck, kHdPhaseClips})
            DoProgress(0, 100, 100, {}, {}, kind, false);
        DoProgress(0, 5, 5, {}, {}, kHdProgressDistribute, false);
    };
    std::unique_ptr<THdStructure> structure =
        THdStructure::CreateSpecializedStructureHD(srcPath, iHandle);
    if (!structure) {
        DoProgress(0, 100, 100, {}, {}, kHdPhasePlaylists, false);
        endPhases();
        FErrorCode = kHdNoSourceStructure;
        return;
    }
    FErrorCode = structure->Load(2, 1);
    FisProtected = structure->IsProtected;
    if (FisProtected) DoProgress(0, 100, 100, {}, {}, kHdPhasePlaylists, false);
    if (FErrorCode != 0) {
        endPhases();
        return;
    }
    auto project = std::make_unique<THdVsController>(FHandle);
    AssignStructureToProject(*structure, *project);
    FName = project->AVCHDName;
    // The raw pointer is taken first because the order in which arguments are evaluated is
    // unspecified; project.get() beside the move could yield null.
    THdVsController* opened = project.get();
    TakeProject(opened, std::move(project));
    if (FisProtected) DoProgress(0, 100, 100, {}, {}, kHdPhaseClipCheck, false);
}

// The project is borrowed and must outlive this analysis. FHandle stays null, so the analysis
// posts no progress, and FSrcModelPath stays empty.
TV2HdDiscriminator::TV2HdDiscriminator(THdVsController& iPrj, bool iIsRipperMode,
                                       bool iIsCheckSubtitles) {
    FIsRipperMode = iIsRipperMode;
    FIsCheckSubttles = iIsCheckSubtitles;
    TakeProject(&iPrj, nullptr);
}

TV2HdDiscriminator::~TV2HdDiscriminator() {
    // The lists go before the project their wrappers point into.
    FUnKnown.reset();
    FBonuses.reset();
    FSlideShows.reset();
    FMainFeatures.reset();
    FTrash.reset();
}

void TV2HdDiscriminator::TakeProject(THdVsController* project,
                                     std::unique_ptr<THdVsController> owned) {
    FOwnedController = std::move(owned);
    FController = project;
    FOwnsProject = FOwnedController != nullptr;
    CreateEmptyLists();
    FResultType = {R::v2dtrUK};
    FIsAvchd = FController->sourceMediaType != EVscSourceType::pstBDMV;
    if (FIsAvchd)
        WrapAvchdPlaylists();
    else
        WrapAllPlaylists();
}

void TV2HdDiscriminator::CreateEmptyLists() {
    // Must come first: the four lists after it receive its raw pointer. For the same reason the
    // destructor releases it last.
    FTrash = std::make_unique<TDscrHdList>(this);
    FUnKnown = std::make_unique<TDscrHdList>(this, FTrash.get());
    FBonuses = std::make_unique<TDscrHdList>(this, FTrash.get());
    FSlideShows = std::make_unique<TDscrHdList>(this, FTrash.get());
    FMainFeatures = std::make_unique<TDscrHdList>(this, FTrash.get());
}

void TV2HdDiscriminator::WrapAllPlaylists() {
    auto& playlists = FController->Playlists();
    for (std::size_t i = 0; i < playlists.Count(); ++i)
        FUnKnown->AddWrappedPlaylist(playlists.Items(i), {K::v2pkUK}, -1);
}

void TV2HdDiscriminator::WrapAvchdPlaylists() {
    auto& playlists = FController->Playlists();
    for (std::size_t i = 0; i < playlists.Count(); ++i) {
        TVscHdPlaylist& playlist = playlists.Items(i);
        auto wrapper = std::make_unique<TDscrHdPlaylistWrapper>(0);
        wrapper->FPlaylist = &playlist;
        wrapper->FDuration = playlist.StrippedDuration();
        // Only the first play item is examined, and Empty is tested before Items(0) is reached. A
        // playlist lacking audio, video or a positive duration starts in the trash, which
        // DistributeAvchd later empties.
        const bool usable = !playlist.PlayItems.Empty() &&
                            !playlist.PlayItems.Items(0).PrimaryAudioStreams.Empty() &&
                            !playlist.PlayItems.Items(0).PrimaryVideoStreams.Empty() &&
                            wrapper->FDuration > 0;
        (usable ? *FUnKnown : *FTrash).AddEntry(std::move(wrapper));
    }
}

// Titles in the unknown and trash lists have no say in the state; SetEnabled leaves them out
// likewise.
EHDCheckState TV2HdDiscriminator::Enabled() const {
    if (!HasLists()) return EHDCheckState::hdcsNo;
    return CombineListStates({FMainFeatures.get(), FBonuses.get(), FSlideShows.get()});
}

void TV2HdDiscriminator::SetEnabled(EHDCheckState value) {
    if (value == EHDCheckState::hdcsChilds || !HasLists()) return;
    for (TDscrHdList* list : {FMainFeatures.get(), FBonuses.get(), FSlideShows.get()})
        list->SetEnabled(value);
}

// Gives the structure path of the first clip file, not FSrcModelPath as the base does.
std::string TV2HdDiscriminator::SrcModelPath() const {
    if (!FController || FController->ClipFilesCollection.Empty()) return {};
    return FController->ClipFilesCollection.Items(0).OriginalStructurePath;
}

float TV2HdDiscriminator::GetEnabledDuration() const {
    if (!FController) return 0;
    double seconds = 0;
    const auto& playlists = FController->Playlists();
    // Walks the project's playlists rather than the lists. One in state hdcsChilds counts with its
    // full length: 5,400,000,000 microseconds adds 5400 seconds. The sum is kept in double and
    // narrowed once.
    for (std::size_t i = 0; i < playlists.Count(); ++i)
        if (playlists.Items(i).Enabled() != EHDCheckState::hdcsNo)
            seconds += static_cast<double>(playlists.Items(i).StrippedDuration()) / 1'000'000.0;
    return static_cast<float>(seconds);
}

void TV2HdDiscriminator::PostStep(std::int32_t step) {
    DoProgress(1, step, 5, {}, {}, kHdProgressDistribute, false);
}

// Returns false without lists or when classifying the main features yields no result; then FName
// is unchanged and step 5 is not posted. Stream removal comes before the split into parts, and the
// playlists' stream collections are updated after both.
bool TV2HdDiscriminator::Distribute(bool iRemoveExternalStreams, bool iRemoveBonusStreams,
                                    bool iDeactivatePartsHolderWrapper) {
    if (!HasLists()) return false;
    if (FIsAvchd)
        DistributeAvchd();
    else if (!DistributeBluRay())
        return false;
    const std::array<TDscrHdList*, 3> results = {FMainFeatures.get(), FBonuses.get(),
                                                 FSlideShows.get()};
    for (TDscrHdList* list : results)
        list->UpdateKindTexts();
    for (TDscrHdList* list : results) {
        if (iRemoveExternalStreams) RemoveExternalStreams(*list);
        if (iRemoveBonusStreams) RemoveBonusStreams(*list);
    }
    for (TDscrHdList* list : results)
        SplitIntoParts(*list, iDeactivatePartsHolderWrapper, FIsAvchd);
    auto& playlists = FController->Playlists();
    for (std::size_t i = 0; i < playlists.Count(); ++i) {
        TVscHdPlaylist& playlist = playlists.Items(i);
        playlist.UpdateChaptersOverview();
        playlist.UpDateVideoStreamsCollection(true);
        playlist.UpDateAudioStreamsCollection(true, false, false);
        playlist.UpDateSubtitleStreamCollection(true, false, false);
    }
    // DiscName may fall back on the text of FResultType, so it runs after classification.
    FName = DiscName();
    PostStep(5);
    return true;
}

bool TV2HdDiscriminator::DistributeBluRay() {
    PostStep(0);
    CheckContinuity(*FUnKnown);
    MoveWhere(*FUnKnown, *FSlideShows, {K::v2pkSlideShow},
              [](const TDscrHdPlaylistWrapper& w) { return w.FAudioChannels == 0; });
    FUnKnown->SortWith(CompareByDurationDesc);
    TrashCoveredTitles(*FUnKnown, *FTrash, {K::v2pkTrash});
    // The main-feature loop below looks only at entry 0, so this ratio order, highest first, must
    // hold until then.
    FUnKnown->SortWith(CompareBySdRatio);
    MoveRepeatingTitles(*FUnKnown, *FSlideShows, {K::v2pkSlideShow});
    MoveWhere(*FUnKnown, *FTrash, {K::v2pkTrash},
              [](const TDscrHdPlaylistWrapper& w) { return w.Duration() < kShortestTitle; });
    // DeleteEntry recomputes the maximum, so this is the longest title still here. With
    // 7,200,000,000 microseconds (two hours) the limit is 2,880,000,000, or 48 minutes.
    const std::int64_t bonusBelow = (FUnKnown->FMaxDuration / 100) * 40;
    MoveWhere(*FUnKnown, *FBonuses, {K::v2pkBonus},
              [&](const TDscrHdPlaylistWrapper& w) { return w.Duration() < bonusBelow; });
    // Fixed before the loop because each move can lower FMaxSdRatio. A highest ratio of 20 gives
    // 17, and titles from 17 up become main features.
    const double mainFrom = FUnKnown->FMaxSdRatio - FUnKnown->FMaxSdRatio / 100 * 15;
    while (!FUnKnown->Empty() && FUnKnown->GetEntry(0).FSdRatio >= mainFrom)
        FUnKnown->MoveEntry(0, *FMainFeatures, AllPlaylistKinds(), {K::v2pkMainFeature},
                            EMoveLevel::kSame);
    MoveAll(*FUnKnown, *FBonuses, {K::v2pkBonus});
    // The list is empty now; left unstable by the moves, it would keep the loop below running.
    FUnKnown->FStable = true;

    const std::array<TDscrHdList*, 5> all = {FUnKnown.get(), FBonuses.get(), FSlideShows.get(),
                                             FMainFeatures.get(), FTrash.get()};
    // Adding, deleting or replacing an entry clears FStable, so another round follows whenever a
    // list changes after it was marked. The body itself marks only the trash; the classifiers must
    // mark the other lists or the loop does not end.
    while (std::ranges::any_of(all, [](const TDscrHdList* l) { return !l->FStable; })) {
        // Results start afresh in each round, so those of an earlier grouping do not linger.
        for (TDscrHdList* list : {FMainFeatures.get(), FBonuses.get(), FSlideShows.get()})
            list->FResultType = {};
        FResultType = {};
        PostStep(1);
        ClassifyMainFeatures(*this);
        FMainFeatures->FKindSetToText = DiscriminatorResultToString(FMainFeatures->FResultType);
        if (FResultType.Empty()) {
            FResultType = {R::v2dtrError};
            return false;
        }
        PostStep(2);
        ClassifyBonuses(*this);
        FBonuses->FResultType.Include(R::v2dtrBonus);
        FBonuses->FKindSetToText = DiscriminatorResultToString(FBonuses->FResultType);
        PostStep(3);
        ClassifySlideShows(*this);
        FSlideShows->FResultType.Include(R::v2dtrBonus);
        FSlideShows->FKindSetToText = DiscriminatorResultToString(FSlideShows->FResultType);
        FTrash->FStable = true;
    }
    PostStep(4);
    // Remaining slide shows join the trash, so the loop below disposes of them as well.
    MoveAll(*FSlideShows, *FTrash, {K::v2pkBonus});
    while (!FTrash->Empty()) {
        TDscrHdPlaylistWrapper& entry = FTrash->GetEntry(0);
        TVscHdPlaylist* playlist = entry.Playlist();
        // The kind may sit on the wrapper or on its playlist, so both are asked. A part's playlist
        // stays in the project without the trash kind, and only its wrapper goes.
        if (entry.FKindSet.Contains(K::v2pkPart) ||
            (playlist && playlist->KindSet.Contains(K::v2pkPart))) {
            entry.FKindSet.Exclude(K::v2pkTrash);
            if (playlist) playlist->ExcludeSet({K::v2pkTrash});
        } else {
            entry.FreeAllPlaylists();
        }
        FTrash->DeleteEntry(0);
    }
    for (TDscrHdList* list : {FMainFeatures.get(), FSlideShows.get(), FBonuses.get()})
        GroupChildrenUnderDummies(*list);
    // The order number runs on across the lists, while category starts at 0 again for each.
    std::int32_t order = 0;
    for (TDscrHdList* list : {FMainFeatures.get(), FBonuses.get(), FSlideShows.get()}) {
        std::int32_t category = 0;
        list->NumberEntries(order, category);
    }
    return true;
}

void TV2HdDiscriminator::DistributeAvchd() {
    PostStep(1);
    // Set before the moves, since AddEntry sorts each arriving title by the stored comparison.
    FMainFeatures->SortWith(CompareByPlaylistName);
    MoveAll(*FUnKnown, *FMainFeatures, {K::v2pkAvchdClip});
    std::int32_t order = 0;
    std::int32_t category = 0;
    FMainFeatures->NumberEntries(order, category);
    FResultType = {R::v2dtrAvchd};
    FMainFeatures->FResultType = {R::v2dtrAvchd};
    FMainFeatures->SetContinuousPlay(false);
    FMainFeatures->FKindSetToText = DiscriminatorResultToString(FMainFeatures->FResultType);
    PostStep(2);
    MoveAll(*FBonuses, *FTrash, {K::v2pkBonus});
    MoveAll(*FSlideShows, *FTrash, {K::v2pkBonus});
    PostStep(3);
    while (!FTrash->Empty()) {
        FTrash->GetEntry(0).FreeAllPlaylists();
        FTrash->DeleteEntry(0);
    }
    PostStep(4);
    // The moves cleared these flags, and AVCHD has no classification rounds to set them again.
    for (TDscrHdList* list :
         {FUnKnown.get(), FBonuses.get(), FSlideShows.get(), FMainFeatures.get(), FTrash.get()})
        list->FStable = true;
}

// Takes the first source that gives a name: metadata title, ISO file name, folder above BDMV,
// volume label, then the result text. For /media/Film.iso without a metadata title the name is
// Film, and the extension matches in either case.
std::string TV2HdDiscriminator::DiscName() const {
    if (FController->IsMetaData() && FController->HdInfo().Count() > 0) {
        const std::string& title = FController->HdInfo().GetItem(0).Title;
        if (!title.empty()) return title;
    }
    const std::filesystem::path source(FSrcModelPath);
    if (Utf8UpperCase(source.extension().string()) == ".ISO") return source.stem().string();
    const std::string structure = SrcModelPath();
    std::string name = FolderNameAboveBdmv(structure);
    if (name.empty() && !structure.empty())
        name = platform::VolumeLabelOfPath(structure, LabelSources);
    return name.empty() ? DiscriminatorResultToString(FResultType) : name;
}

void TV2HdDiscriminator::RemoveExternalAndSecondaryStreams() {
    if (!HasLists()) return;
    for (TDscrHdList* list : {FMainFeatures.get(), FBonuses.get(), FSlideShows.get()})
        RemoveExternalStreams(*list);
}

void TV2HdDiscriminator::AssignTo(TV2BaseDiscriminator& destination) const {
    auto* target = dynamic_cast<TV2HdDiscriminator*>(&destination);
    if (target == nullptr) RaiseUnableToAssign(ClassName(), destination.ClassName());
    // Without this check the resets below would destroy the source's own lists and project.
    if (target == this) return;
    TV2BaseDiscriminator::AssignTo(*target);
    target->LabelSources = LabelSources;
    target->FIsAvchd = FIsAvchd;
    target->FUnKnown.reset();
    target->FBonuses.reset();
    target->FSlideShows.reset();
    target->FMainFeatures.reset();
    target->FTrash.reset();
    target->FController = nullptr;
    target->FOwnedController.reset();
    target->FOwnsProject = false;
    if (!FController) return;
    // The target gets a project of its own even when this one is borrowed, and CloneInto is given
    // that copy rather than the source's project.
    target->FOwnedController = std::make_unique<THdVsController>(nullptr);
    FController->AssignProjectTo(*target->FOwnedController);
    target->FOwnedController->FHandle = nullptr;
    target->FController = target->FOwnedController.get();
    target->FOwnsProject = true;
    if (!HasLists()) return;
    target->CreateEmptyLists();
    FBonuses->CloneInto(target->FBonuses.get(), *target->FController);
    FMainFeatures->CloneInto(target->FMainFeatures.get(), *target->FController);
    FSlideShows->CloneInto(target->FSlideShows.get(), *target->FController);
    FTrash->CloneInto(target->FTrash.get(), *target->FController);
    FUnKnown->CloneInto(target->FUnKnown.get(), *target->FController);
}

} // namespace pelvor
