/*
 * Copies, enables and describes the streams of a play item, together with their attributes, the uo
 * mask and the angles. A stream finds its play item through the owner of its collection while it
 * is being built, then reports its creation, its destruction and each change made through
 * SetEnabled to it. Stream collections keep no enabled state of their own here: they work it out
 * from their streams and pass a new state down to them. A stream is copied in two steps, first the
 * fields shared by the stream classes, then the attribute or the overview fields that depend on
 * the class of the destination. The property tables are static objects built on first use, and
 * those of the concrete streams chain to the table of their base class.
 */
#include "bluray/project/hd_project_streams.h"

#include "bluray/database/hd_texts.h"
#include "bluray/project/hd_project_overviews.h"
#include "bluray/project/hd_project_play_items.h"

namespace pelvor {
namespace {

// Copies the attribute of a clip's stream record when it is of the attribute's class.
template <typename A> void TakeAttributeOf(A& target, const TStreamAttributeType* attribute) {
    using Attribute = typename A::AttributeType;
    // The cast gives null both for a null pointer and for an attribute of another class, and the
    // target then keeps its values. Casting the target to its Attribute part limits the copy to
    // the fields that come from the clip's record.
    if (const auto* same = dynamic_cast<const Attribute*>(attribute))
        static_cast<Attribute&>(target) = *same;
}

// The copy of a concrete stream: to a stream or an overview entry the shared fields first;
// then the attribute to a stream of the same class, the overview fields to the matching
// overview class, and the refusal for any other class of stream or overview.
template <typename Stream, typename Overview, typename CopyToOverview>
void AssignStream(const Stream& source, THDProjectCollectionItem& destination,
                  CopyToOverview copyToOverview) {
    // The qualified call below skips virtual dispatch. A plain AssignTo would land in the stream's
    // own override, which calls this function again without end.
    if (!dynamic_cast<TVscStreamBase*>(&destination) &&
        !dynamic_cast<TVscOverviewStreamBase*>(&destination)) {
        source.THDProjectCollectionItem::AssignTo(destination);
        return;
    }
    // This runs before the exact class is known, so a video stream assigned to an audio stream has
    // already overwritten the PID, the coding type and the other shared fields when the refusal is
    // raised. A caller that catches the refusal must not expect the old destination.
    source.AssignCommonTo(destination);
    if (Stream* same = ExactlyA<Stream>(destination))
        same->StreamAttribute = source.StreamAttribute;
    else if (Overview* overview = ExactlyA<Overview>(destination))
        copyToOverview(*overview);
    else
        RaiseUnableToAssign(source.ClassName(), destination.ClassName());
}

} // namespace

const PropertyTable& TVscVideoAttribute::Table() {
    // The class and field types are spelled out because a pointer to an inherited member has the
    // type of the base class. Deduction would pick that base, while the explicit form converts the
    // pointer to this class. The quoted names are independent of the C++ names, so renaming a
    // member does not rename its property.
    static const PropertyTable table(
        "TStreamAttributeVideo",
        {Prop<TVscVideoAttribute, std::uint8_t>("AspectRatio", &TVscVideoAttribute::AspectRatio),
         Prop<TVscVideoAttribute, std::uint8_t>("CCFlag", &TVscVideoAttribute::CCFlag),
         Prop<TVscVideoAttribute, std::uint8_t>("FrameRate", &TVscVideoAttribute::FrameRate),
         Prop<TVscVideoAttribute, std::uint8_t>("VideoFormat", &TVscVideoAttribute::VideoFormat)});
    return table;
}

const PropertyTable& TVscAudioAttribute::Table() {
    static const PropertyTable table(
        "TStreamAttributeAudio",
        {Prop<TVscAudioAttribute, std::string>("AudioLanguageCode",
                                               &TVscAudioAttribute::AudioLanguageCode),
         Prop<TVscAudioAttribute, std::uint8_t>("AudioPresentationType",
                                                &TVscAudioAttribute::AudioPresentationType),
         Prop<TVscAudioAttribute, std::uint8_t>("SamplingFrequency",
                                                &TVscAudioAttribute::SamplingFrequency)});
    return table;
}

const PropertyTable& TVscOverlayBitmapAttribute::Table() {
    static const PropertyTable table(
        "TStreamAttributeOverlayBitmap",
        {Prop<TVscOverlayBitmapAttribute, std::string>("OBLanguageCode",
                                                       &TVscOverlayBitmapAttribute::OBLanguageCode),
         Prop<TVscOverlayBitmapAttribute, std::uint8_t>(
             "CharacterCode", &TVscOverlayBitmapAttribute::CharacterCode)});
    return table;
}

const PropertyTable& TVscMenuAttribute::Table() {
    static const PropertyTable table("TStreamAttributeMenu",
                                     {Prop<TVscMenuAttribute, std::string>(
                                         "MBLanguageCode", &TVscMenuAttribute::MBLanguageCode)});
    return table;
}

// The base class is built before FPlayItem, which is why CollectionOwner() can be called here.
// FPlayItem is null when the collection belongs to something other than a play item, and such a
// stream notifies nobody.
TVscStreamBase::TVscStreamBase(THDProjectOwnedCollection* collection)
    : THDProjectCollectionItem(collection),
      FPlayItem(dynamic_cast<TVscHdPlayItem*>(CollectionOwner())) {
    // The derived part of the stream, including its attribute, is not built yet at this point, so
    // StreamsChanged must not depend on the new stream's concrete class.
    if (FPlayItem) FPlayItem->StreamsChanged();
}

TVscStreamBase::~TVscStreamBase() {
    // The derived part is already destroyed here and virtual calls on the stream no longer reach
    // it. The play item itself must still be usable when its streams are destroyed.
    if (FPlayItem) FPlayItem->StreamFreed();
}

void TVscStreamBase::SetEnabled(EHDCheckState value) {
    // Setting the same value again ends here, so it does not start another update of the play
    // item.
    if (value == FEnabled) return;
    // The value is stored before the play item is told, so that an update which reads the streams
    // back sees the new state.
    FEnabled = value;
    if (FPlayItem) FPlayItem->updateEnabledState();
}

bool TVscStreamBase::isStreamsSupported() const {
    // A fixed list of accepted coding types. A stream with a type outside it, 0x83 for example,
    // counts as unsupported and makes areStreamsSupported() false for its whole collection.
    switch (StreamCodingType) {
    case 0x1B:
    case 0x80:
    case 0x81:
    case 0x90:
    case 0x91:
        return true;
    default:
        return false;
    }
}

std::string TVscStreamBase::StreamCodingTypeToString() const {
    return HdStreamCodingTypeToString(StreamCodingType);
}

void TVscStreamBase::AssignCommonTo(THDProjectCollectionItem& destination) const {
    if (auto* stream = dynamic_cast<TVscStreamBase*>(&destination)) {
        // Written directly and not through SetEnabled, so copying a stream does not make the
        // destination's play item update its enabled state. Code that copies into a stream in use
        // has to start that update itself if it needs one.
        stream->FEnabled = FEnabled;
        stream->FErrorStatus = FErrorStatus;
        stream->ExternalPath = ExternalPath;
        stream->IsExternal = IsExternal;
        stream->PID = PID;
        stream->StreamCodingType = StreamCodingType;
        stream->StreamKind = StreamKind;
        stream->Focused = Focused;
        stream->Selected = Selected;
    } else if (auto* overview = dynamic_cast<TVscOverviewStreamBase*>(&destination)) {
        // An overview entry takes only these four shared fields. The enabled state, error status,
        // external path, focus and selection of the stream are not passed on.
        overview->IsExternal = IsExternal;
        overview->PID = PID;
        overview->StreamCodingType = StreamCodingType;
        overview->StreamKind = StreamKind;
    }
}

std::string TVscStreamBase::Label(std::string_view kind) const {
    // The kind must bring its own trailing space. With kind "Audio " and PID 4352 the result is
    // "Audio 4352 in " followed by the play item's text, and it stops after "in " when there is no
    // play item.
    return std::string(kind) + std::to_string(PID) + " in " +
           (FPlayItem ? FPlayItem->ToString() : std::string());
}

const PropertyTable& TVscStreamBase::Table() {
    // Enabled is registered with its getter and setter, so a write through the table also notifies
    // the play item, while the plain fields are reached directly. FErrorStatus is copied by
    // AssignCommonTo but is not listed here.
    static const PropertyTable table(
        "TVscStreamBase",
        {Prop("Enabled", &TVscStreamBase::Enabled, &TVscStreamBase::SetEnabled),
         Prop("ExternalPath", &TVscStreamBase::ExternalPath),
         Prop("IsExternal", &TVscStreamBase::IsExternal), Prop("PID", &TVscStreamBase::PID),
         Prop("StreamCodingType", &TVscStreamBase::StreamCodingType),
         Prop("StreamKind", &TVscStreamBase::StreamKind), FocusedProp<TVscStreamBase>(),
         SelectedProp<TVscStreamBase>()});
    return table;
}

// The four overrides differ only in the type of StreamAttribute, which selects the record class
// that is accepted. An audio attribute handed to a video stream therefore changes nothing and
// raises nothing.
void TVscVideoStream::TakeAttribute(const TStreamAttributeType* attribute) {
    TakeAttributeOf(StreamAttribute, attribute);
}
void TVscAudioStream::TakeAttribute(const TStreamAttributeType* attribute) {
    TakeAttributeOf(StreamAttribute, attribute);
}
void TvscPgStream::TakeAttribute(const TStreamAttributeType* attribute) {
    TakeAttributeOf(StreamAttribute, attribute);
}
void TVscIgStream::TakeAttribute(const TStreamAttributeType* attribute) {
    TakeAttributeOf(StreamAttribute, attribute);
}

void TVscVideoStream::AssignTo(THDProjectCollectionItem& destination) const {
    // The lambda runs only if the destination is a video overview entry, and before AssignStream
    // returns, so capturing this is enough.
    AssignStream<TVscVideoStream, TVscOverviewVideoStream>(
        *this, destination, [this](TVscOverviewVideoStream& overview) {
            overview.AspectRatio = StreamAttribute.AspectRatio;
            overview.CCFlag = StreamAttribute.CCFlag;
            overview.FrameRate = StreamAttribute.FrameRate;
            overview.VideoFormat = StreamAttribute.VideoFormat;
        });
}

void TVscAudioStream::AssignTo(THDProjectCollectionItem& destination) const {
    AssignStream<TVscAudioStream, TVscOverviewAudioStream>(
        *this, destination, [this](TVscOverviewAudioStream& overview) {
            overview.AudioLanguageCode = StreamAttribute.AudioLanguageCode;
            overview.AudioPresentationType = StreamAttribute.AudioPresentationType;
            overview.SamplingFrequency = StreamAttribute.SamplingFrequency;
        });
}

void TvscPgStream::AssignTo(THDProjectCollectionItem& destination) const {
    AssignStream<TvscPgStream, TVscOverviewPgStream>(
        *this, destination, [this](TVscOverviewPgStream& overview) {
            // Only the language code goes to the overview; the CharacterCode of the attribute
            // stays with the stream.
            overview.OBLanguageCode = StreamAttribute.OBLanguageCode;
        });
}

// Interactive graphics have no overview: any other destination is refused before anything
// is copied.
void TVscIgStream::AssignTo(THDProjectCollectionItem& destination) const {
    TVscIgStream* same = ExactlyA<TVscIgStream>(destination);
    if (!same) RaiseUnableToAssign(ClassName(), destination.ClassName());
    // The dereference relies on the raise above not returning. As the destination is a stream,
    // AssignCommonTo takes its first branch and copies the full set of shared fields.
    AssignCommonTo(*same);
    same->StreamAttribute = StreamAttribute;
}

const PropertyTable& TVscVideoStream::Table() {
    // Asking for the base table inside the initializer completes it first, so it is also destroyed
    // after this one and the stored pointer stays valid through shutdown.
    static const PropertyTable table("TVscVideoStream",
                                     {Prop<TVscVideoStream, TVscVideoAttribute>(
                                         "StreamAttribute", &TVscVideoStream::StreamAttribute)},
                                     &TVscStreamBase::Table());
    return table;
}
const PropertyTable& TVscAudioStream::Table() {
    static const PropertyTable table("TVscAudioStream",
                                     {Prop<TVscAudioStream, TVscAudioAttribute>(
                                         "StreamAttribute", &TVscAudioStream::StreamAttribute)},
                                     &TVscStreamBase::Table());
    return table;
}
const PropertyTable& TvscPgStream::Table() {
    static const PropertyTable table("TvscPgStream",
                                     {Prop<TvscPgStream, TVscOverlayBitmapAttribute>(
                                         "StreamAttribute", &TvscPgStream::StreamAttribute)},
                                     &TVscStreamBase::Table());
    return table;
}
const PropertyTable& TVscIgStream::Table() {
    static const PropertyTable table(
        "TVscIgStream",
        {Prop<TVscIgStream, TVscMenuAttribute>("StreamAttribute", &TVscIgStream::StreamAttribute)},
        &TVscStreamBase::Table());
    return table;
}

// A stream in hdcsChilds or hdcsUnknown counts like one in hdcsYes.
EHDCheckState TVscStreamsCollectionBase::Enabled() const {
    std::size_t no = 0;
    for (std::size_t i = 0; i < Count(); ++i)
        if (Stream(i).Enabled() == EHDCheckState::hdcsNo) ++no;
    // This test has to come before the one for zero, because an empty collection has no equal to
    // Count() at 0 and must report hdcsNo. With three streams, three in hdcsNo give hdcsNo, one
    // gives hdcsChilds and none gives hdcsYes.
    if (no == Count()) return EHDCheckState::hdcsNo;
    return no == 0 ? EHDCheckState::hdcsYes : EHDCheckState::hdcsChilds;
}

void TVscStreamsCollectionBase::SetEnabled(EHDCheckState value) {
    // hdcsChilds describes a mixture and names no state that a single stream could take, so it
    // leaves the streams as they are.
    if (value == EHDCheckState::hdcsChilds) return;
    // Each stream that really changes notifies the play item by itself. Switching off five enabled
    // streams runs five updates, and the first four see a collection that is still mixed.
    for (std::size_t i = 0; i < Count(); ++i)
        Stream(i).SetEnabled(value);
}

std::int32_t TVscStreamsCollectionBase::EnabledStreamsCount() const {
    std::int32_t count = 0;
    // Stricter than Enabled(): only hdcsYes counts. A collection whose single stream is
    // hdcsUnknown reports hdcsYes there but a count of 0 here.
    for (std::size_t i = 0; i < Count(); ++i)
        if (Stream(i).Enabled() == EHDCheckState::hdcsYes) ++count;
    return count;
}

bool TVscStreamsCollectionBase::areStreamsSupported() const {
    // Disabled streams are tested too, and an empty collection counts as supported.
    for (std::size_t i = 0; i < Count(); ++i)
        if (!Stream(i).isStreamsSupported()) return false;
    return true;
}

void TVscStreamsCollectionBase::SortStreams() {
    // A bubble sort by ascending PID that ends after a pass without a move. PIDs 4352, 4113, 4114
    // become 4113, 4114, 4352 in the first pass, and the second pass only confirms the order.
    for (bool moved = true; moved;) {
        moved = false;
        // Writing the bound as i + 1 < Count() keeps an empty collection out of the loop; Count()
        // - 1 would wrap around, as the index type is unsigned. The strict comparison below leaves
        // streams with equal PIDs in their order and guarantees that the sort ends.
        for (std::size_t i = 0; i + 1 < Count(); ++i)
            if (Stream(i + 1).PID < Stream(i).PID) {
                Move(i, i + 1);
                moved = true;
            }
    }
}

void TVscStreamsCollectionBase::AssignTo(THDProjectOwnedCollection& destination) const {
    // The dynamic types must match exactly. Both sides share this base class, so without the test
    // the streams of one kind could be copied into a collection of another.
    if (typeid(destination) != typeid(*this))
        RaiseCannotAssign(ClassName(), destination.ClassName());
    CopyTreeFlagsTo(destination);
    CopyItemsTo(destination);
}

const PropertyTable& TVscStreamsCollectionBase::Table() {
    static const PropertyTable table("TVscStreamsCollectionBase",
                                     {ExpandedProp<TVscStreamsCollectionBase>(),
                                      FocusedProp<TVscStreamsCollectionBase>(),
                                      SelectedProp<TVscStreamsCollectionBase>()});
    return table;
}

void TVscUoMask::AssignTo(THDProjectPersistent& destination) const {
    auto* mask = ExactlyA<TVscUoMask>(destination);
    if (!mask) return THDProjectPersistent::AssignTo(destination);
    // Assigns the whole TblkUOMaskTable part at once, so a field added to that structure is copied
    // without a change here. The property table below names its flags one by one and has to be
    // extended by hand.
    static_cast<TblkUOMaskTable&>(*mask) = *this;
}

const PropertyTable& TVscUoMask::Table() {
    using M = TVscUoMask;
    using F = std::uint8_t;
    static const PropertyTable table(
        "TVscUoMask",
        {Prop<M, F>("uoActivate", &M::uoActivate),
         Prop<M, F>("uoAngleChange", &M::uoAngleChange),
         Prop<M, F>("uoBackward", &M::uoBackward),
         Prop<M, F>("uoChapterSearch", &M::uoChapterSearch),
         Prop<M, F>("uoForward", &M::uoForward),
         Prop<M, F>("uoMenuCall", &M::uoMenuCall),
         Prop<M, F>("uoMoveDown", &M::uoMoveDown),
         Prop<M, F>("uoMoveLeft", &M::uoMoveLeft),
         Prop<M, F>("uoMoveRight", &M::uoMoveRight),
         Prop<M, F>("uoMoveUp", &M::uoMoveUp),
         Prop<M, F>("uoPauseOff", &M::uoPauseOff),
         Prop<M, F>("uoPauseOn", &M::uoPauseOn),
         Prop<M, F>("uoPGChange", &M::uoPGChange),
         Prop<M, F>("uoPGEnableDisable", &M::uoPGEnableDisable),
         Prop<M, F>("uoPipPGChange", &M::uoPipPGChange),
         Prop<M, F>("uoPlayFirstPlay", &M::uoPlayFirstPlay),
         Prop<M, F>("uoPopupOff", &M::uoPopupOff),
         Prop<M, F>("uoPopupOn", &M::uoPopupOn),
         Prop<M, F>("uoPrimaryAudioChange", &M::uoPrimaryAudioChange),
         Prop<M, F>("uoResume", &M::uoResume),
         Prop<M, F>("uoSecondaryAudioChange", &M::uoSecondaryAudioChange),
         Prop<M, F>("uoSecondaryAudioEnableDisable", &M::uoSecondaryAudioEnableDisable),
         Prop<M, F>("uoSecondaryVideoChange", &M::uoSecondaryVideoChange),
         Prop<M, F>("uoSecondaryVideoEnableDisable", &M::uoSecondaryVideoEnableDisable),
         Prop<M, F>("uoSelect", &M::uoSelect),
         Prop<M, F>("uoSelectAndActivate", &M::uoSelectAndActivate),
         Prop<M, F>("uoSkipToNextPoint", &M::uoSkipToNextPoint),
         Prop<M, F>("uoSkipToPrevPoint", &M::uoSkipToPrevPoint),
         Prop<M, F>("uoStill", &M::uoStill),
         Prop<M, F>("uoStop", &M::uoStop),
         Prop<M, F>("uoTimeSearch", &M::uoTimeSearch),
         Prop<M, F>("uoTitleSearch", &M::uoTitleSearch)});
    return table;
}

void TVscAngle::AssignTo(THDProjectCollectionItem& destination) const {
    auto* angle = ExactlyA<TVscAngle>(destination);
    // Any other destination is left to the base class, and nothing has been copied by then.
    if (!angle) return THDProjectCollectionItem::AssignTo(destination);
    angle->ClipCodecIdentifier = ClipCodecIdentifier;
    angle->ClipinformationFileName = ClipinformationFileName;
    angle->RefToSTCID = RefToSTCID;
}

const PropertyTable& TVscAngle::Table() {
    static const PropertyTable table(
        "TVscAngle", {Prop("ClipCodecIdentifier", &TVscAngle::ClipCodecIdentifier),
                      Prop("ClipinformationFileName", &TVscAngle::ClipinformationFileName),
                      Prop("RefToSTCID", &TVscAngle::RefToSTCID)});
    return table;
}

TVscAngle& TVscAngleCollection::AddAngle(const std::string& vClipName,
                                         const std::string& vClipCodec, std::uint8_t vRef) {
    // The angle joins the collection first and is filled afterwards, so anything that reacts to
    // Add() still sees the default values. The returned reference is to the item in the
    // collection, not to a copy, and the caller must not free it.
    TVscAngle& angle = Add();
    angle.ClipinformationFileName = vClipName;
    angle.ClipCodecIdentifier = vClipCodec;
    angle.RefToSTCID = vRef;
    return angle;
}

void TVscAngleCollection::AssignTo(THDProjectOwnedCollection& destination) const {
    auto* angles = ExactlyA<TVscAngleCollection>(destination);
    if (!angles) return THDProjectOwnedCollection::AssignTo(destination);
    // The two flags belong to the collection and not to an angle, so CopyItemsTo alone would not
    // be given them.
    angles->isDifferentAudios = isDifferentAudios;
    angles->isSeamlessAngleChange = isSeamlessAngleChange;
    CopyItemsTo(*angles);
}

const PropertyTable& TVscAngleCollection::Table() {
    // Lists only the flags of the collection; the fields of a single angle are in
    // TVscAngle::Table().
    static const PropertyTable table(
        "TVscAngleCollection",
        {Prop("isDifferentAudios", &TVscAngleCollection::isDifferentAudios),
         Prop("isSeamlessAngleChange", &TVscAngleCollection::isSeamlessAngleChange)});
    return table;
}

} // namespace pelvor
