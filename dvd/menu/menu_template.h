// A menu template: pages of different styles, their text styles, and the template's display
// names per locale.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dvd/menu/menu_scene.h"
#include "picture/text/text_style.h"

namespace pelvor {

class TLocalized_name : public TSelectableCollectionItem {
public:
    std::string locale_name;
    std::int32_t locale = 0; // 0: neutral
    std::string template_name;
    std::string Description;
    std::string Thumbnail;

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class Tlocalized_names : public TGenericCollection<TLocalized_name> {
public:
    // The name of the wanted locale, else the neutral one, else the first; an empty list
    // first gets an unnamed entry.
    TLocalized_name& Getbest_name(std::int32_t desired_locale);

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class Tmenu_Template : public TSelectableCollectionItem {
public:
    Tmenu_Template();

    Tlocalized_names localized_names;
    TTypeSettingList TypeSettings{TSU_VIDEO};
    TMenu_Scenes pages{this};
    bool First = false;

    // The template folder and file.
    std::string Path;
    std::string file_name;
    // The locale the pages are shown in; the user's default at creation.
    std::int32_t locale = 0;

    bool Empty() const;
    bool Fully_loaded() const;
    bool has_main_menu() const;
    bool has_chapter_menu() const;
    bool has_audio_menu() const;
    std::string friendly_name();
    int getLocation_count(EMenuLocation loc) const;
    TMenuPoint Getmax_video_bullet_size(EMenuLocation loc) const;
    // Customizable graphics and audio sources over all pages.
    int cust_count() const;
    // The number of localized names; a given list is cleared and gets them.
    int get_available_locales(std::vector<std::pair<std::string, TLocalized_name*>>* Dest);
    int get_available_locales(std::vector<TLocalized_name*>* Dest);
    void Select_Locale();

    // Seconds of menu video for one title set, and for the title menus of the disc.
    double Estimate_duration(int nChapters, int nAudio, int nStt) const;
    double Estimate_VMG_menus_duration(int nTitles) const;

    // Pages, path, names, file, text styles, locale and First.
    void Assign(const Tmenu_Template& source);
    void Clear();

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

} // namespace pelvor
