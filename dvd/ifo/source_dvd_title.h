// One title of a source DVD: a title program chain of a title set with its streams, cells
// and chapters. Titles live in the controller's list; a detached copy (CreateVtstForDemuxer)
// carries what the DVD demuxer needs to play it without the controller, its own image tree
// included for an image source.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bluray/project/hd_project_base.h"
#include "dvd/ifo/source_dvd_cells.h"
#include "dvd/ifo/source_dvd_streams.h"

namespace pelvor {

class TDvdVsController;
class TImageTree;

class TVscDvdVtst : public THDProjectCollectionItem {
public:
    explicit TVscDvdVtst(THDProjectOwnedCollection* collection);
    ~TVscDvdVtst() override;

    std::uint8_t Angle = 0; // 255 when read; the title analysis sets it
    TVscDvdAudioStreamsCollection AudioStreams{this};
    TVscDvdAudioStreamsCollection AudioStreamsCandidates{this};
    TVscDvdAudioStreamsCollection AudioStreamsDiscarded{this};
    std::int32_t BigIndex = 0; // title-set number
    std::int32_t CategoryOrder = -1;
    TVscDvdCellsCollection Cells{this};
    TVscDvdChaptersOverview ChaptersOverview{this};
    EHDCheckState Enabled = EHDCheckState::hdcsYes;
    std::int64_t ExpectedDuration = 0; // the chain's playback time, frames
    std::uint8_t Fps = 25;
    bool FreeOnDemuxerClose = false; // kept and copied; the owner of the pointer decides
    EV2PlaylistKindSet KindSet;
    std::int32_t LittleIndex = 0; // 1-based number of the chain in its title set
    std::int32_t Order = -1;
    std::uint32_t PgcCategory = 0;
    TVscDvdPgStreamsCollection PGStreams{this};
    std::string PhysicalSourcePath;
    std::string RootPath;
    std::string strDuration;
    TVscDvdVideoStream VideoStream;
    // What the title's timeline took from its data over its IFO, a log line each, until said
    // (`SayTimelineNotes`).
    std::vector<std::string> TimelineNotes;

    // Cell times with still times, frames, and their forms; an angle block counts once.
    std::int64_t Duration() const;
    float DurationInSeconds() const;
    std::string DurationInString() const;
    std::string DurationInShortString() const;
    // Cell times without still times, frames, as a chain's own playback time counts them
    // (an angle block once).
    std::int64_t PlayedDuration() const;
    float PlayedDurationInSeconds() const;
    float ExpectedDurationInSeconds() const;
    std::string ExpectedDurationInString() const;
    bool EntryPgc() const { return PgcCategory & 0x80000000u; }
    int TitleNumber() const { return static_cast<int>((PgcCategory >> 24) & 0x7F); }
    std::int64_t Size() const;

    // The controller owning the title's list; none for a detached title.
    TDvdVsController* Project() const;
    bool IsIso() const;
    std::string ProjectSourcePath() const;
    // The own tree of a detached copy, else the controller's.
    TImageTree* LocalImageTree() const;
    // The file the demuxer opens: the title-set IFO of a folder, the image of an image.
    std::string DemuxerPath() const;

    void IncludeSet(EV2PlaylistKindSet AddKind);
    void ExcludeSet(EV2PlaylistKindSet RemoveKind);
    // Moves each candidate stream to AudioStreams, or the discarded stream it stands for
    // (same PID, or the PID with bit 8 added), which then takes the candidate's PID.
    void MergeAudioStreams();
    // One line per cell, its MuxMetaData.
    void SetMuxMetaData(std::vector<std::string>& vMetaData) const;
    void LogPlaylist(bool fullCells) const;

    // A copy without owner for the demuxer; the caller owns it. An image source's copy
    // reads the image into its own tree. hdcsYes or hdcsNo becomes the Enabled of the title
    // and of all its streams.
    static std::unique_ptr<TVscDvdVtst> CreateVtstForDemuxer(const TVscDvdVtst& Playlist,
                                                             bool isFreeStructureOnDMuxerClose,
                                                             EHDCheckState iOutputCheckState);

    void AssignTo(THDProjectCollectionItem& destination) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    std::string FDemuxerPath;
    bool FIsIso = false;
    std::uint16_t FLocalErrorStatus = 0;
    std::unique_ptr<TImageTree> FLocalImageTree;
    std::string FProjectSourcePath;
};

class TVscDvdVtstsCollection : public THDProjectCollectionOf<TVscDvdVtst> {
public:
    using THDProjectCollectionOf::THDProjectCollectionOf;
    // The first title whose Order is index; none when no title has it.
    TVscDvdVtst* GetItemByOrder(std::int32_t index) const;
    // Copies value onto that title; nothing when there is none.
    void SetItemByOrder(std::int32_t index, const TVscDvdVtst& value);
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

} // namespace pelvor
