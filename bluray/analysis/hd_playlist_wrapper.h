// One project playlist as the Blu-ray analysis sees it: its measures, its stream answers
// through the playlist's overviews, and the child lists that make the title tree.
#pragma once

#include <array>
#include <memory>

#include "bluray/analysis/hd_list.h"
#include "bluray/project/hd_project_playlists.h"

namespace pelvor {

class TDscrHdPlaylistWrapper : public TDscrBasePlaylistWrapper {
public:
    explicit TDscrHdPlaylistWrapper(std::uint8_t iLevel) : TDscrBasePlaylistWrapper(iLevel) {}
    ~TDscrHdPlaylistWrapper() override;

    std::unique_ptr<TDscrHdList> FAngles;
    std::unique_ptr<TDscrHdList> FMatroska;
    std::unique_ptr<TDscrHdList> FMerge;
    std::unique_ptr<TDscrHdList> FParts;
    std::unique_ptr<TDscrHdList> FVersions;
    rAudioQuality FBestAudioCodec;
    std::int64_t FDuration = 0; // microseconds, the playlist's stripped duration
    bool FhasExternalStreams = false;
    bool FhasSecondaryStreams = false;
    bool FisContinousAudioStreams = false;
    TVscHdPlaylist* FPlaylist = nullptr; // the project's

    TVscHdPlaylist* Playlist() const { return FPlaylist; }
    std::int64_t Duration() const { return FDuration; }
    bool IsMatroska() const { return FMatroska && !FMatroska->Empty(); }
    // The child lists in the order numbering, freeing and kind texts walk them: merge,
    // matroska, angles, parts, versions (absent ones are null).
    std::array<TDscrHdList*, 5> ChildLists() const;
    // The index-th child over angles, versions, parts, merge and matroska; none past the end.
    TDscrHdPlaylistWrapper* GetChild(std::size_t index) const;

    // Takes the playlist and its measures; false (measures kept) when it has no play item,
    // no primary video in its first one, or no duration.
    bool FillFromPlaylist(TVscHdPlaylist& playlist);
    // Lowest and highest PID of the first play item's primary audio; true when every PID
    // between them is taken.
    bool UpdateAudioSpan();
    void UpdateKindText();
    // Removes the titles from the project: a playlist held once is freed, else released.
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
    bool hasChildren() const override;
    bool hasParts() const override { return FParts && !FParts->Empty(); }
    bool hasVersions() const override { return FVersions && !FVersions->Empty(); }
    bool IsContinuousPlay() const override;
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
    std::int64_t MaxDurationMeasure() const override { return FDuration; }

private:
    const TVscOverviewAudioStream* Audio(std::size_t index) const;
    const TVscOverviewPgStream* Pg(std::size_t index) const;
    const TVscOverviewVideoStream* Video(std::size_t index) const;
};

// The display text of a wrapper's kinds, with the title's number where one belongs.
std::string HdWrapperKindText(const TDscrHdPlaylistWrapper& wrapper);

} // namespace pelvor
