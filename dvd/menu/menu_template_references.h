// The file references a menu template holds, level by level: the localized names'
// thumbnails, the text styles' fonts, each page's thumb, the value of its bitmap and video
// graphics, buttons and audio sources (never the placeholder "TEXT"), and the mask picture
// (Style) of video graphics.
//
// In a template file those inside the template folder are relative to it with "\"
// separators; reading takes "\" and "/", keeps absolute paths, and leaves a drive-letter path
// ("X:\...") of a file written elsewhere as its text.
#pragma once

#include <concepts>
#include <string>
#include <vector>

#include "dvd/menu/menu_template.h"

namespace pelvor {

template <typename Level>
concept TemplateReferenceLevel = std::same_as<Level, Tlocalized_names> ||
    std::same_as<Level, TTypeSettingList> || std::same_as<Level, TMenu_Scenes> ||
    std::same_as<Level, TMenu_Scene> || std::same_as<Level, TMenu_Block> ||
    std::same_as<Level, TLoadable_element> || std::same_as<Level, Tmenu_Template>;

// Appends the level's references to `list` (when given); answers how many there are.
template <TemplateReferenceLevel Level>
int Build_File_List(const Level& level, std::vector<std::string>* list);
// References inside the folder `base` become relative to it, and back.
template <TemplateReferenceLevel Level>
void make_path_relative(Level& level, const std::string& base);
template <TemplateReferenceLevel Level>
void make_path_absolute(Level& level, const std::string& base);

// The placeholder a button names when its mask is its page's rendered text.
inline constexpr std::string_view kTextPlaceholder = "TEXT";

} // namespace pelvor
