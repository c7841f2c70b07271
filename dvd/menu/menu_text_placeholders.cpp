/*
 * Fills the placeholders of a menu text by plain search and replace, with numbers taken from the
 * graphic, its page and the page list. Each step needs more context than the one before, and a
 * placeholder whose context is absent stays in the text.
 */
#include "dvd/menu/menu_text_placeholders.h"

#include <optional>
#include <utility>

#include "dvd/menu/menu_scene.h"

namespace pelvor {
namespace {

void ReplaceAll(std::string& text, const std::string& key, const std::string& value) {
    // The search goes on behind the inserted value, so a value holding the key could not loop
    // forever.
    for (std::size_t at = text.find(key); at != std::string::npos;
         at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
}

// The first and last param + 1 of the page's buttons of the location; none without one.
std::optional<std::pair<int, int>> ButtonRange(const TMenu_Scene& page, EMenuLocation location) {
    std::optional<std::pair<int, int>> range;
    for (int i = 0; i < static_cast<int>(page.buttons.Count()); ++i) {
        const TMenu_Button& b = *page.buttons.Button(i);
        if (b.location() != location) continue;
        if (!range) range = std::pair{b.param() + 1, b.param() + 1};
        // The last match in list order wins, not the highest param.
        range->second = b.param() + 1;
    }
    return range;
}

} // namespace

std::string ExpandMenuTextPlaceholders(const TMenu_Graphic& graphic, std::string text) {
    const TMenu_Scene* page = graphic.owner_scene();
    ReplaceAll(text, "<c>", std::to_string(graphic.param() + 1));
    if (!page) return text;
    // The key includes its ">", so "<p>" does not touch "<pc>".
    ReplaceAll(text, "<p>", std::to_string(page->kind_index() + 1));
    if (const TMenu_Scenes* pages = page->Scenes()) {
        ReplaceAll(text, "<pc>", std::to_string(pages->getMenu_pages_count(page->style())));
        ReplaceAll(text, "<cc>", std::to_string(pages->Getbutton_count(graphic.Location())));
    }
    // Pages of any style but the title one look for chapter buttons.
    const EMenuLocation episodes = page->style() == MNUS_TITLE ? ML_PLAY_EPISODE : ML_PLAY_CHAPTER;
    if (const auto range = ButtonRange(*page, episodes)) {
        ReplaceAll(text, "<fb>", std::to_string(range->first));
        ReplaceAll(text, "<lb>", std::to_string(range->second));
    }
    return text;
}

} // namespace pelvor
