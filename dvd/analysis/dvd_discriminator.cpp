#include "dvd/analysis/dvd_discriminator.h"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "bluray/database/kind_texts.h"
#include "dvd/analysis/dvd_grouping_passes.h"
#include "dvd/analysis/title_timeline.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/unicode_text.h"

namespace pelvor {

namespace {

using K = EV2PlaylistKind;
using R = EV2DiscriminatorTypeResult;

// A title playing this much longer than its chain declares chains cells of other titles.
constexpr float kDvdOversizedRatio = 1.5f;
// A main feature lasts at least this share of the longest title, percent.
constexpr float kDvdMainFeatureShare = 64.0f;

const std::string kDvdStepText = "DVD content analyser step ";

// Moves every entry the test picks, keeping the order of the rest.
template <typename Pick>
void MoveDvdEntriesWhere(TDscrDvdList& from, TDscrDvdList& to, EV2PlaylistKindSet addKind,
                         Pick pick) {
    for (std::size_t i = 0; i < from.Count();) {
        if (pick(from.GetEntry(i)))
            from.MoveEntry(i, to, AllPlaylistKinds(), addKind, EMoveLevel::kSame);
        else
            ++i;
    }
}

std::vector<std::string> FolderComponents(const std::string& folder) {
    std::vector<std::string> parts(1);
    for (char c : folder) {
        if (c == '/')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// The folder holding VIDEO_TS, or the one above it when that is a "DVD" folder; empty when
// no VIDEO_TS component lies below the first two. Without VIDEO_TS the last component.
std::string FolderNameOfVideoTs(const std::vector<std::string>& parts) {
    const bool hasVideoTs = std::ranges::any_of(
        parts, [](const std::string& part) { return Utf8UpperCase(part) == "VIDEO_TS"; });
    if (!hasVideoTs) return parts.back();
    for (std::size_t i = parts.size(); i-- > 0;) {
        if (Utf8UpperCase(parts[i]) != "VIDEO_TS" || i <= 1) continue;
        if (Utf8UpperCase(parts[i - 1]) == "DVD" && i >= 3) return parts[i - 2];
        return parts[i - 1];
    }
    return {};
}

} // namespace

TV2DvdDiscriminator::TV2DvdDiscriminator() {
    CreateEmptyLists();
}

TV2DvdDiscriminator::TV2DvdDiscriminator(const std::string& srcPath, IHdProgressSink* iHandle,
                                         bool iIsRipperMode, bool iIsCheckSubtitles)
    : TV2DvdDiscriminator(std::make_unique<TDvdVsController>(srcPath, nullptr), iHandle,
                          iIsRipperMode, iIsCheckSubtitles) {}

TV2DvdDiscriminator::TV2DvdDiscriminator(std::unique_ptr<TDvdVsController> iPrj,
                                         IHdProgressSink* iHandle, bool iIsRipperMode,
                                         bool iIsCheckSubtitles)
    : FController(std::move(iPrj)) {
    CreateEmptyLists();
    FOwnsProject = FController != nullptr;
    if (!FController || FController->ErrorStatus() != 0) {
        FErrorCode = TDvdVsController::kLoadFailed;
        return;
    }
    FHandle = iHandle;
    FIsRipperMode = iIsRipperMode;
    FIsCheckSubttles = iIsCheckSubtitles;
    FErrorCode = 0;
    FisProtected = false;
    FResultType = {R::v2dtrUK};
    // Before any rule judges a title (even whether it lasts at all), its timeline is built
    // from every witness.
    TimeTitlesOnTheirData(*FController);
    WrapAllTitles();
}

TV2DvdDiscriminator::~TV2DvdDiscriminator() {
    // The lists go before the model their wrappers point into.
    FUnKnown.reset();
    FBonuses.reset();
    FMainFeatures.reset();
    FSplittedFeatures.reset();
    FTrash.reset();
}

void TV2DvdDiscriminator::CreateEmptyLists() {
    FTrash = std::make_unique<TDscrDvdList>();
    FUnKnown = std::make_unique<TDscrDvdList>(FTrash.get());
    FBonuses = std::make_unique<TDscrDvdList>(FTrash.get());
    FMainFeatures = std::make_unique<TDscrDvdList>(FTrash.get());
    FSplittedFeatures = std::make_unique<TDscrDvdList>(FTrash.get());
}

void TV2DvdDiscriminator::WrapAllTitles() {
    for (std::size_t i = 0; i < FController->Playlists.Count(); ++i) {
        TVscDvdVtst& title = FController->Playlists.Items(i);
        auto wrapper = std::make_unique<TDscrDvdPlaylistWrapper>(0, FTrash.get());
        if (wrapper->FillFromTitle(title)) {
            title.KindSet = {K::v2pkUK};
            FUnKnown->AddEntry(std::move(wrapper));
        } else {
            FTrash->AddEntry(std::move(wrapper));
        }
    }
}

EHDCheckState TV2DvdDiscriminator::Enabled() const {
    return CombineListStates({FMainFeatures.get(), FBonuses.get(), FSplittedFeatures.get()});
}

void TV2DvdDiscriminator::SetEnabled(EHDCheckState value) {
    if (value == EHDCheckState::hdcsChilds) return;
    for (TDscrDvdList* list : {FMainFeatures.get(), FBonuses.get(), FSplittedFeatures.get()})
        list->SetEnabled(value);
}

std::string TV2DvdDiscriminator::SrcModelPath() const {
    return FController ? FController->SourcePath() : std::string();
}

float TV2DvdDiscriminator::GetEnabledDuration() const {
    if (!FController) return 0;
    double seconds = 0;
    for (std::size_t i = 0; i < FController->Playlists.Count(); ++i) {
        const TVscDvdVtst& title = FController->Playlists.Items(i);
        if (title.Enabled != EHDCheckState::hdcsNo) seconds += title.DurationInSeconds();
    }
    return static_cast<float>(seconds);
}

void TV2DvdDiscriminator::PostStep(std::int32_t step, const std::string& eventText) {
    DoProgress(1, step, kDvdDistributeSteps, {}, eventText, kDvdProgressDistribute, true);
}

void TV2DvdDiscriminator::FreeTitlesOf(TDscrDvdList& list) {
    while (!list.Empty()) {
        list.GetEntry(0).FreeAllPlaylists();
        list.DeleteEntry(0);
    }
}

bool TV2DvdDiscriminator::Distribute(bool, bool, bool) {
    if (!FController || FErrorCode != 0) return false;
    FUnreadableTitles.clear();
    FUnKnown->SortWith(CompareByTitleIndex);
    // A short title is no news, unless its chain says otherwise: then its data cut it short.
    MoveDvdEntriesWhere(*FUnKnown, *FTrash, {K::v2pkTrash}, [](const TDscrDvdPlaylistWrapper& w) {
        if (w.Duration() >= kDvdShortestTitle) return false;
        if (w.FExpectedDuration >= kDvdShortestTitle)
            SayTitleSetAside(*w.Playlist(), Format("its data plays under %d s, its chain says "
                                                   "%.3f s",
                                                   static_cast<int>(kDvdShortestTitle),
                                                   double(w.FExpectedDuration)));
        return true;
    });
    const bool noneLongEnough = FUnKnown->Empty();
    PostStep(10, kDvdStepText + "1");
    // A chain that declares no playing time says nothing about how long it should play. Its
    // time counts no still, so neither do its cells': a slideshow holds far longer than it plays.
    MoveDvdEntriesWhere(
        *FUnKnown, *FSplittedFeatures, {K::v2pkTrash}, [](const TDscrDvdPlaylistWrapper& w) {
            const float played = w.Playlist()->PlayedDurationInSeconds();
            if (w.FExpectedDuration <= 0 || played / w.FExpectedDuration <= kDvdOversizedRatio)
                return false;
            SayTitleSetAside(*w.Playlist(), Format("it plays %.3f s, its chain says %.3f s",
                                                   double(played), double(w.FExpectedDuration)));
            return true;
        });
    PostStep(20, kDvdStepText + "2");
    FUnKnown->ShareTrash();
    GroupParts(*FUnKnown, {K::v2pkTrash});
    PostStep(30, kDvdStepText + "3");
    ReadCheck(*FUnKnown);
    if (FResultType.Contains(R::v2dtrDiscError)) {
        for (TDscrDvdList* list : {FMainFeatures.get(), FBonuses.get(), FTrash.get(),
                                   FSplittedFeatures.get(), FUnKnown.get()})
            FreeTitlesOf(*list);
        DoProgress(0, 1, 1, {}, kDvdStepText + "4: Disc error", kDvdProgressDistribute, true);
        // Every reader of the disc (a conversion as much as classify) says why it gets none.
        AddLog(LK_ERROR, "DVD: disc error: the read check of its titles failed; no title of the "
                         "disc is listed");
        return false;
    }
    PostStep(40, kDvdStepText + "4");
    GroupAngles(*FUnKnown, *FController);
    GroupVersions(*FUnKnown);
    PostStep(50, kDvdStepText + "5");
    CheckParts(*FUnKnown, *FTrash);
    // A disc without a main feature is still the disc it is: whoever names it keeps its name.
    FName = DvdDiscName(*FController, LabelSources);
    if (!DistributeMainAndBonuses()) {
        // The result alone says only "Error": whoever is refused this disc hears why.
        AddLogFmt(LK_ERROR,
                  noneLongEnough ? "DVD: no title lasts %d s or more; the disc has no main feature"
                                 : "DVD: every title of %d s or more was set aside (said above); "
                                   "the disc has no main feature",
                  static_cast<int>(kDvdShortestTitle));
        FResultType = {R::v2dtrError};
        DoProgress(0, kDvdDistributeSteps, kDvdDistributeSteps, {}, kDvdStepText + "7",
                   kDvdProgressDistribute, true);
        return true;
    }
    FMainFeatures->UpdateKindTexts();
    FBonuses->UpdateKindTexts();
    for (TDscrDvdList* list : {FTrash.get(), FSplittedFeatures.get(), FUnKnown.get()})
        FreeTitlesOf(*list);
    PostStep(80, kDvdStepText + "7");
    return true;
}

// Main features against bonuses, then the result types and numbers; false without a main
// feature.
bool TV2DvdDiscriminator::DistributeMainAndBonuses() {
    const float mainFrom = FUnKnown->MaxDuration() / 100.0f * kDvdMainFeatureShare;
    while (!FUnKnown->Empty()) {
        TDscrDvdPlaylistWrapper& entry = FUnKnown->GetEntry(0);
        const bool main = entry.Duration() >= mainFrom;
        const EV2PlaylistKindSet kind = {main ? K::v2pkMainFeature : K::v2pkBonus};
        entry.ApplyKinds(kind, {K::v2pkUK});
        FUnKnown->MoveEntry(0, main ? *FMainFeatures : *FBonuses, {K::v2pkUK}, kind,
                            EMoveLevel::kSame);
    }
    PostStep(60, kDvdStepText + "6");
    if (FMainFeatures->Count() > 1) {
        const auto aspect = [](const TDscrDvdPlaylistWrapper& w) {
            return w.Playlist() ? w.Playlist()->VideoStream.AspectRatio : std::uint8_t{0};
        };
        std::uint8_t widest = 0;
        for (std::size_t i = 0; i < FMainFeatures->Count(); ++i)
            widest = std::max(widest, aspect(FMainFeatures->GetEntry(i)));
        MoveDvdEntriesWhere(*FMainFeatures, *FBonuses, {K::v2pkBonus},
                            [&](const TDscrDvdPlaylistWrapper& w) { return aspect(w) < widest; });
    }
    TrashBlankSubtitleTitles(*FBonuses);
    GroupChildrenUnderDummies(*FMainFeatures);
    GroupChildrenUnderDummies(*FBonuses);
    FResultType = {};
    if (!FBonuses->Empty()) {
        FResultType = {R::v2dtrBonus};
        FBonuses->FResultType = {R::v2dtrBonus};
        FBonuses->FKindSetToText = DiscriminatorResultToString(FBonuses->FResultType);
        FBonuses->SortWith(CompareByTitleIndex);
    }
    if (FMainFeatures->Empty()) return false;
    if (FMainFeatures->Count() == 1) {
        FMainFeatures->ApplyKinds({K::v2pkMainFeature}, {K::v2pkUK});
        FMainFeatures->FResultType.Include(R::v2dtrMainTitle);
        TDscrDvdPlaylistWrapper& main = FMainFeatures->GetEntry(0);
        if (!main.isDummy() && main.Playlist()) main.Playlist()->IncludeSet({K::v2pkDefault});
        if (main.hasAngles()) FMainFeatures->FResultType.Include(R::v2dtrMultiAngle);
    } else {
        FMainFeatures->ApplyKinds({K::v2pkEpisode}, {K::v2pkUK, K::v2pkMainFeature});
        FMainFeatures->FResultType.Include(R::v2dtrSeries);
        FMainFeatures->SortWith(CompareByTitleIndex);
    }
    FMainFeatures->FKindSetToText = DiscriminatorResultToString(FMainFeatures->FResultType);
    std::int32_t order = 0;
    std::int32_t category = 0;
    FMainFeatures->NumberEntries(order, category);
    category = 0;
    FBonuses->NumberEntries(order, category);
    KeepPlacesOfUnreadableTitles(*FMainFeatures, mainFrom, true);
    KeepPlacesOfUnreadableTitles(*FBonuses, mainFrom, false);
    for (R result : {R::v2dtrMainTitle, R::v2dtrSeries, R::v2dtrMultiAngle})
        if (FMainFeatures->FResultType.Contains(result)) FResultType.Include(result);
    PostStep(70, kDvdStepText + "7");
    return true;
}

// Each title counts the titles before it that the read check set aside whole and that would
// have stood in the same list: "Episode 3" stays Episode 3 when Episode 2 cannot be read.
void TV2DvdDiscriminator::KeepPlacesOfUnreadableTitles(TDscrDvdList& list, float mainFrom,
                                                       bool main) const {
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const TDscrDvdPlaylistWrapper& entry = list.GetEntry(i);
        TVscDvdVtst* title = entry.isDummy() ? nullptr : entry.Playlist();
        if (title == nullptr) continue;
        const auto before = std::ranges::count_if(FUnreadableTitles, [&](const auto& unreadable) {
            return (unreadable.Seconds >= mainFrom) == main &&
                   std::pair(unreadable.BigIndex, unreadable.LittleIndex) <
                       std::pair(entry.FBigIndex, entry.FLittleIndex);
        });
        title->CategoryOrder += static_cast<std::int32_t>(before);
    }
}

void TV2DvdDiscriminator::SayTitleSetAside(const TVscDvdVtst& title, const std::string& why) {
    AddLogFmt(LK_WARNING, "DVD: title set %d, chain %d (%.3f s) is set aside: %s", title.BigIndex,
              title.LittleIndex, double(title.DurationInSeconds()), why);
}

std::string DvdDiscName(const TDvdVsController& project,
                        const platform::TVolumeLabelSources& labels) {
    std::filesystem::path source(project.SourcePath());
    // A relative path names its folders from the working folder on.
    std::error_code ignored;
    if (source.is_relative() && !source.empty())
        source = std::filesystem::absolute(source, ignored);
    std::string name;
    if (project.IsIso()) {
        name = source.stem().string();
    } else {
        const std::string folder = source.parent_path().string();
        name = FolderNameOfVideoTs(FolderComponents(folder));
        // The root stands for the drive: the label of the file system holding the disc.
        if (name.empty() && !folder.empty()) name = platform::VolumeLabelOfPath(folder, labels);
    }
    return name.empty() ? "DVD" : name;
}

void TV2DvdDiscriminator::AssignTo(TV2BaseDiscriminator& destination) const {
    auto* target = dynamic_cast<TV2DvdDiscriminator*>(&destination);
    if (target == nullptr) RaiseUnableToAssign(ClassName(), destination.ClassName());
    if (target == this) return;
    TV2BaseDiscriminator::AssignTo(*target);
    target->LabelSources = LabelSources;
    // The old lists point into the old model: they go first.
    target->CreateEmptyLists();
    target->FController.reset();
    target->FOwnsProject = false;
    if (!FController) return;
    target->FController = std::make_unique<TDvdVsController>();
    FController->AssignTo(*target->FController);
    target->FOwnsProject = true;
    TDvdVsController& project = *target->FController;
    FBonuses->CloneInto(target->FBonuses.get(), project);
    FMainFeatures->CloneInto(target->FMainFeatures.get(), project);
    FSplittedFeatures->CloneInto(target->FSplittedFeatures.get(), project);
    FTrash->CloneInto(target->FTrash.get(), project);
    FUnKnown->CloneInto(target->FUnKnown.get(), project);
}

} // namespace pelvor
