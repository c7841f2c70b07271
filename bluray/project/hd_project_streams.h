// The elementary streams of a play item, their typed collections, the user-operation mask
// and the further angles of a play item.
#pragma once

#include <cstdint>
#include <string>

#include "bluray/database/playlist_file.h"
#include "bluray/database/stream_attributes.h"
#include "bluray/project/hd_project_base.h"

namespace pelvor {

class TVscHdPlayItem;

// The attributes a stream owns, published for the property comparison.
class TVscVideoAttribute : public TPersistent, public TStreamAttributeVideo {
public:
    using AttributeType = TStreamAttributeVideo;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};
class TVscAudioAttribute : public TPersistent, public TStreamAttributeAudio {
public:
    using AttributeType = TStreamAttributeAudio;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};
class TVscOverlayBitmapAttribute : public TPersistent, public TStreamAttributeOverlayBitmap {
public:
    using AttributeType = TStreamAttributeOverlayBitmap;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};
class TVscMenuAttribute : public TPersistent, public TStreamAttributeMenu {
public:
    using AttributeType = TStreamAttributeMenu;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

// One elementary stream of a play item.
class TVscStreamBase : public THDProjectCollectionItem {
public:
    explicit TVscStreamBase(THDProjectOwnedCollection* collection);
    // Empties the overviews of the play item's playlist: they may reference this stream.
    ~TVscStreamBase() override;

    std::uint16_t FErrorStatus = 0;
    std::string ExternalPath;
    bool IsExternal = false; // the stream is not part of the play item's clip
    std::uint16_t PID = 0;
    std::uint8_t StreamCodingType = 0;
    EStreamKind StreamKind = EStreamKind::skMain;

    EHDCheckState Enabled() const { return FEnabled; }
    // A change makes the owning play item recompute its state.
    void SetEnabled(EHDCheckState value);
    TVscHdPlayItem* PlayItem() const { return FPlayItem; }
    bool isStreamsSupported() const;
    std::string StreamCodingTypeToString() const;
    // Copies the attributes of a clip's stream record; a record of another class is ignored.
    virtual void TakeAttribute(const TStreamAttributeType* attribute) = 0;
    // The fields every stream shares, into a stream or an overview entry.
    void AssignCommonTo(THDProjectCollectionItem& destination) const;

    static const PropertyTable& Table();

protected:
    std::string Label(std::string_view kind) const;

private:
    EHDCheckState FEnabled = EHDCheckState::hdcsYes;
    TVscHdPlayItem* FPlayItem;
};

class TVscVideoStream : public TVscStreamBase {
public:
    using TVscStreamBase::TVscStreamBase;
    TVscVideoAttribute StreamAttribute;
    void TakeAttribute(const TStreamAttributeType* attribute) override;
    void AssignTo(THDProjectCollectionItem& destination) const override;
    std::string ToString() const override { return Label("Video stream "); }
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TVscAudioStream : public TVscStreamBase {
public:
    using TVscStreamBase::TVscStreamBase;
    TVscAudioAttribute StreamAttribute;
    void TakeAttribute(const TStreamAttributeType* attribute) override;
    void AssignTo(THDProjectCollectionItem& destination) const override;
    std::string ToString() const override { return Label("Audio stream "); }
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

// Presentation graphics (subtitles).
class TvscPgStream : public TVscStreamBase {
public:
    using TVscStreamBase::TVscStreamBase;
    TVscOverlayBitmapAttribute StreamAttribute;
    void TakeAttribute(const TStreamAttributeType* attribute) override;
    void AssignTo(THDProjectCollectionItem& destination) const override;
    std::string ToString() const override { return Label("Subtitle stream "); }
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

// Interactive graphics (menus).
class TVscIgStream : public TVscStreamBase {
public:
    using TVscStreamBase::TVscStreamBase;
    TVscMenuAttribute StreamAttribute;
    void TakeAttribute(const TStreamAttributeType* attribute) override;
    void AssignTo(THDProjectCollectionItem& destination) const override;
    std::string ToString() const override { return Label("Menu stream "); }
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TVscStreamsCollectionBase : public THDProjectOwnedCollection {
public:
    using THDProjectOwnedCollection::THDProjectOwnedCollection;

    TVscStreamBase& Stream(std::size_t index) const {
        return static_cast<TVscStreamBase&>(ItemAt(index));
    }
    // Empty or all hdcsNo: hdcsNo; none hdcsNo: hdcsYes; else hdcsChilds.
    EHDCheckState Enabled() const;
    // hdcsChilds is ignored; any other state goes to every stream.
    void SetEnabled(EHDCheckState value);
    std::int32_t EnabledStreamsCount() const;
    bool areStreamsSupported() const;
    // Ascending PID; equal PIDs keep their order.
    void SortStreams();
    // The tree flags and a copy of each stream.
    void AssignTo(THDProjectOwnedCollection& destination) const override;

    static const PropertyTable& Table();
};

template <typename T, const char* Name>
class TVscStreamsCollectionOf : public THDProjectCollectionOf<T, TVscStreamsCollectionBase> {
public:
    using THDProjectCollectionOf<T, TVscStreamsCollectionBase>::THDProjectCollectionOf;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table() {
        static const PropertyTable table(Name, {}, &TVscStreamsCollectionBase::Table());
        return table;
    }
};

inline constexpr char kVideoStreamsCollectionName[] = "TVscVideoStreamsCollection";
inline constexpr char kAudioStreamsCollectionName[] = "TVscAudioStreamsCollection";
inline constexpr char kPgStreamsCollectionName[] = "TVscPgStreamsCollection";
inline constexpr char kIgStreamsCollectionName[] = "TVscIgStreamsCollection";
using TVscVideoStreamsCollection =
    TVscStreamsCollectionOf<TVscVideoStream, kVideoStreamsCollectionName>;
using TVscAudioStreamsCollection =
    TVscStreamsCollectionOf<TVscAudioStream, kAudioStreamsCollectionName>;
using TVscPgStreamsCollection = TVscStreamsCollectionOf<TvscPgStream, kPgStreamsCollectionName>;
using TVscIgStreamsCollection = TVscStreamsCollectionOf<TVscIgStream, kIgStreamsCollectionName>;

// The user-operation mask of a playlist or play item: each flag 0 (allowed) or 1
// (prohibited), the same flags under the same names as the playlist file's mask.
class TVscUoMask : public THDProjectPersistent, public TblkUOMaskTable {
public:
    using THDProjectPersistent::AssignTo;
    void AssignTo(THDProjectPersistent& destination) const override;
    void AssignTo(TblkUOMaskTable& destination) const { destination = *this; }
    std::string ToString() const override { return "UOMask"; }
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

// One further angle of a play item.
class TVscAngle : public THDProjectCollectionItem {
public:
    using THDProjectCollectionItem::THDProjectCollectionItem;
    std::string ClipCodecIdentifier;
    std::string ClipinformationFileName;
    std::uint8_t RefToSTCID = 0;
    void AssignTo(THDProjectCollectionItem& destination) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TVscAngleCollection : public THDProjectCollectionOf<TVscAngle> {
public:
    using THDProjectCollectionOf<TVscAngle>::THDProjectCollectionOf;
    std::uint8_t isDifferentAudios = 0;
    std::uint8_t isSeamlessAngleChange = 0;
    TVscAngle& AddAngle(const std::string& vClipName, const std::string& vClipCodec,
                        std::uint8_t vRef);
    void AssignTo(THDProjectOwnedCollection& destination) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

} // namespace pelvor
