/*
 * Copies, publishes and logs the audio, subtitle and video streams of a DVD title, and turns their
 * attribute codes into text. Audio and subtitle streams are collection items that share a set of
 * base fields, copied by AssignBaseTo() and published through the base table their own tables
 * refer to; the video stream is no collection item and handles its flags itself. Streams keep the
 * raw codes and make text on request. The collections log, move and sort streams; PID is the key
 * for sorting and for audio lookup, so it has to be set before either.
 */
#include "dvd/ifo/source_dvd_streams.h"

#include <typeinfo>

#include "bluray/database/hd_errors.h"
#include "dvd/ifo/ifo_video_attributes.h"
#include "foundation/debug_out.h"

namespace pelvor {

TVscDvdBaseStreamItem::TVscDvdBaseStreamItem(THDProjectOwnedCollection* collection)
    : THDProjectCollectionItem(collection) {
    // A new stream starts out selected; a copy takes the flag of its source instead, through
    // AssignBaseTo().
    Selected = true;
}

void TVscDvdBaseStreamItem::AssignTo(THDProjectCollectionItem& destination) const {
    // typeid compares the dynamic classes, so a derived or sibling class is refused and the cast
    // below is valid.
    if (typeid(destination) != typeid(*this))
        RaiseCannotAssign(ClassName(), destination.ClassName());
    AssignBaseTo(static_cast<TVscDvdBaseStreamItem&>(destination));
}

// The AssignTo() methods call this after checking the class; nothing is checked here. A new base
// field needs a line here to survive a copy.
void TVscDvdBaseStreamItem::AssignBaseTo(TVscDvdBaseStreamItem& destination) const {
    destination.Enabled = Enabled;
    destination.Expanded = Expanded;
    destination.Focused = Focused;
    destination.Language = Language;
    destination.PID = PID;
    destination.Selected = Selected;
}

const PropertyTable& TVscDvdBaseStreamItem::Table() {
    // Expanded and Focused are copied with a stream but not published. The derived tables add the
    // selection property themselves.
    static const PropertyTable table("TVscDvdBaseStreamItem",
                                     {Prop("Enabled", &TVscDvdBaseStreamItem::Enabled),
                                      Prop("Language", &TVscDvdBaseStreamItem::Language),
                                      Prop("PID", &TVscDvdBaseStreamItem::PID)});
    return table;
}

std::uint8_t TVscDvdPgStream::GetStreamUsed(EPgFor index) const {
    // The caller names the display form and gets the stream number stored for it;
    // ReadSubPictureStreams() adds that number to 0x20 to make the PID.
    switch (index) {
    case EPgFor::pgf43:
        return ForThirdsStream;
    case EPgFor::pgfWide:
        return WideStream;
    case EPgFor::pgfLetterBox:
        return LetterBoxStream;
    case EPgFor::pgfPanScan:
        return PanScanStream;
    }
    // Reached only by a value outside the enumeration. The result looks the same as a real stream
    // number 0.
    return 0;
}

void TVscDvdPgStream::LogStream() const {
    DebugOutFmt("Sutitle stream %d: %s", Index(), Language);
}

void TVscDvdPgStream::AssignTo(THDProjectCollectionItem& destination) const {
    auto* same = ExactlyA<TVscDvdPgStream>(destination);
    if (!same) RaiseUnableToAssign(ClassName(), destination.ClassName());
    // The base fields are copied by the shared helper, since the base AssignTo() is overridden
    // here; the lines below add what this class has of its own.
    AssignBaseTo(*same);
    same->ForThirdsStream = ForThirdsStream;
    same->LetterBoxStream = LetterBoxStream;
    same->PanScanStream = PanScanStream;
    same->WideStream = WideStream;
}

const PropertyTable& TVscDvdPgStream::Table() {
    // The last argument refers to the base table, so Enabled, Language and PID are not repeated
    // here.
    static const PropertyTable table("TVscDvdPgStream",
                                     {Prop("ForThirdsStream", &TVscDvdPgStream::ForThirdsStream),
                                      Prop("LetterBoxStream", &TVscDvdPgStream::LetterBoxStream),
                                      Prop("PanScanStream", &TVscDvdPgStream::PanScanStream),
                                      Prop("WideStream", &TVscDvdPgStream::WideStream),
                                      SelectedProp<TVscDvdPgStream>()},
                                     &TVscDvdBaseStreamItem::Table());
    return table;
}

std::string TVscDvdAudioStream::ApplicationModeToString() const {
    // The code is kept as read and translated at each call, so a changed ApplicationMode shows at
    // once. The other text methods work the same way.
    return DvdAudioApplicationModeText(ApplicationMode);
}

std::string TVscDvdAudioStream::CodingModeToString() const {
    return DvdAudioCodingModeText(CodingMode);
}

std::string TVscDvdAudioStream::QuantizationToString() const {
    return DvdAudioQuantizationText(Quantization);
}

std::string TVscDvdAudioStream::SampleRateToString() const {
    return DvdAudioSampleRateText(SampleRate);
}

void TVscDvdAudioStream::LogStream() const {
    // The id is printed in hexadecimal with at least two digits, so 0x80 shows as $80. The channel
    // count is a byte and is turned into decimal text first to match its %s.
    DebugOutFmt("Audio stream $%.2x: %s, %s, %s channels, %s , Mode %s, %s", PID,
                CodingModeToString(), Language, std::to_string(ChannelCount), SampleRateToString(),
                ApplicationModeToString(), QuantizationToString());
}

void TVscDvdAudioStream::AssignTo(THDProjectCollectionItem& destination) const {
    // An exact class match is needed, and the raise must not return because the copies below use
    // the pointer.
    auto* same = ExactlyA<TVscDvdAudioStream>(destination);
    if (!same) RaiseUnableToAssign(ClassName(), destination.ClassName());
    AssignBaseTo(*same);
    same->ApplicationMode = ApplicationMode;
    same->AudioStreamControl = AudioStreamControl;
    same->ChannelCount = ChannelCount;
    same->CodingMode = CodingMode;
    same->Quantization = Quantization;
    same->SampleRate = SampleRate;
}

const PropertyTable& TVscDvdAudioStream::Table() {
    // A new audio field belongs both here and in AssignTo(); the base fields come from the table
    // named last.
    static const PropertyTable table(
        "TVscDvdAudioStream",
        {Prop("ApplicationMode", &TVscDvdAudioStream::ApplicationMode),
         Prop("AudioStreamControl", &TVscDvdAudioStream::AudioStreamControl),
         Prop("ChannelCount", &TVscDvdAudioStream::ChannelCount),
         Prop("CodingMode", &TVscDvdAudioStream::CodingMode),
         Prop("Quantization", &TVscDvdAudioStream::Quantization),
         Prop("SampleRate", &TVscDvdAudioStream::SampleRate), SelectedProp<TVscDvdAudioStream>()},
        &TVscDvdBaseStreamItem::Table());
    return table;
}

std::string TVscDvdVideoStream::AspectRatioToString() const {
    return DvdAspectRatioText(AspectRatio);
}

std::string TVscDvdVideoStream::CodingModeToString() const {
    return DvdVideoCodingModeText(CodingMode);
}

std::string TVscDvdVideoStream::StandardToString() const {
    return DvdStandardText(Standard);
}

std::string TVscDvdVideoStream::Resolution() const {
    // A width of 720 and a height of 576 give "720x576" followed by the standard's text in
    // brackets.
    return Format("%dx%d (%s)", Width, Height, StandardToString());
}

void TVscDvdVideoStream::LogStream() const {
    DebugOutFmt("Video stream: %s, %s channels, %s , %s", CodingModeToString(), StandardToString(),
                Resolution(), AspectRatioToString());
}

void TVscDvdVideoStream::AssignTo(THDProjectPersistent& destination) const {
    auto* same = ExactlyA<TVscDvdVideoStream>(destination);
    if (!same) RaiseCannotAssign(ClassName(), destination.ClassName());
    // The video stream is not a TVscDvdBaseStreamItem, so it cannot use AssignBaseTo() and copies
    // these four flags itself. It has no language or PID to copy.
    same->Enabled = Enabled;
    same->Expanded = Expanded;
    same->Focused = Focused;
    same->Selected = Selected;
    same->AspectRatio = AspectRatio;
    same->CodingMode = CodingMode;
    same->Height = Height;
    same->Standard = Standard;
    same->Width = Width;
}

const PropertyTable& TVscDvdVideoStream::Table() {
    // No base table is given, so Enabled is listed here. Expanded, Focused and Selected are copied
    // by AssignTo() but not published.
    static const PropertyTable table("TVscDvdVideoStream",
                                     {Prop("AspectRatio", &TVscDvdVideoStream::AspectRatio),
                                      Prop("CodingMode", &TVscDvdVideoStream::CodingMode),
                                      Prop("Enabled", &TVscDvdVideoStream::Enabled),
                                      Prop("Height", &TVscDvdVideoStream::Height),
                                      Prop("Standard", &TVscDvdVideoStream::Standard),
                                      Prop("Width", &TVscDvdVideoStream::Width)});
    return table;
}

void TVscDvdBaseStreamCollectionClass::LogStreams() const {
    for (std::size_t i = 0; i < Count(); ++i)
        Stream(i).LogStream();
}

void TVscDvdBaseStreamCollectionClass::MoveTo(std::size_t index,
                                              TVscDvdBaseStreamCollectionClass& destination) {
    // Both collections must be of the same class, so that the item added to the destination can
    // take a copy of this one.
    if (typeid(destination) != typeid(*this))
        throw EHdAssignError("Unable to move object between different kinds of collections");
    const THDProjectCollectionItem& item = ItemAt(index);
    // The copy comes before the delete because item refers into this collection and would be left
    // dangling by it. The destination gets a new object, so pointers to the old one do not follow
    // the move.
    destination.AddItem().Assign(item);
    Delete(index);
}

void TVscDvdBaseStreamCollectionClass::Sort() {
    // Passes over neighbouring pairs repeat until one makes no move. PIDs 0x82, 0x80, 0x81 become
    // 0x80, 0x81, 0x82 in the first pass, and the second finds nothing to do. The strict
    // comparison keeps streams with equal PIDs in order and lets the loop end; streams with PID
    // 0xFFFF go last.
    for (bool moved = true; moved;) {
        moved = false;
        // Writing i + 1 < Count() avoids Count() - 1, which would wrap around for an empty list.
        for (std::size_t i = 0; i + 1 < Count(); ++i)
            if (Stream(i + 1).PID < Stream(i).PID) {
                Move(i, i + 1);
                moved = true;
            }
    }
}

const PropertyTable& TVscDvdPgStreamsCollection::Table() {
    static const PropertyTable table("TVscDvdPgStreamsCollection", {});
    return table;
}

TVscDvdAudioStream* TVscDvdAudioStreamsCollection::GetItemByPid(std::uint16_t PID) const {
    // The first match wins. Several streams can share 0xFFFF, the value AudioPid() gives for
    // codings without an id, so a lookup by it finds just the first of them. Callers must expect
    // null when no stream has the PID.
    for (std::size_t i = 0; i < Count(); ++i)
        if (Items(i).PID == PID) return &Items(i);
    return nullptr;
}

const PropertyTable& TVscDvdAudioStreamsCollection::Table() {
    static const PropertyTable table("TVscDvdAudioStreamsCollection", {});
    return table;
}

} // namespace pelvor
