/*
 * Translates stream attributes between their packed bytes in a clip information record and the
 * fields of one class per kind of stream. StreamAttributeClassOf sorts the coding type into a
 * class, CreateStreamAttribute builds the matching object, and that object reads or writes its own
 * bytes. Read and write need the same coding type, since it also decides whether an overlay stream
 * stores a character code. Storing the coding type itself and padding the record are left to the
 * caller.
 */
#include "bluray/database/stream_attributes.h"

#include "bluray/database/hd_texts.h"

namespace pelvor {

namespace {

constexpr std::size_t kLanguageBytes = 3;
constexpr std::uint8_t kTextSubtitleCoding = 0x92;

std::uint8_t HighNibble(std::uint8_t byte) {
    return byte >> 4;
}
std::uint8_t LowNibble(std::uint8_t byte) {
    return byte & 0x0F;
}
// Each value is cut to its low four bits so that an oversized one cannot spill into its neighbour:
// 6 and 1 give 0x61, and so do 0x16 and 1.
std::uint8_t Nibbles(std::uint8_t high, std::uint8_t low) {
    return static_cast<std::uint8_t>((high & 0x0F) << 4 | (low & 0x0F));
}

// Fills exactly three bytes whatever the length of the text. A language that was missing on
// reading is empty and goes out as three zero bytes.
void WriteLanguage(THdRecordWriter& writer, const std::string& language) {
    writer.WriteFixedString(language, kLanguageBytes);
}

} // namespace

void TStreamAttributeVideo::ReadClipInfoFields(THdRecordCursor& fields, std::uint8_t) {
    const std::uint8_t formatAndRate = fields.ReadByte();
    const std::uint8_t aspectAndCC = fields.ReadByte();
    VideoFormat = HighNibble(formatAndRate);
    FrameRate = LowNibble(formatAndRate);
    AspectRatio = HighNibble(aspectAndCC);
    CCFlag = LowNibble(aspectAndCC);
}

void TStreamAttributeVideo::WriteClipInfoFields(THdRecordWriter& writer, std::uint8_t) const {
    writer.WriteByte(Nibbles(VideoFormat, FrameRate));
    writer.WriteByte(Nibbles(AspectRatio, CCFlag));
}

std::string TStreamAttributeVideo::VideoFormatToString() const {
    return HdVideoFormatToString(VideoFormat);
}

std::string TStreamAttributeVideo::FrameRateToString() const {
    return HdFrameRateToString(FrameRate);
}

std::string TStreamAttributeVideo::AspectRatioToString() const {
    return HdAspectRatioToString(AspectRatio);
}

std::uint8_t TStreamAttributeVideo::VideoQuality() const {
    // Indexed by the video format code: 480i, 576i, 480p, 1080i, 720p, 1080p, 576p.
    static constexpr std::uint8_t kRankOfFormat[] = {255, 0, 1, 2, 4, 5, 6, 3};
    // The codes do not follow picture size: 576p has code 7 but rank 3, between 480p at 2 and
    // 1080i at 4. Codes of 8 and above lie outside the table and get 255, as code 0 does.
    return VideoFormat < std::size(kRankOfFormat) ? kRankOfFormat[VideoFormat] : 255;
}

void TStreamAttributeAudio::ReadClipInfoFields(THdRecordCursor& fields, std::uint8_t) {
    const std::uint8_t presentationAndFrequency = fields.ReadByte();
    AudioPresentationType = HighNibble(presentationAndFrequency);
    SamplingFrequency = LowNibble(presentationAndFrequency);
    AudioLanguageCode = fields.ReadString(kLanguageBytes);
}

void TStreamAttributeAudio::WriteClipInfoFields(THdRecordWriter& writer, std::uint8_t) const {
    writer.WriteByte(Nibbles(AudioPresentationType, SamplingFrequency));
    WriteLanguage(writer, AudioLanguageCode);
}

std::string TStreamAttributeAudio::AudioPresentationTypeToString() const {
    return HdAudioPresentationTypeToString(AudioPresentationType);
}

std::string TStreamAttributeAudio::SamplingFrequencyToString() const {
    return HdSamplingFrequencyToString(SamplingFrequency);
}

void TStreamAttributeOverlayBitmap::ReadClipInfoFields(THdRecordCursor& fields,
                                                       std::uint8_t codingType) {
    // Only coding type 0x92 has this byte ahead of the language. For 0x90 the language starts at
    // once and CharacterCode keeps the value it had.
    if (codingType == kTextSubtitleCoding) CharacterCode = fields.ReadByte();
    OBLanguageCode = fields.ReadString(kLanguageBytes);
}

void TStreamAttributeOverlayBitmap::WriteClipInfoFields(THdRecordWriter& writer,
                                                        std::uint8_t codingType) const {
    if (codingType == kTextSubtitleCoding) writer.WriteByte(CharacterCode);
    WriteLanguage(writer, OBLanguageCode);
}

void TStreamAttributeMenu::ReadClipInfoFields(THdRecordCursor& fields, std::uint8_t) {
    MBLanguageCode = fields.ReadString(kLanguageBytes);
}

void TStreamAttributeMenu::WriteClipInfoFields(THdRecordWriter& writer, std::uint8_t) const {
    WriteLanguage(writer, MBLanguageCode);
}

void TStreamAttributeUK::ReadClipInfoFields(THdRecordCursor& fields, std::uint8_t) {
    // Takes everything up to the end of fields, so the caller must pass a cursor limited to this
    // one record; over a whole file it would swallow the records that follow.
    fields.ReadBlob(fields.Size() - fields.Position(), Blob);
}

void TStreamAttributeUK::WriteClipInfoFields(THdRecordWriter& writer, std::uint8_t) const {
    writer.WriteBlob(Blob);
}

EStreamAttributeClass StreamAttributeClassOf(std::uint8_t codingType) {
    switch (codingType) {
    case 0x01:
    case 0x02:
    case 0x10:
    case 0x1B:
    case 0xD1:
    case 0xEA:
        return EStreamAttributeClass::Video;
    case 0x03:
    case 0x04:
    case 0x80:
    case 0x81:
    case 0x82:
    case 0x83:
    case 0x84:
    case 0x85:
    case 0x86:
    case 0x87:
    case 0x8A:
    case 0xA1:
    case 0xA2:
        return EStreamAttributeClass::Audio;
    case 0x90:
    case kTextSubtitleCoding:
        return EStreamAttributeClass::OverlayBitmap;
    case 0x91:
        return EStreamAttributeClass::Menu;
    default:
        return EStreamAttributeClass::Unclassified;
    }
}

std::unique_ptr<TStreamAttributeType> CreateStreamAttribute(std::uint8_t codingType) {
    switch (StreamAttributeClassOf(codingType)) {
    case EStreamAttributeClass::Video:
        return std::make_unique<TStreamAttributeVideo>();
    case EStreamAttributeClass::Audio:
        return std::make_unique<TStreamAttributeAudio>();
    case EStreamAttributeClass::OverlayBitmap:
        return std::make_unique<TStreamAttributeOverlayBitmap>();
    case EStreamAttributeClass::Menu:
        return std::make_unique<TStreamAttributeMenu>();
    case EStreamAttributeClass::Unclassified:
        // Leads to the class that keeps raw bytes, so the result is never null and a coding type
        // unknown here can still be written back.
        break;
    }
    return std::make_unique<TStreamAttributeUK>();
}

} // namespace pelvor
