// A menu template: pages of different styles, their text styles, and the template's display
// names per locale.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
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

class TBitmap32;
class Tmenu_Template;

// Called before each file a template copy takes along: the template, the source file, the
// number of listed files and the file's 0-based index.
using TTemplateFileCopyFunc =
    std::function<void(const Tmenu_Template&, const std::string&, int, int)>;
// Shown a message meant for the user (a message box, or a line of a tool's output).
using TTemplateMessageFunc = std::function<void(const std::string&)>;

class Tmenu_Template : public TSelectableCollectionItem {
public:
    Tmenu_Template();
    ~Tmenu_Template() override;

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

    // --- the template file (menu_template_file.cpp) ----------------------------------------
    // A preview load reads the names and text styles, a full load adds the pages (keeping
    // styles already read). True when the file gave a name (preview) or a page (full); then
    // `Path` becomes the file's folder. Throws EIniPropertyError for a value that does not
    // convert.
    bool LoadFromFile(bool OnlyForPreview);
    // False, with any existing file kept, when the folder or file cannot be written or a text
    // holds a line break.
    bool SaveToFile() const;
    // Copies the template file and every file it references into the folder `Dest`, and
    // merges their names into its filelist.txt. False when a referenced file was missing or
    // a copy failed; missing files are told to `on_message` (else logged).
    bool CopyTemplate(const std::string& Dest, const TTemplateFileCopyFunc& copy_func = {},
                      const TTemplateMessageFunc& on_message = {}) const;
    // Appends every referenced file to `list` (when given); answers how many there are.
    int Build_File_List(std::vector<std::string>* list) const;
    // References inside `base` become relative to it with "\" separators, and back.
    void make_path_relative(const std::string& base);
    void make_path_absolute(const std::string& base);

    // --- thumbnail (menu_template_thumbnail.cpp) -------------------------------------------
    // The thumbnail file of the best localized name for `locale`.
    std::string thumbnail();
    // The thumbnail picture, loaded on first use; a drawn text stands in for a missing, empty
    // or unreadable file.
    const TBitmap32& thumbnail_image();
    // True when the picture came from the thumbnail file.
    bool thumbnail_loaded() const { return FThumb_loaded; }

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    bool load_thumb();

    std::unique_ptr<TBitmap32> FThumb_bmp;
    bool FThumb_loaded = false;
};

} // namespace pelvor
