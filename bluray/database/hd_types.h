// The shared vocabulary of the Blu-ray and AVCHD model: its enumerations, the file extensions
// of each naming mode and the grades that rank audio streams.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "foundation/declared_properties.h"

namespace pelvor {

// The kind of a stream entry in a playlist's stream number table.
enum class EStnType {
    stPrimaryVideo,
    stPrimaryAudio,
    stPresentationGraphics,
    stInteractiveGraphics,
    stSecondaryVideo,
    stSecondaryAudio,
    stPiP
};

// Selection of a project item: selected, not selected, decided by its children, unknown.
enum class EHDCheckState { hdcsYes, hdcsNo, hdcsChilds, hdcsUnknown };

enum class EStreamKind { skMain, skBonus };

// How a source was given.
enum class ESourceFileFormat {
    sffUK,
    sffNormal,
    sffStream,
    sffImageTree,
    sffISO,
    sffSingleFile,
    sffError
};

enum class EVscSourceType { pstUK, pstAVCHD, pstBDMV };

// Whether a structure holds stereoscopic clips.
enum class E3dState { tdUK, tdYes, tdNo };

// File naming modes: the 8.3 names of AVCHD discs, or the long Blu-ray names.
enum class EHdOutputType { otLegacy83, otLongFormat, otBDMVCompliant, otBDMV };

// What a play item's media file is.
enum class EMovieType { m2tsClipInf, m2ts, other };

// The display form a graphics stream is meant for.
enum class EPgFor { pgf43, pgfWide, pgfLetterBox, pgfPanScan };

// Findings of a disc analysis.
enum class EV2DiscriminatorTypeResult {
    v2dtrUK,
    v2dtrMainTitle,
    v2dtrSeries,
    v2dtrAvchd,
    v2dtrMultiAngle,
    v2dtrMultiVerion,
    v2dtrParts,
    v2dtrBonus,
    v2dtrDiscError,
    v2dtrError
};
using EV2DiscriminatorTypeResultSet = TSet<EV2DiscriminatorTypeResult>;

// Properties of an analysed title.
enum class EV2PlaylistKind {
    v2pkUK,
    v2pkMultiVersions,
    v2pkMultiAngles,
    v2pkMultiParts,
    v2pkMainFeature,
    v2pkEpisode,
    v2pkAvchdClip,
    v2pkSlideShow,
    v2pkDefault,
    v2pkExtended,
    v2pk3D,
    v2pkAngle,
    v2pkVersion,
    v2pkPart,
    v2pkBonus,
    v2pkExtracted,
    v2pkCommentedVersion,
    v2pkMatroska,
    v2pkTrash,
    v2pkNoNumber,
    v2pkError
};
using EV2PlaylistKindSet = TSet<EV2PlaylistKind>;

// File extensions, without the dot, of one naming mode.
struct rExtension {
    std::string IndexBD;
    std::string MovieOBD;
    std::string PlayList;
    std::string ClipInf;
    std::string Stream;
    std::string Ssif;
};

// The extensions of a naming mode (INDEX.BDM, 00000.MPL ... for otLegacy83).
rExtension HdExtensionsFor(EHdOutputType mode);

// Grades of an audio stream, higher is better.
struct rAudioQuality {
    std::uint8_t codec = 0;
    std::uint8_t samplingFrequency = 0;
    std::uint8_t Channels = 0;
};

// Enumerator names, for the declared properties of the HD project model.
#define PELVOR_HD_ENUM_NAMES(E, ...)                                                               \
    inline std::span<const std::string_view> EnumNames(E) {                                        \
        static constexpr std::string_view names[] = {__VA_ARGS__};                                 \
        return names;                                                                              \
    }
PELVOR_HD_ENUM_NAMES(EStnType, "stPrimaryVideo", "stPrimaryAudio", "stPresentationGraphics",
                     "stInteractiveGraphics", "stSecondaryVideo", "stSecondaryAudio", "stPiP")
PELVOR_HD_ENUM_NAMES(EHDCheckState, "hdcsYes", "hdcsNo", "hdcsChilds", "hdcsUnknown")
PELVOR_HD_ENUM_NAMES(EStreamKind, "skMain", "skBonus")
PELVOR_HD_ENUM_NAMES(EVscSourceType, "pstUK", "pstAVCHD", "pstBDMV")
PELVOR_HD_ENUM_NAMES(EHdOutputType, "otLegacy83", "otLongFormat", "otBDMVCompliant", "otBDMV")
PELVOR_HD_ENUM_NAMES(EMovieType, "m2tsClipInf", "m2ts", "other")
PELVOR_HD_ENUM_NAMES(EV2DiscriminatorTypeResult, "v2dtrUK", "v2dtrMainTitle", "v2dtrSeries",
                     "v2dtrAvchd", "v2dtrMultiAngle", "v2dtrMultiVerion", "v2dtrParts",
                     "v2dtrBonus", "v2dtrDiscError", "v2dtrError")
PELVOR_HD_ENUM_NAMES(EV2PlaylistKind, "v2pkUK", "v2pkMultiVersions", "v2pkMultiAngles",
                     "v2pkMultiParts", "v2pkMainFeature", "v2pkEpisode", "v2pkAvchdClip",
                     "v2pkSlideShow", "v2pkDefault", "v2pkExtended", "v2pk3D", "v2pkAngle",
                     "v2pkVersion", "v2pkPart", "v2pkBonus", "v2pkExtracted",
                     "v2pkCommentedVersion", "v2pkMatroska", "v2pkTrash", "v2pkNoNumber",
                     "v2pkError")
#undef PELVOR_HD_ENUM_NAMES

} // namespace pelvor
