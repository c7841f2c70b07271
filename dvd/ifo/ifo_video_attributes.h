// The stream attribute block of a DVD-Video domain: video, up to eight audio and
// thirty-two sub-picture streams, and the karaoke channel flags of each audio stream.
#pragma once

#include <string>

#include "dvd/ifo/ifo_part.h"

namespace pelvor {

// The texts of the attribute codes; a code outside a table gives an empty text.
std::string DvdAspectRatioText(unsigned Code);
std::string DvdStandardText(unsigned Code);
std::string DvdVideoCodingModeText(unsigned Code);
std::string DvdAudioApplicationModeText(unsigned Code);
std::string DvdAudioCodingModeText(unsigned Code);
std::string DvdAudioQuantizationText(unsigned Code);
std::string DvdAudioSampleRateText(unsigned Code);

// Reads and writes the block in place: it adds no fields of its own, so a setter changes the image
// at once and a getter sees the change. Bytes 0 and 1 hold the video fields, 2 the audio count, 4
// to 67 the audio entries, 84 the sub-picture count, 86 to 277 the sub-picture entries, and the
// karaoke entries start at 280. Stream indexes start at 0 and are not checked against the counts
// or the limits, so callers must do that.
class TIFOVideoAttributes : public TIfoPart {
public:
    using TIfoPart::TIfoPart;

    // These are the numbers of entries the layout has room for, whatever the stored counts say.
    static constexpr int MaxAudioStreams = 8;
    static constexpr int MaxSubStreams = 32;
    // From the first byte of the block to the end of the last karaoke entry.
    static constexpr std::size_t BlockSize = 280 + 24 * MaxAudioStreams;

    // A table with no image fits, as it promises nothing; any other needs all 472 bytes, even if
    // few streams are in use.
    bool Fits() const override { return Empty() || InImage(0, BlockSize); }

    // Video attributes.
    unsigned CodingMode() const { return Bits(0, 6, 2); }
    // The video setters keep only the low bits that fit their field, so a larger value is cut down
    // without an error.
    void SetCodingMode(unsigned v) { SetBits(0, 6, 2, v); }
    unsigned Standard() const { return Bits(0, 4, 2); }
    void SetStandard(unsigned v) { SetBits(0, 4, 2, v); }
    unsigned AspectRatio() const { return Bits(0, 2, 2); }
    void SetAspectRatio(unsigned v) { SetBits(0, 2, 2, v); }
    // The bit is set when the automatic mode is forbidden, so true means off; the letterbox flag
    // below works the same way.
    bool DisableAutomaticPanScan() const { return Bits(0, 1, 1); }
    void SetDisableAutomaticPanScan(bool v) { SetBits(0, 1, 1, v); }
    bool DisableAutomaticLetterBox() const { return Bits(0, 0, 1); }
    void SetDisableAutomaticLetterBox(bool v) { SetBits(0, 0, 1, v); }
    bool CCForLine21_1() const { return Bits(1, 7, 1); }
    void SetCCForLine21_1(bool v) { SetBits(1, 7, 1, v); }
    bool CCForLine21_2() const { return Bits(1, 6, 1); }
    void SetCCForLine21_2(bool v) { SetBits(1, 6, 1, v); }
    bool CBR() const { return Bits(1, 5, 1); }
    void SetCBR(bool v) { SetBits(1, 5, 1, v); }
    // A code from 0 to 3, not a size. Width and Height turn it into pixels together with Standard,
    // so changing either field changes the picture size they report.
    unsigned Resolution() const { return Bits(1, 3, 2); }
    void SetResolution(unsigned v) { SetBits(1, 3, 2, v); }
    bool LetterBoxed() const { return Bits(1, 2, 1); }
    void SetLetterBoxed(bool v) { SetBits(1, 2, 1, v); }
    // This is bit 0; bit 1 of the same byte belongs to no accessor here and keeps its value when
    // the neighbouring fields are written.
    bool Film() const { return Bits(1, 0, 1); }
    void SetFilm(bool v) { SetBits(1, 0, 1, v); }
    unsigned Width() const;
    unsigned Height() const;

