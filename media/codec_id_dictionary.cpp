/*
 * Translates between codec ids and names by searching the rows of CodecIdDictionary in both
 * directions. Names are normalised before the search, and unknown input gets a fallback instead of
 * an error.
 */
#include "media/codec_id_dictionary.h"

#include <algorithm>
#include <string>

#include "foundation/property_value_text.h"
#include "foundation/text_helpers.h"

namespace pelvor {
namespace {

constexpr std::string_view kUnknownCodecName = "Unknown";
constexpr std::string_view kIdPrefix = "codec_id_";

// Marker rows name the start of an id range and can carry the same value as a real codec, so
// lookups by id pass over them.
bool IsRangeMarker(const TCodecIDDict& row) {
    return row.s.starts_with("first_");
}

std::string NormalisedName(std::string_view text) {
    std::string name(TrimBlanks(text));
    std::transform(name.begin(), name.end(), name.begin(), [](char c) {
        return static_cast<char>(AsciiLowerCase(static_cast<std::uint8_t>(c)));
    });
    // The prefix is compared after lower-casing, so "CODEC_ID_H264" becomes "h264". Row names must
    // be lower case to match.
    if (name.starts_with(kIdPrefix)) name.erase(0, kIdPrefix.size());
    return name;
}

const TCodecIDDict* FindCodecRow(TCodecID id) {
    const auto rows = CodecIdDictionary();
    const auto row = std::find_if(rows.begin(), rows.end(), [id](const TCodecIDDict& r) {
        return r.v == id && !IsRangeMarker(r);
    });
    return row == rows.end() ? nullptr : &*row;
}

} // namespace

std::string_view CodecIdToName(TCodecID id) {
    const TCodecIDDict* row = FindCodecRow(id);
    return row ? row->s : kUnknownCodecName;
}

TCodecID CodecIdFromName(std::string_view text) {
    const std::string name = NormalisedName(text);
    const auto rows = CodecIdDictionary();
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&name](const TCodecIDDict& r) { return r.s == name; });
    return row == rows.end() ? TCodecID::None : row->v;
}

const TCodecIDDict& CodecDictRowByName(std::string_view text) {
    // Going through the id turns a marker's name into the real codec's row.
    const TCodecIDDict* row = FindCodecRow(CodecIdFromName(text));
    // The fallback needs a dictionary with at least one row.
    return row ? *row : CodecIdDictionary().front();
}

} // namespace pelvor
