/*
 * Entries that stand for several play-item streams at once and hold no check state of their own.
 * Reading the state polls the referenced streams through the accessors' Ori pointers, and writing
 * it passes the value on to those same streams, so a selection is kept in the streams alone.
 * Copying an entry transfers descriptive fields to a destination of the same class and leaves
 * other destinations to the base class. The property tables of the video, audio and subtitle
 * entries chain to the table of their common base, which carries the shared fields.
 */
#include "bluray/project/hd_project_overviews.h"

#include "bluray/database/hd_texts.h"

namespace pelvor {

// The copy shares the stream: the pointer is taken over, not the object behind it, so both
// accessors are valid just as long as that stream lives.
void TVscStreamsAccessors::AssignTo(THDProjectCollectionItem& destination) const {
    auto* accessor = ExactlyA<TVscStreamsAccessors>(destination);
    if (!accessor) return THDProjectCollectionItem::AssignTo(destination);
    accessor->Ori = Ori;
}

const PropertyTable& TVscStreamsAccessors::Table() {
    static const PropertyTable table("TVscStreamsAccessors", {});
    return table;
}

// The pointer is kept as given. It must be non-null and outlive the accessor, because the entry's
// Enabled and SetEnabled dereference Ori without a check.
TVscStreamsAccessors& TVscStreamsAccessorsCollection::AddStream(TVscStreamBase* value) {
    TVscStreamsAccessors& accessor = Add();
    accessor.Ori = value;
    return accessor;
}

const PropertyTable& TVscStreamsAccessorsCollection::Table() {
    static const PropertyTable table("TVscStreamsAccessorsCollection", {});
    return table;
}

TVscOverviewStreamBase::TVscOverviewStreamBase(THDProjectOwnedCollection* collection)
    : THDProjectCollectionItem(collection) {}

EHDCheckState TVscOverviewStreamBase::Enabled() const {
    // Without this exit an empty entry would count as fully selected, since yes and Count() would
    // both be 0 in the first comparison below.
    if (Streams.Empty()) return EHDCheckState::hdcsNo;
    // A stream that is itself hdcsChilds raises neither counter, so one such stream is enough to
    // make the result hdcsChilds. With three streams, two hdcsYes and one hdcsNo, yes is 2 and no
    // is 1; neither equals 3 and the entry is mixed.
    std::size_t yes = 0, no = 0;
    for (std::size_t i = 0; i < Streams.Count(); ++i) {
        const EHDCheckState state = Streams.Items(i).Ori->Enabled();
        yes += state == EHDCheckState::hdcsYes;
        no += state == EHDCheckState::hdcsNo;
    }
    if (yes == Streams.Count()) return EHDCheckState::hdcsYes;
    if (no == Streams.Count()) return EHDCheckState::hdcsNo;
    return EHDCheckState::hdcsChilds;
}

void TVscOverviewStreamBase::SetEnabled(EHDCheckState value) {
    // A mixture gives no single value that could be handed to the streams.
    if (value == EHDCheckState::hdcsChilds) return;
    for (std::size_t i = 0; i < Streams.Count(); ++i)
        Streams.Items(i).Ori->SetEnabled(value);
}

std::string TVscOverviewStreamBase::StnTypeToString() const {
    switch (StnType) {
    case EStnType::stPrimaryVideo:
    case EStnType::stPrimaryAudio:
        return "Primary";
    case EStnType::stPresentationGraphics:
        return "Subtitle";
    case EStnType::stInteractiveGraphics:
        return "Menu";
    case EStnType::stSecondaryVideo:
    case EStnType::stSecondaryAudio:
        return "Secondary";
    case EStnType::stPiP:
        return "Picture in picture";
    }
    // Reached by a value outside the enumerators listed above, which gives an empty text.
    return {};
}

std::string TVscOverviewStreamBase::StreamCodingTypeToString() const {
    return HdStreamCodingTypeToString(StreamCodingType);
}

std::string TVscOverviewStreamBase::Label(std::string_view kind) const {
    // The owner's text stays empty when the collection belongs to something other than a
    // collection item, and the label then ends in " in ". The kind must bring its own trailing
    // blank: "Audio stream " with PID 4352 gives "Audio stream 4352 in " and the owner's text.
    std::string owner;
    if (const auto* item = dynamic_cast<const THDProjectCollectionItem*>(CollectionOwner()))
        owner = item->ToString();
    return std::string(kind) + std::to_string(PID) + " in " + owner;
}

const PropertyTable& TVscOverviewStreamBase::Table() {
    using O = TVscOverviewStreamBase;
    // Built on the first call and kept for the program's life, which the derived tables rely on
    // when they store its address as their parent. ClipOwner and Streams are not published.
    static const PropertyTable table("TVscOverviewStreamBase",
                                     {Prop("IsExternal", &O::IsExternal), Prop("PID", &O::PID),
                                      Prop("StreamCodingType", &O::StreamCodingType),
                                      Prop("StreamKind", &O::StreamKind),
                                      Prop("StnType", &O::StnType)});
    return table;
}

std::string TVscOverviewVideoStream::AspectRatioToString() const {
    return HdAspectRatioToString(AspectRatio);
}
std::string TVscOverviewVideoStream::FrameRateToString() const {
    return HdFrameRateToString(FrameRate);
}
std::string TVscOverviewVideoStream::VideoFormatToString() const {
    return HdVideoFormatToString(VideoFormat);
}
std::string TVscOverviewAudioStream::AudioPresentationTypeToString() const {
    return HdAudioPresentationTypeToString(AudioPresentationType);
}
std::string TVscOverviewAudioStream::SamplingFrequencyToString() const {
    return HdSamplingFrequencyToString(SamplingFrequency);
}

// Copies between entries take the identifying fields only: kind, stream table, owners and
// streams stay with the destination.
void TVscOverviewVideoStream::AssignTo(THDProjectCollectionItem& destination) const {
    auto* entry = ExactlyA<TVscOverviewVideoStream>(destination);
    if (!entry) return THDProjectCollectionItem::AssignTo(destination);
    entry->PID = PID;
    entry->AspectRatio = AspectRatio;
    entry->CCFlag = CCFlag;
    entry->FrameRate = FrameRate;
    entry->StreamCodingType = StreamCodingType;
    entry->VideoFormat = VideoFormat;
}

void TVscOverviewAudioStream::AssignTo(THDProjectCollectionItem& destination) const {
    auto* entry = ExactlyA<TVscOverviewAudioStream>(destination);
    if (!entry) return THDProjectCollectionItem::AssignTo(destination);
    entry->AudioLanguageCode = AudioLanguageCode;
    entry->AudioPresentationType = AudioPresentationType;
    entry->PID = PID;
    entry->SamplingFrequency = SamplingFrequency;
    entry->StreamCodingType = StreamCodingType;
}

void TVscOverviewPgStream::AssignTo(THDProjectCollectionItem& destination) const {
    auto* entry = ExactlyA<TVscOverviewPgStream>(destination);
    if (!entry) return THDProjectCollectionItem::AssignTo(destination);
    entry->OBLanguageCode = OBLanguageCode;
    entry->PID = PID;
    entry->StreamCodingType = StreamCodingType;
}

const PropertyTable& TVscOverviewVideoStream::Table() {
    using O = TVscOverviewVideoStream;
    static const PropertyTable table("TVscOverviewVideoStream",
                                     {Prop("AspectRatio", &O::AspectRatio),
                                      Prop("CCFlag", &O::CCFlag), Prop("FrameRate", &O::FrameRate),
                                      Prop("VideoFormat", &O::VideoFormat)},
                                     &TVscOverviewStreamBase::Table());
    return table;
}

const PropertyTable& TVscOverviewAudioStream::Table() {
    using O = TVscOverviewAudioStream;
    static const PropertyTable table("TVscOverviewAudioStream",
                                     {Prop("AudioLanguageCode", &O::AudioLanguageCode),
                                      Prop("AudioPresentationType", &O::AudioPresentationType),
                                      Prop("SamplingFrequency", &O::SamplingFrequency)},
                                     &TVscOverviewStreamBase::Table());
    return table;
}

const PropertyTable& TVscOverviewPgStream::Table() {
    static const PropertyTable table(
        "TVscOverviewPgStream", {Prop("OBLanguageCode", &TVscOverviewPgStream::OBLanguageCode)},
        &TVscOverviewStreamBase::Table());
    return table;
}

} // namespace pelvor
