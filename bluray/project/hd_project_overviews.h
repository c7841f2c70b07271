// The stream overviews of a playlist: one entry per kind of stream, merging the like
// streams of all its play items. An entry references the play-item streams it stands for
// (accessors, not owned); the playlist empties its overviews whenever one of those streams
// or play items is freed, so an entry never reaches a freed stream.
#pragma once

#include <cstdint>
#include <string>

#include "bluray/project/hd_project_streams.h"

namespace pelvor {

// A reference to a play-item stream.
class TVscStreamsAccessors : public THDProjectCollectionItem {
public:
    using THDProjectCollectionItem::THDProjectCollectionItem;
    TVscStreamBase* Ori = nullptr; // borrowed
    void AssignTo(THDProjectCollectionItem& destination) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TVscStreamsAccessorsCollection : public THDProjectCollectionOf<TVscStreamsAccessors> {
public:
    using THDProjectCollectionOf<TVscStreamsAccessors>::THDProjectCollectionOf;
    TVscStreamsAccessors& AddStream(TVscStreamBase* value);
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TVscOverviewStreamBase : public THDProjectCollectionItem {
public:
    explicit TVscOverviewStreamBase(THDProjectOwnedCollection* collection);

    std::string ClipOwner; // file names of the clips carrying the stream, joined by ", "
    bool IsExternal = false;
    std::uint16_t PID = 0;
    std::uint8_t StreamCodingType = 0;
    EStreamKind StreamKind = EStreamKind::skMain;
    EStnType StnType = EStnType::stPrimaryVideo;
    TVscStreamsAccessorsCollection Streams{this};

    // No stream: hdcsNo; all hdcsYes: hdcsYes; all hdcsNo: hdcsNo; else hdcsChilds.
    EHDCheckState Enabled() const;
    // hdcsChilds is ignored; any other state goes to every referenced stream.
    void SetEnabled(EHDCheckState value);
    std::string StnTypeToString() const;
    std::string StreamCodingTypeToString() const;

    static const PropertyTable& Table();

protected:
    std::string Label(std::string_view kind) const;
};

class TVscOverviewVideoStream : public TVscOverviewStreamBase {
public:
    using TVscOverviewStreamBase::TVscOverviewStreamBase;
    std::uint8_t AspectRatio = 0;
    std::uint8_t CCFlag = 0;
    std::uint8_t FrameRate = 0;
    std::uint8_t VideoFormat = 0;
    std::string AspectRatioToString() const;
    std::string FrameRateToString() const;
    std::string VideoFormatToString() const;
    std::string CCFlagToString() const { return std::to_string(CCFlag); }
    void AssignTo(THDProjectCollectionItem& destination) const override;
    std::string ToString() const override { return Label("Video stream "); }
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TVscOverviewAudioStream : public TVscOverviewStreamBase {
public:
    using TVscOverviewStreamBase::TVscOverviewStreamBase;
    std::string AudioLanguageCode;
    std::uint8_t AudioPresentationType = 0;
    std::uint8_t SamplingFrequency = 0;
    std::string AudioPresentationTypeToString() const;
    std::string SamplingFrequencyToString() const;
    void AssignTo(THDProjectCollectionItem& destination) const override;
    std::string ToString() const override { return Label("Audio stream "); }
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TVscOverviewPgStream : public TVscOverviewStreamBase {
public:
    using TVscOverviewStreamBase::TVscOverviewStreamBase;
    std::string OBLanguageCode;
    void AssignTo(THDProjectCollectionItem& destination) const override;
    std::string ToString() const override { return Label("Subtitle stream "); }
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

template <typename T, const char* Name, const char* Label>
class TVscOverviewCollectionOf : public THDProjectCollectionOf<T> {
public:
    using THDProjectCollectionOf<T>::THDProjectCollectionOf;
    std::string ToString() const override { return Label + this->OwnerText(); }
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table() {
        static const PropertyTable table(Name, {});
        return table;
    }
};

inline constexpr char kVideoOverviewName[] = "TVscVideoStreamsOverviewCollection";
inline constexpr char kAudioOverviewName[] = "TVscAudioStreamsOverviewCollection";
inline constexpr char kPgOverviewName[] = "TVscPgStreamsOverviewCollection";
inline constexpr char kVideoOverviewLabel[] = "Video streams in ";
inline constexpr char kAudioOverviewLabel[] = "Audio streams in ";
inline constexpr char kPgOverviewLabel[] = "Subtitle streams in ";
using TVscVideoStreamsOverviewCollection =
    TVscOverviewCollectionOf<TVscOverviewVideoStream, kVideoOverviewName, kVideoOverviewLabel>;
using TVscAudioStreamsOverviewCollection =
    TVscOverviewCollectionOf<TVscOverviewAudioStream, kAudioOverviewName, kAudioOverviewLabel>;
using TVscPgStreamsOverviewCollection =
    TVscOverviewCollectionOf<TVscOverviewPgStream, kPgOverviewName, kPgOverviewLabel>;

} // namespace pelvor
