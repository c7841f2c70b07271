// The enumerations that give menu items and pages their roles, kinds and parts, with the
// names the template file stores them by.
#pragma once

#include <span>
#include <string_view>

#include "foundation/declared_properties.h"

namespace pelvor {

// Kind of content of a graphic; GT_ALL is a wildcard of searches only.
enum EGraphicType { GT_TEXT, GT_BITMAP, GT_VIDEO, GT_AUDIO, GT_ALL };
inline constexpr std::string_view kGraphicTypeNames[] = {"GT_TEXT", "GT_BITMAP", "GT_VIDEO",
                                                         "GT_AUDIO", "GT_ALL"};
constexpr std::span<const std::string_view> EnumNames(EGraphicType) {
    return kGraphicTypeNames;
}

// The role of an item: what a button does, which content a graphic shows.
enum EMenuLocation {
    ML_UNSPECIFIED,
    ML_PAGE_TITLE,
    ML_PAGE_BACKGROUND,
    ML_PAGE_INDEX,
    ML_PLAY_EPISODE,
    ML_PLAY_CHAPTER,
    ML_SET_AUD,
    ML_SET_STT,
    ML_RESET_STT,
    ML_PLAY,
    ML_RESUME,
    ML_BACK,
    ML_NEXT,
    ML_PREV,
    ML_GO_CHAPTER_MENU,
    ML_GO_SETTINGS_MENU,
    ML_GO_BONUS_MENU,
    ML_PLAY_ALL,
    ML_LOOP_PLAY_ALL,
    ML_AUDIO_BULLET,
    ML_GO_TITLE_MENU,
};
inline constexpr std::string_view kMenuLocationNames[] = {
    "ML_UNSPECIFIED",   "ML_PAGE_TITLE",   "ML_PAGE_BACKGROUND", "ML_PAGE_INDEX",
    "ML_PLAY_EPISODE",  "ML_PLAY_CHAPTER", "ML_SET_AUD",         "ML_SET_STT",
    "ML_RESET_STT",     "ML_PLAY",         "ML_RESUME",          "ML_BACK",
    "ML_NEXT",          "ML_PREV",         "ML_GO_CHAPTER_MENU", "ML_GO_SETTINGS_MENU",
    "ML_GO_BONUS_MENU", "ML_PLAY_ALL",     "ML_LOOP_PLAY_ALL",   "ML_AUDIO_BULLET",
    "ML_GO_TITLE_MENU"};
constexpr std::span<const std::string_view> EnumNames(EMenuLocation) {
    return kMenuLocationNames;
}
using EMenuLocations = TSet<EMenuLocation>;

enum ERelativePosition { RP_LEFT, RP_TOP, RP_RIGHT, RP_BOTTOM };
inline constexpr std::string_view kRelativePositionNames[] = {"RP_LEFT", "RP_TOP", "RP_RIGHT",
                                                              "RP_BOTTOM"};
constexpr std::span<const std::string_view> EnumNames(ERelativePosition) {
    return kRelativePositionNames;
}

// Where another button lies as seen from this one.
enum ESceneItemRelativePosition {
    SIRP_EQUAL,
    SIRP_AT_MY_LEFT,
    SIRP_ABOVE,
    SIRP_AT_MY_RIGHT,
    SIRP_BELOW,
};

enum EMenuTransition { TX_NONE, TX_SCENE_OUTRO, TX_CUSTOM };
inline constexpr std::string_view kMenuTransitionNames[] = {"TX_NONE", "TX_SCENE_OUTRO",
                                                            "TX_CUSTOM"};
constexpr std::span<const std::string_view> EnumNames(EMenuTransition) {
    return kMenuTransitionNames;
}

// The style of a page; sets of styles travel as 16-bit masks (bit n = style n).
enum EMenuStyle {
    MNUS_UNSPECIFIED,
    MNUS_LANGUAGE,
    MNUS_TITLE,
    MNUS_ROOT,
    MNUS_SETTINGS,
    MNUS_CHAPTER,
    MNUS_INTRO,
    MNUS_TRANSITION,
    MNUS_BONUS,
};
inline constexpr std::string_view kMenuStyleNames[] = {
    "MNUS_UNSPECIFIED", "MNUS_LANGUAGE", "MNUS_TITLE",      "MNUS_ROOT", "MNUS_SETTINGS",
    "MNUS_CHAPTER",     "MNUS_INTRO",    "MNUS_TRANSITION", "MNUS_BONUS"};
constexpr std::span<const std::string_view> EnumNames(EMenuStyle) {
    return kMenuStyleNames;
}

// The part of a page in time.
enum EMenuPart { MNUP_NONE, MNUP_INTRO, MNUP_MAIN, MNUP_OUTRO };
inline constexpr std::string_view kMenuPartNames[] = {"MNUP_NONE", "MNUP_INTRO", "MNUP_MAIN",
                                                      "MNUP_OUTRO"};
constexpr std::span<const std::string_view> EnumNames(EMenuPart) {
    return kMenuPartNames;
}

enum EVisualItemAlignment {
    ALIGN_TOPLEFT,
    ALIGN_CENTER,
    ALIGN_BOTTOMRIGHT,
    ALIGN_SPACE_EQUALLY,
    ALIGN_SPACE_EQUALLY_WITH_MARGIN,
};
inline constexpr std::string_view kVisualItemAlignmentNames[] = {
    "ALIGN_TOPLEFT", "ALIGN_CENTER", "ALIGN_BOTTOMRIGHT", "ALIGN_SPACE_EQUALLY",
    "ALIGN_SPACE_EQUALLY_WITH_MARGIN"};
constexpr std::span<const std::string_view> EnumNames(EVisualItemAlignment) {
    return kVisualItemAlignmentNames;
}

} // namespace pelvor
