// The list of the user's customisations of a template (base of the chapter collection):
// built from the pages, merged across template edits, looked up, sorted, and grouped for
// the customisation screen.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dvd/menu/menu_customizer.h"

namespace pelvor {

class TMenu_Scene;
class TMenu_Scenes;

// A set of page styles: bit n for style n; 0 in a search means any style.
using TMenuStyleMask = std::uint16_t;

// Asked to shorten a text to at most `limit` characters: `shortened` comes back changed.
using TShortenTextEvent = std::function<void(TPersistent* Sender, const std::string& text,
                                             std::string& shortened, int limit)>;

class TMenu_Customizers : public TSelectableCollection {
public:
    TMenu_Customizers();

    // The user interface's tree node of the list: stored, never dereferenced.
    void* visu_node = nullptr;
    // Stored only.
    TShortenTextEvent OnShortenText;

    TMenu_customizer* customizers(int index) const;
    TMenu_customizer& Add() { return static_cast<TMenu_customizer&>(AddItem()); }
    // An empty list making the same kind of items.
    std::unique_ptr<TMenu_Customizers> EmptyCopy() const;
    // Clears the list, then adds a copy of each entry of source.
    void Assign(const TMenu_Customizers& source);

    // Every entry matching an old one that the user changed (same location, style, param
    // and type customised) takes the user's choice; answers the number of updates.
    int merge(const TMenu_Customizers& old);
    // Every other entry for the same location, param and type takes snap's source and style;
    // answers how many.
    int CopySettingsToAllMenus(const TMenu_customizer* snap);
    // Removes every entry equal to an earlier one; answers how many.
    int Cleanup();
    // Entries that fit first, then by type customised, page style, type (descending) and
    // location.
    void Sort();

    // The first match, with aSnap set; false and none otherwise.
    bool Find(TMenuStyleMask Menu_Styles, EMenuLocation location, EGraphicType gfx_type,
              TMenu_customizer*& aSnap) const;
    bool Find(const std::string& UniqueID, TMenu_customizer*& aSnap) const;
    bool Find(EMenuStyle kind, EMenuLocation location, EGraphicType gfx_type, std::int32_t param,
              TMenu_customizer*& aSnap) const;
    bool Find(EMenuStyle kind, EMenuLocation location, EGraphicType gfx_type,
              TMenu_customizer*& aSnap) const;
    bool Find(EMenuStyle kind, EMenuLocation location, std::int32_t param,
              TMenu_customizer*& aSnap) const;
    // Counts (and appends to L when given) the entries of a location and a style in the
    // mask, of one type customised or of any.
    int GetSnapList(TMenuStyleMask Menu_Styles, EMenuLocation location, EGraphicType gfx_type,
                    std::vector<TMenu_customizer*>* L = nullptr) const;
    int GetSnapList(TMenuStyleMask Menu_Styles, EMenuLocation location,
                    std::vector<TMenu_customizer*>* L = nullptr) const;

    // The groups of the customisation screen, by type customised, then location: one group
    // per pair, except that each page title, background, episode, chapter, audio or
    // subtitle text is a group of its own.
    int nb_groups() const;
    int getgroup_count(int loc_index) const;
    TMenu_customizer* getgroup_item(int loc_index, int index) const;

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

protected:
    // For lists of a derived entry class.
    TMenu_Customizers(std::string item_class_name, ItemFactory factory);

private:
    std::vector<std::vector<TMenu_customizer*>> Groups() const;
    template <typename Match> TMenu_customizer* FirstWhere(Match match) const;
    template <typename Match>
    int CollectWhere(Match match, std::vector<TMenu_customizer*>* L) const;

    ItemFactory FFactory;
};

// One customisation per customizable graphic of the page (the entries of its chapter,
// episode, audio and subtitle buttons aside) and per customizable audio source; answers
// how many were added.
int build_customizations(const TMenu_Scene& page, TMenu_Customizers& cust_list);
// The same for every page whose style is in kinds (every page for 0).
int build_global_customizations(const TMenu_Scenes& pages, TMenu_Customizers& cust_list,
                                TMenuStyleMask kinds);
// Builds the list anew from the pages and merges the user's former choices into it;
// answers the number built.
int merge_global_customizations(const TMenu_Scenes& pages, TMenu_Customizers& cust_list,
                                TMenuStyleMask kinds);

} // namespace pelvor
