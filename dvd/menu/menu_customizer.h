// The user's choice for one customizable item of a template page style: another picture,
// video, sound or text, or its removal; and a chapter's background and button text. The menu
// encoder applies them to the graphics and audio sources of the pages it fills.
#pragma once

#include <cstdint>
#include <string>

#include "dvd/menu/audio_source.h"
#include "dvd/menu/menu_graphic.h"
#include "dvd/menu/time_slices.h"

namespace pelvor {

class TTypeSettingEntry;
class TTypeSettingList;

enum Esnap_action { SNAPACTION_NOCHANGES, SNAPACTION_DELETE, SNAPACTION_REPLACE };
inline constexpr std::string_view kSnapActionNames[] = {"SNAPACTION_NOCHANGES", "SNAPACTION_DELETE",
                                                        "SNAPACTION_REPLACE"};
constexpr std::span<const std::string_view> EnumNames(Esnap_action) {
    return kSnapActionNames;
}

class TMenu_customizer : public TMenu_Graphic {
public:
    Esnap_action cust_action() const { return Fcust_action; }
    void Setcust_action(Esnap_action value) { Fcust_action = value; }
    EMenuStyle menu_style() const { return Fmenu_style; }
    void Setmenu_style(EMenuStyle value) { Fmenu_style = value; }
    // The type of the template item customised.
    EGraphicType original_type() const { return Foriginal_type; }
    void Setoriginal_type(EGraphicType value) { Foriginal_type = value; }
    const std::string& Unique_ID() const { return FUnique_ID; }
    void SetUnique_ID(std::string value) { FUnique_ID = std::move(value); }
    // The source ranges a video plays.
    TTime_Slices time_slices;

    // The value becomes the user's replacement.
    void Setvalue(std::string value) override;
    // The time slices start there too.
    void Setsrc_start_time(double value) override;

    virtual std::string text_value() const;
    virtual bool text_overflow() const;
    virtual void Settext_value(std::string value);
    // Measures the text in its box at the size it renders: sets text_overflow when it does
    // not fit (never when it cannot be measured).
    virtual void fit(TTypeSettingList& styles);
    // True when `text` in the style fits the box (or there is no text or no box).
    virtual bool check_fit(TTypeSettingList& styles, const std::string& text,
                           const std::string& style_name) const;
    // No text is ever shortened: both answer false. text_reduce gives the style of that name
    // (none when no style has it) and its font size as old and new size; text_truncate the
    // current text as old text and leaves new_text alone.
    virtual bool text_reduce(TTypeSettingList& styles, TTypeSettingEntry*& style, double& new_size,
                             double& old_size) const;
    virtual bool text_truncate(TTypeSettingList& styles, std::string& old_text,
                               std::string& new_text) const;

    // Graphic equality plus type customised, action and style (the time slices do not count).
    bool Equal(const TLoadable_element& other) const override;
    // The like-named published properties and the source size; from a customisation also
    // Unique_ID, from a plain graphic its type as original_type. The action stays unless
    // the source has one.
    void Assign(const TLoadable_element& source);

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

protected:
    // The frame the text of the box is measured in.
    virtual std::int32_t FitWidth() const { return Width(); }
    virtual std::int32_t FitHeight() const { return Height(); }
    bool Overflows(TTypeSettingList& styles, const std::string& text,
                   const std::string& style_name) const;
    void SetOverflow(bool value) { Ftext_overflow = value; }
    bool OverflowFlag() const { return Ftext_overflow; }

private:
    Esnap_action Fcust_action = SNAPACTION_NOCHANGES;
    EMenuStyle Fmenu_style = MNUS_UNSPECIFIED;
    EGraphicType Foriginal_type = GT_TEXT;
    bool Ftext_overflow = false;
    std::string FUnique_ID;
};

// A chapter: its own value, type, geometry and style describe the background picture or
// video; the text of its button is kept apart.
class TChapter_customizer : public TMenu_customizer {
public:
    bool Active() const { return FActive; }
    void SetActive(bool value) { FActive = value; }
    Esnap_action text_action() const { return Ftext_action; }
    void Settext_action(Esnap_action value) { Ftext_action = value; }
    const std::string& text_style() const { return Ftext_style; }
    void Settext_style(std::string value) { Ftext_style = std::move(value); }
    bool have_text() const { return Fhave_text; }
    void Sethave_text(bool value) { Fhave_text = value; }
    bool have_bg() const { return Fhave_bg; }
    void Sethave_bg(bool value) { Fhave_bg = value; }
    std::int32_t text_width() const { return Ftext_width; }
    void Settext_width(std::int32_t value) { Ftext_width = value; }
    std::int32_t text_height() const { return Ftext_height; }
    void Settext_height(std::int32_t value) { Ftext_height = value; }

    std::string text_value() const override { return Ftext_value; }
    // Stores the text as the user's replacement.
    void Settext_value(std::string value) override;
    bool text_overflow() const override { return Fhave_text && OverflowFlag(); }
    void fit(TTypeSettingList& styles) override;
    bool text_reduce(TTypeSettingList& styles, TTypeSettingEntry*& style, double& new_size,
                     double& old_size) const override;
    bool text_truncate(TTypeSettingList& styles, std::string& old_text,
                       std::string& new_text) const override;
    bool Equal(const TLoadable_element& other) const override;

    // Takes over a template graphic: a text graphic gives the button text and its box, a
    // picture or video the background.
    void Cust_Init(const TMenu_Graphic& Cust);

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

protected:
    std::int32_t FitWidth() const override { return Ftext_width; }
    std::int32_t FitHeight() const override { return Ftext_height; }

private:
    bool FActive = false;
    Esnap_action Ftext_action = SNAPACTION_NOCHANGES;
    std::string Ftext_style;
    std::string Ftext_value;
    bool Fhave_text = false;
    bool Fhave_bg = false;
    std::int32_t Ftext_height = 0;
    std::int32_t Ftext_width = 0;
};

// Applying a customisation: each answers whether the item is to be removed from its page.
bool map_snap(TMenu_Graphic& graphic, const TMenu_customizer& snap);
bool map_chapter(TMenu_Graphic& graphic, const TChapter_customizer& Chapter);
bool map_snap(Taudio_source& source, const TMenu_customizer& snap);

} // namespace pelvor
