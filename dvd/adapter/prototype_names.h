// Prototype names: the text that stands for one title of a disc (a DVD title or a Blu-ray
// or AVCHD playlist) wherever the program passes file names around. A name is the kind's
// prefix, the source path the disc's analysis is cached under, the display marker and text,
// the index marker and the title's position in its project's collection:
//   [ZEL-DVD]:\\/media/film/VIDEO_TS/VIDEO_TS.IFO[ZEL-DisplayName]=Main[ZEL-PlaylistIndex]=2
// Any other text is a plain file name. Names come back from project files: parsing accepts
// every text and never reads outside it.
#pragma once

#include <string>
#include <string_view>

#include "media/streams/multimedia_interfaces.h"

namespace pelvor {

inline constexpr std::string_view kHdPrototypePrefix = "[ZEL-BD]:\\\\";
inline constexpr std::string_view kDvdPrototypePrefix = "[ZEL-DVD]:\\\\";
inline constexpr std::string_view kPrototypeDisplayMarker = "[ZEL-DisplayName]=";
inline constexpr std::string_view kPrototypeIndexMarker = "[ZEL-PlaylistIndex]=";

// lfkHdStructure or lfkDvd by the prefix at the very start, else lfkFiles (never lfkNothing).
ELoadedFilesKind PrototypeKindOf(std::string_view name);
// A prototype's source path, up to the display marker; empty for a plain name or without
// the marker.
std::string PrototypeSorterPath(std::string_view name);
// A prototype's display text (between the markers, to the end without an index marker); a
// plain name's file name.
std::string PrototypeDisplayName(std::string_view name);
// The decimal index after the index marker; -1 when that text is not a number that fits.
int PrototypePlaylistIndex(std::string_view name);
// The name of title `index` of the disc analysed under `source_path`.
std::string MakePrototypeName(ELoadedFilesKind kind, std::string_view source_path,
                              std::string_view display_text, std::size_t index);

} // namespace pelvor
