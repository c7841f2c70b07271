// The attributes of one elementary stream of a clip: video format and frame rate, audio
// presentation, sampling frequency and language, a graphics stream's language, or the bytes
// of a coding type this model does not interpret. The coding type picks the class.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

#include "bluray/database/hd_byte_collection.h"
#include "bluray/database/hd_errors.h"
#include "bluray/database/record_cursor.h"
#include "bluray/database/record_writer.h"

namespace pelvor {

class TStreamAttributeType {
public:
    virtual ~TStreamAttributeType() = default;
    virtual std::string_view ClassName() const = 0;
    virtual std::unique_ptr<TStreamAttributeType> Clone() const = 0;
    // Copies the fields of `source`; raises EHdAssignError when its class differs.
    void Assign(const TStreamAttributeType& source) { source.AssignTo(*this); }

    // The attribute bytes of a clip information file's stream record, after the coding type.
    // `fields` covers what the record holds: fields it lacks read as zero.
    virtual void ReadClipInfoFields(THdRecordCursor& fields, std::uint8_t codingType) = 0;
    virtual void WriteClipInfoFields(THdRecordWriter& writer, std::uint8_t codingType) const = 0;

protected:
    virtual void AssignTo(TStreamAttributeType& destination) const = 0;
};

// Copying and cloning of one attribute class: a copy takes every field of the same class.
template <typename Derived> class TStreamAttributeOf : public TStreamAttributeType {
public:
    std::unique_ptr<TStreamAttributeType> Clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }

protected:
    void AssignTo(TStreamAttributeType& destination) const override {
        Derived* same = dynamic_cast<Derived*>(&destination);
        if (!same || typeid(destination) != typeid(Derived))
            RaiseCannotAssign(ClassName(), destination.ClassName());
        *same = static_cast<const Derived&>(*this);
    }
};

class TStreamAttributeVideo : public TStreamAttributeOf<TStreamAttributeVideo> {
public:
    std::uint8_t VideoFormat = 0;
    std::uint8_t FrameRate = 0;
    std::uint8_t AspectRatio = 0;
    std::uint8_t CCFlag = 0;

    std::string_view ClassName() const override { return "TStreamAttributeVideo"; }
    void ReadClipInfoFields(THdRecordCursor& fields, std::uint8_t codingType) override;
    void WriteClipInfoFields(THdRecordWriter& writer, std::uint8_t codingType) const override;

    std::string VideoFormatToString() const;
    std::string FrameRateToString() const;
    std::string AspectRatioToString() const;
    std::string CCFlagToString() const { return std::to_string(CCFlag); }
    // The rank of the picture size, 720p above 1080i; 255 for an unknown format.
    std::uint8_t VideoQuality() const;
};

class TStreamAttributeAudio : public TStreamAttributeOf<TStreamAttributeAudio> {
public:
    std::string AudioLanguageCode; // three letters as stored
    std::uint8_t AudioPresentationType = 0;
    std::uint8_t SamplingFrequency = 0;

    std::string_view ClassName() const override { return "TStreamAttributeAudio"; }
    void ReadClipInfoFields(THdRecordCursor& fields, std::uint8_t codingType) override;
    void WriteClipInfoFields(THdRecordWriter& writer, std::uint8_t codingType) const override;

    std::string AudioPresentationTypeToString() const;
    std::string SamplingFrequencyToString() const;
};

// Presentation graphics and text subtitle streams.
class TStreamAttributeOverlayBitmap : public TStreamAttributeOf<TStreamAttributeOverlayBitmap> {
public:
    std::string OBLanguageCode;
    // The character code a text subtitle stream stores before its language; copied with the
    // object and written back, not shown.
    std::uint8_t CharacterCode = 0;

    std::string_view ClassName() const override { return "TStreamAttributeOverlayBitmap"; }
    void ReadClipInfoFields(THdRecordCursor& fields, std::uint8_t codingType) override;
    void WriteClipInfoFields(THdRecordWriter& writer, std::uint8_t codingType) const override;
};

// Interactive graphics streams.
class TStreamAttributeMenu : public TStreamAttributeOf<TStreamAttributeMenu> {
public:
    std::string MBLanguageCode;

    std::string_view ClassName() const override { return "TStreamAttributeMenu"; }
    void ReadClipInfoFields(THdRecordCursor& fields, std::uint8_t codingType) override;
    void WriteClipInfoFields(THdRecordWriter& writer, std::uint8_t codingType) const override;
};

// Any other coding type: the attribute bytes as they stand, written back unchanged.
class TStreamAttributeUK : public TStreamAttributeOf<TStreamAttributeUK> {
public:
    THDByteCollection Blob;

    std::string_view ClassName() const override { return "TStreamAttributeUK"; }
    void ReadClipInfoFields(THdRecordCursor& fields, std::uint8_t codingType) override;
    void WriteClipInfoFields(THdRecordWriter& writer, std::uint8_t codingType) const override;
};

// The class a stream coding type is described by.
enum class EStreamAttributeClass { Video, Audio, OverlayBitmap, Menu, Unclassified };
EStreamAttributeClass StreamAttributeClassOf(std::uint8_t codingType);
std::unique_ptr<TStreamAttributeType> CreateStreamAttribute(std::uint8_t codingType);

} // namespace pelvor
