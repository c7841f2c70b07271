// The Blu-ray playlist analysis: wraps the playlists of an HD project and sorts them into
// main features, bonuses and slide shows, groups related playlists under one title, marks
// their kinds, removes the streams asked for and names the disc.
#pragma once

#include <memory>

#include "bluray/analysis/hd_playlist_wrapper.h"
#include "bluray/project/hd_project_controller.h"
#include "platform/volume_label.h"

namespace pelvor {

// The progress kinds an analysis posts: the load phases of its structure (playlists, clip
// check, clips), ended at once when the opening stops, and the steps (0 to 5 of 5) of
// Distribute.
inline constexpr std::uint8_t kHdPhasePlaylists = 1;
inline constexpr std::uint8_t kHdPhaseClipCheck = 9;
inline constexpr std::uint8_t kHdPhaseClips = 2;
inline constexpr std::uint8_t kHdProgressDistribute = 20;
// FErrorCode of a source where no Blu-ray or AVCHD structure is found.
inline constexpr std::uint16_t kHdNoSourceStructure = 2;

class TV2HdDiscriminator : public TV2BaseDiscriminator {
public:
    // Without a project or lists: the destination of AssignTo.
    TV2HdDiscriminator() = default;
    // Opens the Blu-ray or AVCHD source behind `srcPath` into a project of its own; FErrorCode
    // says why when that fails (2: no structure found), and the analysis then has no lists.
    TV2HdDiscriminator(const std::string& srcPath, IHdProgressSink* iHandle, bool iIsRipperMode,
                       bool iIsCheckSubtitles);
    // Works on a project the caller keeps.
    TV2HdDiscriminator(THdVsController& iPrj, bool iIsRipperMode, bool iIsCheckSubtitles);
    ~TV2HdDiscriminator() override;

    // Where the volume label that may name the disc is looked up.
    platform::TVolumeLabelSources LabelSources;

    THdVsController* Controller() const { return FController; }
    bool isAvchd() const { return FIsAvchd; }
    // The lists exist once a project was taken.
    TDscrHdList& MainFeatures() const { return *FMainFeatures; }
    TDscrHdList& Bonuses() const { return *FBonuses; }
    TDscrHdList& SlideShows() const { return *FSlideShows; }
    TDscrHdList& Trash() const { return *FTrash; }
    TDscrHdList& UnKnown() const { return *FUnKnown; }
    bool HasLists() const { return FMainFeatures != nullptr; }

    EHDCheckState Enabled() const override;
    void SetEnabled(EHDCheckState value) override;
    // The first clip file's source structure; empty without a project.
    std::string SrcModelPath() const override;
    float GetEnabledDuration() const override;
    // False with ResultType {v2dtrError} when no main feature is found.
    bool Distribute(bool iRemoveExternalStreams, bool iRemoveBonusStreams,
                    bool iDeactivatePartsHolderWrapper) override;
    void RemoveExternalAndSecondaryStreams();
    // The destination gets its own copy of the project and lists against it.
    void AssignTo(TV2BaseDiscriminator& destination) const override;
    std::string ClassName() const override { return "TV2HdDiscriminator"; }

protected:
    // Takes the project (owned or not), makes the lists and wraps its playlists.
    void TakeProject(THdVsController* project, std::unique_ptr<THdVsController> owned);

private:
    void CreateEmptyLists();
    void WrapAllPlaylists();
    void WrapAvchdPlaylists();
    bool DistributeBluRay();
    void DistributeAvchd();
    void PostStep(std::int32_t step);
    std::string DiscName() const;

    std::unique_ptr<THdVsController> FOwnedController;
    THdVsController* FController = nullptr;
    bool FIsAvchd = false;
    std::unique_ptr<TDscrHdList> FUnKnown;
    std::unique_ptr<TDscrHdList> FBonuses;
    std::unique_ptr<TDscrHdList> FSlideShows;
    std::unique_ptr<TDscrHdList> FMainFeatures;
    std::unique_ptr<TDscrHdList> FTrash;
};

} // namespace pelvor
