/*
 * Records what the user wants done to one menu item and later writes it onto that item. Assign,
 * Cust_Init and the setters gather the choice; map_snap and map_chapter read its action, then
 * empty, overwrite or leave the target and answer whether it should go. Storing a value marks it
 * as a replacement, so code that wants another action must set it after the value. fit measures a
 * text and stores the outcome, on which text_overflow relies until the next fit.
 */
#include "dvd/menu/menu_customizer.h"

#include "foundation/published_props_compare.h"
#include "picture/text/ass_track.h"

namespace pelvor {
namespace {

// Equal published properties, except those named.
bool SameCustomizerProps(const TLoadable_element& a, const TLoadable_element& b,
                         const std::vector<std::string>& ignored) {
    TPropDifferences differences;
    return !DiffPublishedProps(&a, &b, differences, true, &ignored);
}

// The box a text takes in a copy of the named style rendered into a frame of the given size;
// false when it cannot be measured.
bool MeasureMenuText(TTypeSettingList& styles, const std::string& text,
                     const std::string& style_name, std::int32_t width, std::int32_t height,
                     TPictureRect& box) {
    const TTypeSettingEntry* used = styles.GetUsedSetting(style_name);
    if (!used) return false;
    // The render size is set on a copy, because writing it to the entry held by styles would
    // change that entry for its other users.
    TTypeSettingEntry style;
    CopyPublishedProps(*used, style);
    style.AssStyleName = used->AssStyleName;
    style.SetRenderResX(width);
    style.SetRenderResY(height);
    Tass_track track(GlobalAssLib());
    return track.compute_rect(text, style, box);
}

// What every action does to an item: a deletion empties a customizable item and always
// removes it; a replacement changes only a customizable item (or any, when told); otherwise
// the item goes when it has no value left.
template <typename Item, typename Empty, typename Replace>
bool ApplySnapAction(Item& item, Esnap_action action, bool replace_any, Empty empty,
                     Replace replace) {
    const bool customizable = item.customizable();
    if (action == SNAPACTION_DELETE) {
        if (customizable) empty();
        // A fixed item keeps its contents but is still reported for removal.
        return true;
    }
    if (action == SNAPACTION_REPLACE && (customizable || replace_any)) replace();
    // Read after the replacement, so replacing with an empty value also removes the item. Under
    // SNAPACTION_NOCHANGES an item with a value stays and one without goes.
    return item.value().empty();
}

// The source fields a replacement carries over, besides the value.
template <typename Item> void TakeSnapSource(Item& item, const TMenu_customizer& snap) {
    item.Setsrc_stream_index(snap.src_stream_index());
    item.Setsrc_start_time(snap.src_start_time());
    item.Setsrc_width(snap.src_width());
    item.Setsrc_height(snap.src_height());
}

void EmptyGraphic(TMenu_Graphic& graphic) {
    graphic.Setvalue({});
    graphic.SetStyle({});
}

} // namespace

// A property copy that passes through here also turns the action into SNAPACTION_REPLACE, which is
// why Assign restores the old action and TMenu_Customizers::merge sets its own afterwards.
void TMenu_customizer::Setvalue(std::string value) {
    TMenu_Graphic::Setvalue(std::move(value));
    Fcust_action = SNAPACTION_REPLACE;
}

void TMenu_customizer::Setsrc_start_time(double value) {
    TMenu_Graphic::Setsrc_start_time(value);
    time_slices.Setstart_time(value);
}

std::string TMenu_customizer::text_value() const {
    return gfx_type() == GT_TEXT ? value() : std::string{};
}

// fit goes by the type of the template item, this by the current one: a text since replaced by a
// picture reports no overflow, even with the flag still set.
bool TMenu_customizer::text_overflow() const {
    return gfx_type() == GT_TEXT && Ftext_overflow;
}

void TMenu_customizer::Settext_value(std::string value) {
    if (gfx_type() == GT_TEXT) Setvalue(std::move(value));
}

bool TMenu_customizer::Overflows(TTypeSettingList& styles, const std::string& text,
                                 const std::string& style_name) const {
    TPictureRect box;
    if (!MeasureMenuText(styles, text, style_name, FitWidth(), FitHeight(), box)) return false;
    // Strictly larger: with a width of 200 and a height of 50, a text of 200 by 50 fits and one of
    // 201 by 50 overflows.
    return box.Width() > Width() || box.Height() > Height();
}

void TMenu_customizer::fit(TTypeSettingList& styles) {
    // Cleared first, so that a text emptied since the last call does not keep its old overflow.
    Ftext_overflow = false;
    if (!value().empty() && Width() != 0 && Height() != 0 && Foriginal_type == GT_TEXT)
        Ftext_overflow = Overflows(styles, value(), Style());
}

// Tries a text and style the caller is considering instead of the stored ones, and leaves the
// overflow flag alone.
bool TMenu_customizer::check_fit(TTypeSettingList& styles, const std::string& text,
                                 const std::string& style_name) const {
    return text.empty() || Width() == 0 || Height() == 0 || !Overflows(styles, text, style_name);
}

bool TMenu_customizer::text_reduce(TTypeSettingList& styles, TTypeSettingEntry*& style,
                                   double& new_size, double& old_size) const {
    style = styles.GetSettingOf(Style());
    old_size = new_size = style ? style->Font().size() : 0;
    return false;
}

bool TMenu_customizer::text_truncate(TTypeSettingList&, std::string& old_text, std::string&) const {
    old_text = text_value();
    return false;
}

// Fields kept out of the property table, such as the overflow flag, play no part, so entries
// differing only there are equal.
bool TMenu_customizer::Equal(const TLoadable_element& other) const {
    return SameCustomizerProps(*this, other, {"time_slices"});
}

void TMenu_customizer::Assign(const TLoadable_element& source) {
    // Saved because copying the value runs Setvalue, which would make a plain copy of a template
    // graphic look like the user's replacement.
    const Esnap_action action = Fcust_action;
    CopyPublishedProps(source, *this);
    Setsrc_width(source.src_width());
    Setsrc_height(source.src_height());
    // A customisation publishes its own action and original_type, so neither is corrected here.
    if (const auto* snap = dynamic_cast<const TMenu_customizer*>(&source)) {
        FUnique_ID = snap->FUnique_ID;
        return;
    }
    // Only the value's setter touched the action.
    Fcust_action = action;
    // A source that is not a graphic leaves original_type as it was; build_customizations sets it
    // for audio.
    if (const auto* graphic = dynamic_cast<const TMenu_Graphic*>(&source))
        Foriginal_type = graphic->gfx_type();
}

// The table drives both copying and comparison: a property added here is copied by Assign and
// counts in Equal unless it is named there as ignored.
const PropertyTable& TMenu_customizer::Table() {
    using C = TMenu_customizer;
    static const PropertyTable table(
        "TMenu_customizer",
        {
            Prop("original_type", &C::original_type, &C::Setoriginal_type),
            Prop("menu_style", &C::menu_style, &C::Setmenu_style),
            Prop("cust_action", &C::cust_action, &C::Setcust_action),
            Prop("time_slices", &C::time_slices),
        },
        &TMenu_Graphic::Table());
    return table;
}

// ---------------------------------------------------------------------------------------

void TChapter_customizer::Settext_value(std::string value) {
    Ftext_value = std::move(value);
    // cust_action, which governs the background, is left alone, so the text can be replaced while
    // the background stays.
    Ftext_action = SNAPACTION_REPLACE;
}

void TChapter_customizer::fit(TTypeSettingList& styles) {
    SetOverflow(false);
    if (!Ftext_value.empty() && Ftext_width != 0 && Ftext_height != 0)
        SetOverflow(Overflows(styles, Ftext_value, Ftext_style));
}

bool TChapter_customizer::text_reduce(TTypeSettingList& styles, TTypeSettingEntry*& style,
                                      double& new_size, double& old_size) const {
    style = styles.GetSettingOf(Ftext_style);
    old_size = new_size = style ? style->Font().size() : 0;
    return false;
}

bool TChapter_customizer::text_truncate(TTypeSettingList&, std::string& old_text,
                                        std::string&) const {
    old_text = Ftext_value;
    return false;
}

// The ignored flags and text box are what Cust_Init fills from the template; the text, its style,
// its action and Active still count.
bool TChapter_customizer::Equal(const TLoadable_element& other) const {
    return SameCustomizerProps(
        *this, other, {"time_slices", "have_bg", "have_text", "text_width", "text_height"});
}

void TChapter_customizer::Cust_Init(const TMenu_Graphic& Cust) {
    if (Cust.gfx_type() == GT_TEXT) {
        Fhave_text = true;
        // A text already present survives, while style and box follow the template each time. The
        // field is written directly because Settext_value would mark the template's text as the
        // user's replacement.
        if (Ftext_value.empty()) Ftext_value = Cust.value();
        Ftext_style = Cust.Style();
        Ftext_width = Cust.Width();
        Ftext_height = Cust.Height();
        return;
    }
    if (Cust.gfx_type() != GT_BITMAP && Cust.gfx_type() != GT_VIDEO) return;
    Fhave_bg = true;
    // Value, alpha and stream index are taken together, and only while the chapter has no
    // background value yet.
    if (value().empty()) {
        Setvalue(Cust.value());
        SetAlpha(Cust.Alpha());
        Setsrc_stream_index(Cust.src_stream_index());
    }
    SetStyle(Cust.Style());
    Setgfx_type(Cust.gfx_type());
    SetBounds(Cust.Left(), Cust.Top(), Cust.Width(), Cust.Height());
    Setsrc_loop(Cust.src_loop());
    Setname(Cust.name());
    Setcustomizable(Cust.customizable());
    Setconstant(Cust.constant());
    SetLocale(Cust.Locale());
    Setoriginal_type(Cust.gfx_type());
    Setsrc_width(Cust.src_width());
    Setsrc_height(Cust.src_height());
}

// text_value is bound to the field, not to Settext_value, so copying the properties does not by
// itself turn text_action into a replacement.
const PropertyTable& TChapter_customizer::Table() {
    using C = TChapter_customizer;
    static const PropertyTable table("TChapter_customizer",
                                     {
                                         Prop("have_bg", &C::have_bg, &C::Sethave_bg),
                                         Prop("have_text", &C::have_text, &C::Sethave_text),
                                         Prop("text_action", &C::text_action, &C::Settext_action),
                                         Prop("text_value", &C::Ftext_value),
                                         Prop("text_style", &C::text_style, &C::Settext_style),
                                         Prop("text_width", &C::text_width, &C::Settext_width),
                                         Prop("text_height", &C::text_height, &C::Settext_height),
                                         Prop("Active", &C::Active, &C::SetActive),
                                     },
                                     &TMenu_customizer::Table());
    return table;
}

// ---------------------------------------------------------------------------------------

bool map_snap(TMenu_Graphic& graphic, const TMenu_customizer& snap) {
    return ApplySnapAction(
        graphic, snap.cust_action(), false, [&] { EmptyGraphic(graphic); },
        [&] {
            graphic.Setvalue(snap.value());
            // An empty style leaves the graphic its own. Position and size are not touched, so the
            // replacement appears in the template's box.
            if (!snap.Style().empty()) graphic.SetStyle(snap.Style());
            graphic.SetAlpha(snap.Alpha());
            graphic.Setgfx_type(snap.fix_gfx_type());
            TakeSnapSource(graphic, snap);
        });
}

bool map_chapter(TMenu_Graphic& graphic, const TChapter_customizer& Chapter) {
    // The type of the graphic picks the half of the chapter that applies. SNAPACTION_REPLACE
    // writes the text even onto a graphic that is not customizable, because replace_any is true
    // here, but leaves a fixed picture unchanged.
    if (graphic.gfx_type() == GT_TEXT)
        return ApplySnapAction(
            graphic, Chapter.text_action(), true, [&] { EmptyGraphic(graphic); },
            [&] {
                graphic.Setvalue(Chapter.text_value());
                if (!Chapter.text_style().empty()) graphic.SetStyle(Chapter.text_style());
            });
    return ApplySnapAction(
        graphic, Chapter.cust_action(), false, [&] { EmptyGraphic(graphic); },
        [&] {
            graphic.Setvalue(Chapter.value());
            graphic.SetAlpha(Chapter.Alpha());
            graphic.Setgfx_type(Chapter.gfx_type());
            TakeSnapSource(graphic, Chapter);
        });
}

bool map_snap(Taudio_source& source, const TMenu_customizer& snap) {
    return ApplySnapAction(
        source, snap.cust_action(), false, [&] { source.Setvalue({}); },
        [&] {
            source.Setvalue(snap.value());
            TakeSnapSource(source, snap);
        });
}

} // namespace pelvor
