/*
 * Maps four-character RIFF chunk codes to metadata property names through one constant table.
 * RiffTag packs each code at compile time into the integer form that callers look up, and both
 * public functions read the same rows. Nothing here changes at run time, so the functions share no
 * mutable state.
 */
#include "media/bits/riff_metadata_tags.h"

#include <algorithm>
#include <array>

namespace pelvor {

namespace {

// The array reference of five accepts only a literal of four characters and its terminator, so a
// code of the wrong length does not compile.
constexpr std::uint32_t RiffTag(const char (&text)[5]) {
    // The first character goes into the lowest byte: "INAM" gives 0x4D414E49. Going through
    // uint8_t keeps a negative char from spreading its sign into the higher bytes.
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[0])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[3])) << 24;
}

// The rows follow the text of the codes, not their numeric values: IART stands before IAS1
// although its integer is larger, because the last character weighs most. Several codes share a
// property, such as ICMT and CMNT for "comment", so a name does not lead back to one code. The
// array size must grow with each added row; a size too large would leave rows with a null name.
constexpr std::array<Triff_metadata_entry, 85> kRiffMetadataRows{{
    {RiffTag("AGES"), "rated"},
    {RiffTag("CMNT"), "comment"},
    {RiffTag("CODE"), "encodedBy"},
    {RiffTag("COMM"), "comments"},
    {RiffTag("DIRC"), "directory"},
    {RiffTag("DISP"), "soundSchemeTitle"},
    {RiffTag("DTIM"), "dateTimeOriginal"},
    {RiffTag("GENR"), "genre"},
    {RiffTag("IARL"), "archivalLocation"},
    {RiffTag("IART"), "artist"},
    {RiffTag("IAS1"), "firstLanguage"},
    {RiffTag("IAS2"), "secondLanguage"},
    {RiffTag("IAS3"), "thirdLanguage"},
    {RiffTag("IAS4"), "fourthLanguage"},
    {RiffTag("IAS5"), "fifthLanguage"},
    {RiffTag("IAS6"), "sixthLanguage"},
    {RiffTag("IAS7"), "seventhLanguage"},
    {RiffTag("IAS8"), "eighthLanguage"},
    {RiffTag("IAS9"), "ninthLanguage"},
    {RiffTag("IBSU"), "baseURL"},
    {RiffTag("ICAS"), "defaultAudioStream"},
    {RiffTag("ICDS"), "costumeDesigner"},
    {RiffTag("ICMS"), "commissioned"},
    {RiffTag("ICMT"), "comment"},
    {RiffTag("ICNM"), "cinematographer"},
    {RiffTag("ICNT"), "country"},
    {RiffTag("ICOP"), "copyright"},
    {RiffTag("ICRD"), "dateCreated"},
    {RiffTag("ICRP"), "cropped"},
    {RiffTag("IDIM"), "dimensions"},
    {RiffTag("IDPI"), "dotsPerInch"},
    {RiffTag("IDST"), "distributedBy"},
    {RiffTag("IEDT"), "editedBy"},
    {RiffTag("IENC"), "encodedBy"},
    {RiffTag("IENG"), "engineer"},
    {RiffTag("IGNR"), "genre"},
    {RiffTag("IKEY"), "keywords"},
    {RiffTag("ILGT"), "lightness"},
    {RiffTag("ILGU"), "logoURL"},
    {RiffTag("ILIU"), "logoIconURL"},
    {RiffTag("ILNG"), "language"},
    {RiffTag("IMBI"), "moreInfoBannerImage"},
    {RiffTag("IMBU"), "moreInfoBannerURL"},
    {RiffTag("IMED"), "medium"},
    {RiffTag("IMIT"), "moreInfoText"},
    {RiffTag("IMIU"), "moreInfoURL"},
    {RiffTag("IMUS"), "musicBy"},
    {RiffTag("INAM"), "title"},
    {RiffTag("IPDS"), "productionDesigner"},
    {RiffTag("IPLT"), "numColors"},
    {RiffTag("IPRD"), "product"},
    {RiffTag("IPRO"), "producedBy"},
    {RiffTag("IRIP"), "rippedBy"},
    {RiffTag("IRTD"), "rating"},
    {RiffTag("ISBJ"), "subject"},
    {RiffTag("ISFT"), "software"},
    {RiffTag("ISGN"), "secondaryGenre"},
    {RiffTag("ISHP"), "sharpness"},
    {RiffTag("ISRC"), "source"},
    {RiffTag("ISRF"), "sourceForm"},
    {RiffTag("ISTD"), "productionStudio"},
    {RiffTag("ISTR"), "starring"},
    {RiffTag("ITCH"), "technician"},
    {RiffTag("IWMU"), "watermarkURL"},
    {RiffTag("IWRI"), "writtenBy"},
    {RiffTag("LANG"), "language"},
    {RiffTag("LOCA"), "location"},
    {RiffTag("PRT1"), "part"},
    {RiffTag("PRT2"), "numberOfParts"},
    {RiffTag("RATE"), "rate"},
    {RiffTag("STAR"), "starring"},
    {RiffTag("STAT"), "statistics"},
    {RiffTag("TAPE"), "tapeName"},
    {RiffTag("TCDO"), "endTimecode"},
    {RiffTag("TCOD"), "startTimecode"},
    {RiffTag("TITL"), "title"},
    {RiffTag("TLEN"), "length"},
    {RiffTag("TORG"), "organization"},
    {RiffTag("TRCK"), "trackNumber"},
    {RiffTag("TURL"), "URL"},
    {RiffTag("TVER"), "version"},
    {RiffTag("VMAJ"), "vegasVersionMajor"},
    {RiffTag("VMIN"), "vegasVersionMinor"},
    {RiffTag("YEAR"), "year"},
    {RiffTag("strn"), "name"},
}};

} // namespace

std::span<const Triff_metadata_entry> RiffMetadataTable() {
    // The span views static storage and stays valid as long as the program runs.
    return kRiffMetadataRows;
}

bool RiffMetadataEntry(std::uint32_t code, Triff_metadata_entry& entry) {
    // A linear search, since the rows are not in numeric order. The comparison is exact, so letter
    // case counts: "strn" is found, "STRN" is not.
    const auto found =
        std::find_if(kRiffMetadataRows.begin(), kRiffMetadataRows.end(),
                     [code](const Triff_metadata_entry& row) { return row.fcc == code; });
    // On a miss the caller's entry keeps its old contents.
    if (found == kRiffMetadataRows.end()) return false;
    entry = *found;
    return true;
}

} // namespace pelvor
