// The streams of one title of a source DVD: its video stream, and the audio and sub-picture
// streams its program chain makes available, in collections that sort by PID and move items
// between lists of the same kind. Codes keep the meanings of the IFO attribute block.
#pragma once

#include <cstdint>
#include <string>

#include "bluray/project/hd_project_base.h"

namespace pelvor {

class TVscDvdBaseStreamItem : public THDProjectCollectionItem {
public:
    explicit TVscDvdBaseStreamItem(THDProjectOwnedCollection* collection);

    EHDCheckState Enabled = EHDCheckState::hdcsYes;
    std::string Language;
    std::uint16_t PID = 0;

    virtual void LogStream() const {}
    // To an item of exactly this class; any other raises the platform's assignment error.
    void AssignTo(THDProjectCollectionItem& destination) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

protected:
    void AssignBaseTo(TVscDvdBaseStreamItem& destination) const;
};

// A sub-picture stream: its stream number for each display form.
class TVscDvdPgStream : public TVscDvdBaseStreamItem {
public:
    using TVscDvdBaseStreamItem::TVscDvdBaseStreamItem;

    std::uint8_t ForThirdsStream = 0;
    std::uint8_t LetterBoxStream = 0;
    std::uint8_t PanScanStream = 0;
    std::uint8_t WideStream = 0;

    std::uint8_t GetStreamUsed(EPgFor index) const;
    void LogStream() const override;
    void AssignTo(THDProjectCollectionItem& destination) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TVscDvdAudioStream : public TVscDvdBaseStreamItem {
public:
    using TVscDvdBaseStreamItem::TVscDvdBaseStreamItem;

    std::uint8_t ApplicationMode = 0;
    std::uint16_t AudioStreamControl = 0;
    std::uint8_t ChannelCount = 0;
    std::uint8_t CodingMode = 0;
    std::uint8_t Quantization = 0;
    std::uint8_t SampleRate = 0;

    // The attribute texts; a code outside their table gives an empty text.
    std::string ApplicationModeToString() const;
    std::string CodingModeToString() const;
    std::string QuantizationToString() const;
    std::string SampleRateToString() const;

    void LogStream() const override;
    void AssignTo(THDProjectCollectionItem& destination) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TVscDvdVideoStream : public THDProjectPersistent {
public:
    std::uint8_t AspectRatio = 0;
    std::uint8_t CodingMode = 0;
    EHDCheckState Enabled = EHDCheckState::hdcsYes;
    std::int32_t Height = 0;
    std::uint8_t Standard = 0;
    std::int32_t Width = 0;

    std::string AspectRatioToString() const;
    std::string CodingModeToString() const;
    std::string StandardToString() const;
    // "720x576 (PAL)".
    std::string Resolution() const;

    void LogStream() const;
    void AssignTo(THDProjectPersistent& destination) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

// What the audio and sub-picture lists share.
class TVscDvdBaseStreamCollectionClass : public THDProjectOwnedCollection {
public:
    using THDProjectOwnedCollection::THDProjectOwnedCollection;

    TVscDvdBaseStreamItem& Stream(std::size_t index) const {
        return static_cast<TVscDvdBaseStreamItem&>(ItemAt(index));
    }
    void LogStreams() const;
    // Moves item `index` to the end of a list of the same class; EHdAssignError for a list
    // of another class, std::out_of_range for an index outside this one.
    void MoveTo(std::size_t index, TVscDvdBaseStreamCollectionClass& destination);
    // Ascending PID; equal PIDs keep their order.
    void Sort();
};

class TVscDvdPgStreamsCollection
    : public THDProjectCollectionOf<TVscDvdPgStream, TVscDvdBaseStreamCollectionClass> {
public:
    using THDProjectCollectionOf::THDProjectCollectionOf;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TVscDvdAudioStreamsCollection
    : public THDProjectCollectionOf<TVscDvdAudioStream, TVscDvdBaseStreamCollectionClass> {
public:
    using THDProjectCollectionOf::THDProjectCollectionOf;
    // The first stream with that PID; none when no stream has it.
    TVscDvdAudioStream* GetItemByPid(std::uint16_t PID) const;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

} // namespace pelvor
