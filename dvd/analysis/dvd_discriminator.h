// The DVD title analysis: wraps the titles of a source DVD and sorts them into main features
// (or episodes) and bonuses, drops what is too short, oversized or unreadable, groups
// angles, versions and parts, marks kinds and numbers in the titles and names the disc.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dvd/analysis/dvd_playlist_wrapper.h"
#include "dvd/ifo/source_dvd_controller.h"
#include "platform/volume_label.h"

namespace pelvor {

class IFileSystem;
class TFileClusterReadOnlyStream;

// The progress kinds the analysis posts: the read check's cells, and the steps (10 to 80
// of 80) of Distribute.
inline constexpr std::uint8_t kDvdProgressReadCheck = 9;
inline constexpr std::uint8_t kDvdProgressDistribute = 20;
inline constexpr std::int32_t kDvdDistributeSteps = 80;
// Titles shorter than this (seconds) go to the trash.
inline constexpr float kDvdShortestTitle = 30.0f;

class TV2DvdDiscriminator : public TV2BaseDiscriminator {
public:
    // The five empty lists and no project: the destination of AssignTo.
    TV2DvdDiscriminator();
    // Opens a VIDEO_TS folder (a path of one of its files) or an .iso image into a model of
    // its own; FErrorCode 100 when it cannot be loaded.
    TV2DvdDiscriminator(const std::string& srcPath, IHdProgressSink* iHandle, bool iIsRipperMode,
                        bool iIsCheckSubtitles);
    // Takes over a model the caller built and wraps it as a loaded one; none, or one whose
    // load failed, gives FErrorCode 100.
    TV2DvdDiscriminator(std::unique_ptr<TDvdVsController> iPrj, IHdProgressSink* iHandle,
                        bool iIsRipperMode, bool iIsCheckSubtitles);
    ~TV2DvdDiscriminator() override;

    // Where the volume label that may name the disc is looked up.
    platform::TVolumeLabelSources LabelSources;
    TDiscProgressNotifyEvent& OnProgress() { return FOnProgress; }

    TDvdVsController* Controller() const { return FController.get(); }
    TDscrDvdList& MainFeatures() const { return *FMainFeatures; }
    TDscrDvdList& Bonuses() const { return *FBonuses; }
    TDscrDvdList& SplittedFeatures() const { return *FSplittedFeatures; }
    TDscrDvdList& Trash() const { return *FTrash; }
    TDscrDvdList& UnKnown() const { return *FUnKnown; }

    EHDCheckState Enabled() const override;
    void SetEnabled(EHDCheckState value) override;
    // The model's source path; empty without a model.
    std::string SrcModelPath() const override;
    float GetEnabledDuration() const override;
    // False after a disc error (every list emptied, ResultType {v2dtrDiscError}) or without
    // a loaded model; no main feature answers true with ResultType {v2dtrError}. The three
    // switches only match the shared signature.
    bool Distribute(bool iRemoveExternalStreams, bool iRemoveBonusStreams,
                    bool iDeactivatePartsHolderWrapper) override;
    // The destination gets its own copy of the model and lists against it.
    void AssignTo(TV2BaseDiscriminator& destination) const override;
    std::string ClassName() const override { return "TV2DvdDiscriminator"; }

    // Scans the first VOBUs of every cell of the list's titles (past a damaged stretch, the
    // next ones): cells without video or audio (or with no sector in the set) are removed,
    // each title's audio is reconciled with what its VOBs carry, titles left without a
    // second to play or whose VOBs cannot be opened go to the trash, said. A read error stops it
    // with ResultType {v2dtrDiscError}.
    void ReadCheck(TDscrDvdList& list);

private:
    void CreateEmptyLists();
    void WrapAllTitles();
    void PostStep(std::int32_t step, const std::string& eventText);
    void FreeTitlesOf(TDscrDvdList& list);
    bool DistributeMainAndBonuses();
    std::unique_ptr<TFileClusterReadOnlyStream>
    OpenTitleStream(TDscrDvdList& list, std::size_t position,
                    const std::shared_ptr<IFileSystem>& fileSystem);

    // Titles the read check set aside whole: they keep their places in the numbering, so the
    // next title is not named after one of them.
    struct TUnreadableTitle {
        std::int32_t BigIndex = 0;
        std::int32_t LittleIndex = 0;
        float Seconds = 0;
    };
    void SetAsideUnreadable(TDscrDvdList& list, std::size_t position, TDscrDvdList& trash,
                            const std::string& why);
    // Every title set aside is said once, by name: nobody takes the rest for the whole disc.
    static void SayTitleSetAside(const TVscDvdVtst& title, const std::string& why);
    void KeepPlacesOfUnreadableTitles(TDscrDvdList& list, float mainFrom, bool main) const;

    bool FReadErrorDetected = false;
    std::vector<TUnreadableTitle> FUnreadableTitles;
    std::unique_ptr<TDvdVsController> FController;
    std::unique_ptr<TDscrDvdList> FTrash;
    std::unique_ptr<TDscrDvdList> FUnKnown;
    std::unique_ptr<TDscrDvdList> FBonuses;
    std::unique_ptr<TDscrDvdList> FMainFeatures;
    std::unique_ptr<TDscrDvdList> FSplittedFeatures;
};

// The stream ids a VOB scan found against the title's audio: streams not found move to the
// discarded streams, ids no stream has become candidates. True when the title keeps audio
// or has candidates.
bool ReconcileAudio(TVscDvdVtst& title, const std::vector<std::uint16_t>& identifiers);

// The disc's name: an image's file name, else the folder holding VIDEO_TS (the one above it
// when that is a "DVD" folder), else the label of the file system holding the source, else
// "DVD".
std::string DvdDiscName(const TDvdVsController& project,
                        const platform::TVolumeLabelSources& labels);

} // namespace pelvor