    std::string AspectRatioAsString() const;
    std::string StandardAsString() const;
    std::string CodingModeAsString() const;
    std::string FilmAsString() const { return Film() ? "Film" : "Camera"; }
    std::string LetterBoxedAsString() const {
        return LetterBoxed() ? "Top and bottom cropped" : "";
    }
    std::string CBRAsString() const { return CBR() ? "CBR" : "VBR"; }
    std::string ResolutionAsString() const;

    // The stored number is returned as it is and may exceed MaxAudioStreams in a damaged file, so
    // a loop over the entries needs its own limit.
    std::uint16_t NumberOfAudioStreams() const { return GetWords(2); }
    void SetNumberOfAudioStreams(std::uint16_t v) { setWords(2, v); }
    // The same holds here against MaxSubStreams. Changing a count neither clears nor moves
    // entries.
    std::uint16_t NumberOfsubpicStreams() const { return GetWords(84); }
    void SetNumberOfsubpicStreams(std::uint16_t v) { setWords(84, v); }

    // Audio attribute entry Index.
    unsigned GetAudioCodingMode(int Index) const { return Bits(Audio(Index), 5, 3); }
    void SetAudioCodingMode(int Index, unsigned v) { SetBits(Audio(Index), 5, 3, v); }
    bool GetAudioMCEPresent(int Index) const { return Bits(Audio(Index), 4, 1); }
    void SetAudioMCEPresent(int Index, bool v) { SetBits(Audio(Index), 4, 1, v); }
    // Tests only the lower bit of the two that the setter writes.
    bool GetAudioLangSpecified(int Index) const { return Bits(Audio(Index), 2, 1); }
    // Writes bits 2 and 3 together as 01 or 00, so whatever bit 3 held is cleared as well.
    void SetAudioLangSpecified(int Index, bool v) { SetBits(Audio(Index), 2, 2, v ? 1 : 0); }
    unsigned GetAudioApplicationMode(int Index) const { return Bits(Audio(Index), 0, 2); }
    void SetAudioApplicationMode(int Index, unsigned v) { SetBits(Audio(Index), 0, 2, v); }
    unsigned GetAudioQuantization(int Index) const { return Bits(Audio(Index) + 1, 6, 2); }
    void SetAudioQuantization(int Index, unsigned v) { SetBits(Audio(Index) + 1, 6, 2, v); }
    unsigned GetAudioSampleRate(int Index) const { return Bits(Audio(Index) + 1, 4, 2); }
    void SetAudioSampleRate(int Index, unsigned v) { SetBits(Audio(Index) + 1, 4, 2, v); }
    // The three bits hold the count less one: a stored 5 means 6 channels, and the result runs
    // from 1 to 8.
    unsigned GetAudioChannelcount(int Index) const { return Bits(Audio(Index) + 1, 0, 3) + 1; }
    void SetAudioChannelcount(int Index, unsigned v) { SetBits(Audio(Index) + 1, 0, 3, v); }
    std::string GetAudioLanguage(int Index) const;
    // Writes only the two letters. GetAudioLanguage keeps answering an empty text until
    // SetAudioLangSpecified has set the flag.
    void SetAudioLanguage(int Index, const std::string& v) {
        SetIso639LangCode(Audio(Index) + 2, v);
    }
    std::uint8_t GetAudioCodeExtension(int Index) const { return GetBytes(Audio(Index) + 5); }
    void SetAudioCodeExtension(int Index, std::uint8_t v) { setBytes(Audio(Index) + 5, v); }
    std::uint8_t GetAudioSurroundMode(int Index) const { return GetBytes(Audio(Index) + 7); }
    void SetAudioSurroundMode(int Index, std::uint8_t v) { setBytes(Audio(Index) + 7, v); }
    // Points into the table's image, so writes through it change the block, and it must not be
    // used after the image is replaced or freed. Null unless all eight bytes of the entry lie
    // inside the image.
    std::uint8_t* GetAudioAttributesPtr(int Index) const { return BytesAt(Audio(Index), 8); }

