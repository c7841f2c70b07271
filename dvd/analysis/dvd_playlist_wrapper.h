// One title of a source DVD as the title analysis sees it: its measures, its stream answers
// and the angles, versions and parts lists that make the title tree.
#pragma once

#include <array>
#include <memory>

#include "dvd/analysis/dvd_list.h"
#include "dvd/ifo/source_dvd_title.h"

namespace pelvor {

class TDscrDvdPlaylistWrapper : public TDscrBasePlaylistWrapper {
public:
    // With three empty child lists sharing `sharedTrash`.
    explicit TDscrDvdPlaylistWrapper(std::uint8_t iLevel, TDscrDvdList* sharedTrash = nullptr);
    ~TDscrDvdPlaylistWrapper() override;

    std::unique_ptr<TDscrDvdList> FAngles;
    std::unique_ptr<TDscrDvdList> FParts;
    std::unique_ptr<TDscrDvdList> FVersions;
    TVscDvdVtst* FPlaylist = nullptr; // the model's
    float FDuration = 0;              // seconds
    float FExpectedDuration = 0;      // seconds the chain declares
    std::int32_t FBigIndex = 0;
    std::int32_t FLittleIndex = 0;
    std::uint8_t FAngleNumber = 0;
    bool FEntryPgc = false;
    std::int32_t FTitleNumber = 0;

    TVscDvdVtst* Playlist() const { return FPlaylist; }
    float Duration() const { return FDuration; }
    // Angles, versions, parts: the order of numbering, freeing, kind texts and GetChild.
    std::array<TDscrDvdList*, 3> ChildLists() const;
    TDscrDvdPlaylistWrapper* GetChild(std::size_t index) const;

    // Takes the title and its measures; true when it has a cell and lasts.
    bool FillFromTitle(TVscDvdVtst& title);
    // The title gains AddKind, then loses RemoveKind (when `self` and it has one), and with
    // `recurse` so do the titles of every child.
    void ApplyKinds(EV2PlaylistKindSet AddKind, EV2PlaylistKindSet RemoveKind, bool recurse = true,
                    bool self = true);
    void UpdateKindText();
    // Frees the title and every child's but the last of each child list.
    void FreeAllPlaylists();
    void FreeChildrenPlaylists();
    // Gives up the title: the wrapper only holds children from now on.
    void BecomeDummy();

    std::uint16_t GetAudioStreamCodecId(std::size_t index) const override;
    std::size_t AudioStreamCount() const override;
    EHDCheckState GetAudioStreamEnabledState(std::size_t index) const override;
    std::string GetAudioStreamDescription(std::size_t index) const override;
    std::string GetAudioStreamLanguageCode(std::size_t index) const override;
    std::uint16_t GetAudioStreamPID(std::size_t index) const override;
    std::string GetAudioStreamShortDescription(std::size_t index) const override;
    std::size_t ChildCount() const override;
    float DurationInSeconds() const override;
    std::string DurationToString() const override;
    EHDCheckState Enabled() const override;
    bool hasAngles() const override { return FAngles && !FAngles->Empty(); }
    bool hasChildren() const override { return ChildCount() > 0; }
    bool hasParts() const override { return FParts && !FParts->Empty(); }
    bool hasVersions() const override { return FVersions && !FVersions->Empty(); }
    bool IsContinuousPlay() const override { return true; }
    std::int32_t Order() const override;
    std::size_t PgStreamCount() const override;
    EHDCheckState GetPgStreamEnabledState(std::size_t index) const override;
    std::string GetPgStreamDescription(std::size_t index) const override;
    std::uint16_t GetPgstreamPID(std::size_t index) const override;
    std::string GetPgStreamShortDescription(std::size_t index) const override;
    std::string GetPgStreamLanguageCode(std::size_t index) const override;
    std::string SourcePath() const override;
    std::string VideoFormatToString() const override;
    std::size_t VideoStreamCount() const override;
    EHDCheckState GetVideoStreamEnabledState(std::size_t index) const override;
    std::string GetVideoStreamDescription(std::size_t index) const override;
    std::uint16_t GetVideostreamPID(std::size_t index) const override;
    std::string GetVideoStreamShortDescription(std::size_t index) const override;
    void SetEnabled(EHDCheckState value) override;
    void SetAudioStreamEnabledState(std::size_t index, EHDCheckState state) override;
    void SetPgStreamEnabledState(std::size_t index, EHDCheckState state) override;
    void SetVideoStreamEnabledState(std::size_t index, EHDCheckState state) override;
    // Microseconds, so the base list keeps the longest entry.
    std::int64_t MaxDurationMeasure() const override;

private:
    const TVscDvdAudioStream* Audio(std::size_t index) const;
    const TVscDvdPgStream* Pg(std::size_t index) const;
    const TVscDvdVideoStream* Video(std::size_t index) const;
};

// The video stream's id in the program stream.
inline constexpr std::uint16_t kDvdVideoStreamPid = 0x1E0;

} // namespace pelvor
