/*
 * Holds the parts of a menu template that work in memory: choosing a display name for a locale,
 * answering questions about the pages, estimating the length of the menu video, and copying or
 * clearing the whole. Most queries walk or ask the shared page collection, so they say something
 * useful only once the pages are loaded. The property tables at the end of each class are what the
 * template file code reads and writes through. Copying matters to saving as well, since the file
 * code changes file references on a copy and leaves the original alone.
 */
#include "dvd/menu/menu_template.h"

#include "foundation/locale_info.h"
#include "picture/core/bitmap32.h"

namespace pelvor {

const PropertyTable& TLocalized_name::Table() {
    using N = TLocalized_name;
    static const PropertyTable table("TLocalized_name",
                                     {
                                         Prop("template_name", &N::template_name),
                                         Prop("Description", &N::Description),
                                         Prop("locale", &N::locale, 0),
                                         Prop("locale_name", &N::locale_name),
                                         Prop("Thumbnail", &N::Thumbnail),
                                     });
    return table;
}

TLocalized_name& Tlocalized_names::Getbest_name(std::int32_t desired_locale) {
    // The added entry gives First() something to return, so the caller gets a reference into the
    // list in every case.
    if (Count() == 0) Add();
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        if (Items(i)->locale == desired_locale) return *Items(i);
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        if (Items(i)->locale == 0) return *Items(i);
    return *First();
}

const PropertyTable& Tlocalized_names::Table() {
    static const PropertyTable table("Tlocalized_names", {});
    return table;
}

// ---------------------------------------------------------------------------------------

Tmenu_Template::Tmenu_Template() : locale(static_cast<std::int32_t>(UserDefaultLCID())) {}

// Defined here because the header only forward-declares TBitmap32, and destroying the unique_ptr
// that holds the thumbnail needs the complete type.
Tmenu_Template::~Tmenu_Template() = default;

bool Tmenu_Template::Empty() const {
    return localized_names.Count() == 0 || pages.Count() == 0;
}

bool Tmenu_Template::Fully_loaded() const {
    // A preview load leaves names but no pages, so this stays false and a later full load still
    // reads the pages.
    return !Empty();
}

namespace {

bool AnyMenuPageContains(const TMenu_Scenes& pages, EMenuLocations wanted) {
    return pages.GetScene_with_content_Count(wanted) > 0;
}

} // namespace

bool Tmenu_Template::has_main_menu() const {
    return AnyMenuPageContains(pages, {ML_GO_CHAPTER_MENU, ML_GO_SETTINGS_MENU});
}
bool Tmenu_Template::has_chapter_menu() const {
    return AnyMenuPageContains(pages, {ML_PLAY_CHAPTER});
}
bool Tmenu_Template::has_audio_menu() const {
    return AnyMenuPageContains(pages, {ML_SET_AUD, ML_SET_STT});
}

std::string Tmenu_Template::friendly_name() {
    // Tested first because Getbest_name adds an entry to an empty list. With pages present, that
    // entry would make Fully_loaded() true and a full load would return without reading the file.
    if (localized_names.Count() == 0) return {};
    return localized_names.Getbest_name(locale).template_name;
}

int Tmenu_Template::getLocation_count(EMenuLocation loc) const {
    return pages.Getbutton_count(loc);
}

TMenuPoint Tmenu_Template::Getmax_video_bullet_size(EMenuLocation loc) const {
    TMenuPoint size;
    for (int i = 0; i < static_cast<int>(pages.Count()); ++i) {
        const TMenuPoint p = pages.Page(i)->Getmax_video_bullet_size(loc);
        // Width and height are raised separately, so the result may match no single bullet: 100x80
        // and 90x120 give 100x120.
        size.X = std::max(size.X, p.X);
        size.Y = std::max(size.Y, p.Y);
    }
    return size;
}

int Tmenu_Template::cust_count() const {
    int count = 0;
    for (int i = 0; i < static_cast<int>(pages.Count()); ++i) {
        const TMenu_Scene& page = *pages.Page(i);
        for (int b = 0; b < static_cast<int>(page.blocks.Count()); ++b)
            for (int g = 0; g < static_cast<int>(page.blocks.Items(b)->Gfx.Count()); ++g)
                count += page.blocks.Items(b)->Gfx.Gfx(g)->customizable();
        for (int a = 0; a < static_cast<int>(page.audios.Count()); ++a)
            count += page.audios.Items(a)->customizable();
    }
    return count;
}

// The pointers handed out still belong to localized_names and must not be used after those entries
// are removed. A null list only asks for the count, but it needs a typed pointer, as a bare
// nullptr fits both overloads.
int Tmenu_Template::get_available_locales(
    std::vector<std::pair<std::string, TLocalized_name*>>* Dest) {
    if (Dest) {
        Dest->clear();
        for (int i = 0; i < static_cast<int>(localized_names.Count()); ++i)
            Dest->emplace_back(localized_names.Items(i)->locale_name, localized_names.Items(i));
    }
    return static_cast<int>(localized_names.Count());
}

int Tmenu_Template::get_available_locales(std::vector<TLocalized_name*>* Dest) {
    if (Dest) {
        Dest->clear();
        for (int i = 0; i < static_cast<int>(localized_names.Count()); ++i)
            Dest->push_back(localized_names.Items(i));
    }
    return static_cast<int>(localized_names.Count());
}

// Setting locale does not reach the pages by itself; this call passes it on to each of them.
void Tmenu_Template::Select_Locale() {
    for (int i = 0; i < static_cast<int>(pages.Count()); ++i)
        pages.Page(i)->Select_with_locale(locale);
}

double Tmenu_Template::Estimate_duration(int nChapters, int nAudio, int nStt) const {
    const int count = static_cast<int>(pages.Count());
    if (count == 0) return 0;
    // A single audio track without subtitles leaves nothing to choose. The test uses the caller's
    // nStt, before it may be zeroed below.
    if (nAudio == 1 && nStt == 0) nAudio = 0;
    if (nChapters == 1 || pages.Getbutton_count(ML_PLAY_CHAPTER) == 0) nChapters = 0;
    if (pages.Getbutton_count(ML_SET_AUD) == 0) nAudio = 0;
    // Like the checks above, this drops a demand that no page has buttons for; the loop below
    // could never bring it down to zero.
    if (pages.Getbutton_count(ML_SET_STT) == 0) nStt = 0;

    double total = 0;
    // One showing of a page serves all its button types at once. Counts may fall below zero, which
    // the loop treats as done.
    const auto take = [&](const TMenu_Buttons& b, const TMenu_Scene& page) {
        total += page.total_duration();
        nChapters -= b.Gettype_count(ML_PLAY_CHAPTER);
        nAudio -= b.Gettype_count(ML_SET_AUD);
        nStt -= b.Gettype_count(ML_SET_STT);
    };
    int i = 0;
    // Goes round the pages until the demand is met, adding a page's duration again each time it is
    // reused. With one page of 6 chapter buttons, 20 chapters go 14, 8, 2, -4, so its duration
    // counts four times.
    while (nChapters > 0 || nAudio > 0 || nStt > 0) {
        const TMenu_Scene* page = pages.Page(i);
        if (nChapters > 0 && page->buttons.Gettype_count(ML_PLAY_CHAPTER) > 0) {
            take(page->buttons, *page);
            i = (i + 1) % count;
            // After a chapter page is taken, the page that follows is looked at in this pass for
            // audio and subtitle buttons only.
            page = pages.Page(i);
        }
        if ((nAudio > 0 || nStt > 0) && (page->buttons.Gettype_count(ML_SET_AUD) > 0 ||
                                         page->buttons.Gettype_count(ML_SET_STT) > 0))
            take(page->buttons, *page);
        i = (i + 1) % count;
    }
    // Pages of these styles are added once each, whatever the numbers of chapters and tracks.
    for (int p = 0; p < count; ++p) {
        const EMenuStyle style = pages.Page(p)->style();
        if (style == MNUS_ROOT || style == MNUS_TRANSITION || style == MNUS_BONUS)
            total += pages.Page(p)->total_duration();
    }
    return total;
}

double Tmenu_Template::Estimate_VMG_menus_duration(int nTitles) const {
    const int count = static_cast<int>(pages.Count());
    if (count == 0 || pages.Getbutton_count(ML_PLAY_EPISODE) == 0) return 0;
    double total = 0;
    // A walk over every page that lowers nothing would never end: then the sum so far is the
    // answer.
    while (nTitles > 0) {
        const int before = nTitles;
        // Stops in mid-walk once the titles are placed: 10 titles on two title pages of 4 buttons
        // go 6, 2, then -2 on the first page again, three durations in all.
        for (int i = 0; i < count && nTitles > 0; ++i) {
            const TMenu_Scene& page = *pages.Page(i);
            if (page.style() != MNUS_TITLE) continue;
            total += page.total_duration();
            nTitles -= page.buttons.Gettype_count(ML_PLAY_EPISODE);
        }
        if (nTitles == before) break;
    }
    return total;
}

void Tmenu_Template::Assign(const Tmenu_Template& source) {
    if (&source == this) return;
    pages.Assign(source.pages);
    Path = source.Path;
    // Names are copied through their property tables, so a new field of TLocalized_name must be
    // listed there to be carried along.
    CopyPublishedProps(source.localized_names, localized_names);
    file_name = source.file_name;
    TypeSettings.Assign(source.TypeSettings);
    locale = source.locale;
    First = source.First;
}

// Leaves locale and First as they are. As file_name is emptied too, it must be set again before
// the next load.
void Tmenu_Template::Clear() {
    pages.Clear();
    localized_names.Clear();
    TypeSettings.Clear();
    Path.clear();
    file_name.clear();
}

const PropertyTable& Tmenu_Template::Table() {
    using T = Tmenu_Template;
    // LoadFromFile skips "pages" or "TypeSettings" by these exact names, so a rename here must be
    // made there too.
    static const PropertyTable table("Tmenu_Template",
                                     {
                                         Prop("localized_names", &T::localized_names),
                                         Prop("TypeSettings", &T::TypeSettings),
                                         Prop("pages", &T::pages),
                                         Prop("First", &T::First),
                                     });
    return table;
}

} // namespace pelvor