    std::string GetAudioApplicationModeAsText(int Index) const;
    std::string GetAudioCodingModeAsText(int Index) const;
    std::string GetAudioQuantizationAsText(int Index) const;
    std::string GetAudioSampleRateAsText(int Index) const;
    std::string GetAudioCodeExtensionAsText(int Index) const;

    // Sub-picture attribute entry Index.
    unsigned GetSubCodingMode(int Index) const { return Bits(Sub(Index), 5, 3); }
    void SetSubCodingMode(int Index, unsigned v) { SetBits(Sub(Index), 5, 3, v); }
    // Returns the whole two-bit value, not a flag; GetSubLanguage takes anything but 0 as
    // specified.
    unsigned GetSubLangSpecified(int Index) const { return Bits(Sub(Index), 0, 2); }
    void SetSubLangSpecified(int Index, unsigned v) { SetBits(Sub(Index), 0, 2, v); }
    std::string GetSubLanguage(int Index) const;
    // As with audio, the specified field is left alone and has to be set separately for the
    // language to be shown.
    void SetSubLanguage(int Index, const std::string& v) { SetIso639LangCode(Sub(Index) + 2, v); }
    std::uint8_t GetSubLanguageCodeExtension(int Index) const { return GetBytes(Sub(Index) + 4); }
    void SetSubLanguageCodeExtension(int Index, std::uint8_t v) { setBytes(Sub(Index) + 4, v); }
    // Byte 5 of the entry, which GetSubCodeExtensionAsText puts into words.
    // GetSubLanguageCodeExtension reads byte 4, a separate value.
    std::uint8_t GetSubCodeExtension(int Index) const { return GetBytes(Sub(Index) + 5); }
    void SetSubCodeExtension(int Index, std::uint8_t v) { setBytes(Sub(Index) + 5, v); }
    // The same rules as for GetAudioAttributesPtr, for an entry of six bytes.
    std::uint8_t* GetSubTAttributesPtr(int Index) const { return BytesAt(Sub(Index), 6); }
    std::string GetSubCodeExtensionAsText(int Index) const;

    // Karaoke channel flags of audio stream Index.
    enum class KaraokeFlag : std::uint8_t {
        // The order is fixed by KaraokeBits, which is indexed by these values. Inserting or moving
        // a flag here without the same change there would read and write the wrong bits.
        ACH0GuideMelody,
        ACH1GuideMelody,
        ACH2GuideVocal1,
        ACH2GuideVocal2,
        ACH2GuideMelody1,
        ACH2GuideMelody2,
        ACH3GuideVocal1,
        ACH3GuideVocal2,
        ACH3GuideMelodyA,
        ACH3SoundEffectA,
        ACH4GuideVocal1,
        ACH4GuideVocal2,
        ACH4GuideMelodyB,
        ACH4SoundEffectB,
    };
    bool GetKaraokeFlag(int Index, KaraokeFlag Flag) const;
    void SetKaraokeFlag(int Index, KaraokeFlag Flag, bool Value);

private:
    // Entry 0 starts at byte 4 and entry 7 at 60, so the last one ends before byte 68.
    static std::size_t Audio(int Index) { return 4 + 8 * static_cast<std::size_t>(Index); }
    // Entry 31 starts at byte 272 and ends before 278, short of the karaoke entries.
    static std::size_t Sub(int Index) { return 86 + 6 * static_cast<std::size_t>(Index); }
    // Shift counts from the lowest bit, and a field must lie within one byte. From 0x5C, Shift 4
    // and Width 2 give 5 & 3 = 1. A byte outside the image reads as 0.
    unsigned Bits(std::size_t Byte, unsigned Shift, unsigned Width) const {
        return (GetBytes(Byte) >> Shift) & ((1u << Width) - 1);
    }
    void SetBits(std::size_t Byte, unsigned Shift, unsigned Width, unsigned Value);
};

} // namespace pelvor
