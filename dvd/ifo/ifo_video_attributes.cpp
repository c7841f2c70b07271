/*
 * Turns the packed codes of the attribute block into picture sizes, display texts and karaoke
 * flags, and writes single bit fields back without disturbing their neighbours. The text members
 * read a code through the class's accessors and pass it to a table lookup, which the free text
 * functions also offer for a bare code. Byte access is bounded by TIfoPart, so a block without an
 * image reads as code 0 throughout and gives the texts of that code, not empty ones.
 */
#include "dvd/ifo/ifo_video_attributes.h"

#include <array>
#include <utility>

#include "foundation/format.h"

namespace pelvor {
namespace {

// N comes from the table itself, so the bound follows when a text is added. With the two standard
// texts, code 2 gives an empty string.
template <std::size_t N>
std::string TextOf(const std::array<const char*, N>& texts, unsigned value) {
    return value < N ? texts[value] : "";
}

// Byte within the karaoke entry and bit of each flag, in the order of KaraokeFlag.
constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 14> KaraokeBits{{
    {0, 0},
    {1, 0},
    {2, 3},
    {2, 2},
    {2, 1},
    {2, 0},
    {3, 3},
    {3, 2},
    {3, 1},
    {3, 0},
    {4, 3},
    {4, 2},
    {4, 1},
    {4, 0},
}};

// Entry 0 starts at byte 280 and entry 7 at 448, ending at 472, the block's size. Index is not
// checked here, so callers keep it within 0 to 7.
std::size_t KaraokeEntry(int Index) {
    return 280 + 24 * static_cast<std::size_t>(Index);
}

} // namespace

// Reads the byte, replaces only the masked bits and writes it back. With Shift 4 and Width 2 the
// mask is 0x30, so storing 1 in 0x4C gives 0x5C. Bits of Value beyond Width are cut off: 5 in a
// two-bit field is stored as 1.
void TIFOVideoAttributes::SetBits(std::size_t Byte, unsigned Shift, unsigned Width,
                                  unsigned Value) {
    const unsigned mask = ((1u << Width) - 1) << Shift;
    const unsigned byte = GetBytes(Byte);
    setBytes(Byte, static_cast<std::uint8_t>((byte & ~mask) | ((Value << Shift) & mask)));
}

// Only standards 0 and 1 have sizes; the other two codes give 0. Resolution is a two-bit code, so
// it cannot run past the four widths.
unsigned TIFOVideoAttributes::Width() const {
    if (Standard() >= 2) return 0;
    static constexpr std::array<unsigned, 4> widths{720, 704, 352, 352};
    return widths[Resolution()];
}

unsigned TIFOVideoAttributes::Height() const {
    switch (Standard()) {
    case 0:
        // Only resolution 3 halves the lines; resolution 2 has the same width of 352 but keeps the
        // full height.
        return Resolution() == 3 ? 240 : 480;
    case 1:
        return Resolution() == 3 ? 288 : 576;
    default:
        return 0;
    }
}

std::string DvdAspectRatioText(unsigned Code) {
    return TextOf(std::array{"4:3", "not specified", "reserved", "16:9"}, Code);
}

std::string DvdStandardText(unsigned Code) {
    return TextOf(std::array{"NTSC", "PAL"}, Code);
}

std::string DvdVideoCodingModeText(unsigned Code) {
    return TextOf(std::array{"Mpeg-1", "Mpeg-2"}, Code);
}

std::string DvdAudioApplicationModeText(unsigned Code) {
    return TextOf(std::array{"unspecified", "karakoe", "surround"}, Code);
}

// The eight texts cover every value of the three-bit field, so a code read from the block finds a
// text.
std::string DvdAudioCodingModeText(unsigned Code) {
    return TextOf(std::array{"Dolby AC3", "unused", "MPEG-1", "MPEG-2ext", "Linear PCM", "MLPCM",
                             "DTS", "SDDS"},
                  Code);
}

std::string DvdAudioQuantizationText(unsigned Code) {
    return TextOf(std::array{"16bps", "20bps", "24bps", "DRC"}, Code);
}

// The stored field has two bits but only two texts, so codes 2 and 3 come out empty.
std::string DvdAudioSampleRateText(unsigned Code) {
    return TextOf(std::array{"48Ksps", "96Ksps"}, Code);
}

std::string TIFOVideoAttributes::AspectRatioAsString() const {
    return DvdAspectRatioText(AspectRatio());
}

std::string TIFOVideoAttributes::StandardAsString() const {
    return DvdStandardText(Standard());
}

std::string TIFOVideoAttributes::CodingModeAsString() const {
    return DvdVideoCodingModeText(CodingMode());
}

// Standard 1 with resolution 0 gives "720x576 (PAL)"; an unknown standard gives "0x0 ()".
std::string TIFOVideoAttributes::ResolutionAsString() const {
    return Format("%dx%d (%s)", Width(), Height(), StandardAsString());
}

// The flag decides first: language bytes left in the entry are ignored while it is off.
std::string TIFOVideoAttributes::GetAudioLanguage(int Index) const {
    return GetAudioLangSpecified(Index) ? GetIso639LangCode(Audio(Index) + 2) : "";
}

std::string TIFOVideoAttributes::GetAudioApplicationModeAsText(int Index) const {
    return DvdAudioApplicationModeText(GetAudioApplicationMode(Index));
}

std::string TIFOVideoAttributes::GetAudioCodingModeAsText(int Index) const {
    return DvdAudioCodingModeText(GetAudioCodingMode(Index));
}

std::string TIFOVideoAttributes::GetAudioQuantizationAsText(int Index) const {
    return DvdAudioQuantizationText(GetAudioQuantization(Index));
}

std::string TIFOVideoAttributes::GetAudioSampleRateAsText(int Index) const {
    return DvdAudioSampleRateText(GetAudioSampleRate(Index));
}

std::string TIFOVideoAttributes::GetAudioCodeExtensionAsText(int Index) const {
    return TextOf(std::array{"unspecified", "normal", "for visually impaired",
                             "director's comments", "alternate director's comments"},
                  GetAudioCodeExtension(Index));
}

// An unspecified language gives a single space here, not the empty text GetAudioLanguage gives, so
// a test for empty() does not detect it. Any non-zero value of the two-bit field counts as
// specified.
std::string TIFOVideoAttributes::GetSubLanguage(int Index) const {
    return GetSubLangSpecified(Index) == 0 ? " " : GetIso639LangCode(Sub(Index) + 2);
}

std::string TIFOVideoAttributes::GetSubCodeExtensionAsText(int Index) const {
    static constexpr std::array<const char*, 16> texts{
        "unspecified caption",
        "normal caption",
        "large caption",
        "children caption",
        "unused",
        "normal closed caption",
        "large closed caption",
        "childrens closed caption",
        "unused",
        "forced caption",
        "unused",
        "unused",
        "unused",
        "director comments caption",
        "large director comments caption",
        "director comments for children caption",
    };
    // The code is a whole byte, so values from 16 up are possible; they read as "unused", unlike
    // the empty text of the other lookups.
    const unsigned value = GetSubCodeExtension(Index);
    return value < texts.size() ? texts[value] : "unused";
}

// The flag's enumerator indexes KaraokeBits. ACH2GuideVocal1 is number 2, giving byte 2, bit 3;
// for audio stream 1 that is bit 3 of block byte 306.
bool TIFOVideoAttributes::GetKaraokeFlag(int Index, KaraokeFlag Flag) const {
    const auto [byte, bit] = KaraokeBits[static_cast<std::size_t>(Flag)];
    return Bits(KaraokeEntry(Index) + byte, bit, 1);
}

void TIFOVideoAttributes::SetKaraokeFlag(int Index, KaraokeFlag Flag, bool Value) {
    const auto [byte, bit] = KaraokeBits[static_cast<std::size_t>(Flag)];
    SetBits(KaraokeEntry(Index) + byte, bit, 1, Value);
}

} // namespace pelvor
