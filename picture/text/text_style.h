// Text styles: how a piece of subtitle or menu text looks (font, size, colours, outline,
// shadow, alignment, margins, spacing, wrapping, code page, and the render resolution its
// sizes refer to). Styles live in lists made for subtitles or for menu text. They persist
// through their declared properties and as option lines ("StyleName.Key=Value") that the
// subtitle renderer takes as style overrides.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/declared_properties.h"
#include "foundation/selectable_collection.h"
#include "picture/core/color_records.h"
#include "picture/core/picture_record.h"

namespace pelvor {

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
std::span<const std::string_view> EnumNames(TFontStyle);
using TFontStyles = TSet<TFontStyle>;

class TZELFont : public TPersistent {
public:
    const std::string& name() const { return Fname; }
    const std::string& file_name() const { return Ffile_name; }
    double size() const { return Fsize; }
    TFontStyles style() const { return Fstyle; }
    void Setname(std::string value);
    void Setfile_name(std::string value);
    void Setsize(double value);
    void Setstyle(TFontStyles value);
    // The file name without marking the font modified (path rebasing of a list).
    void Replacefile_name(std::string value) { Ffile_name = std::move(value); }

    bool Modified() const { return FModified; }
    void ClearModified() { FModified = false; }
    // Copies the four values into Dest; marks this font (the source) modified.
    void AssignTo(TZELFont& Dest);

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    bool FModified = false;
    std::string Fname;
    std::string Ffile_name;
    double Fsize = 0;
    TFontStyles Fstyle;
};

enum EAlignment : std::int32_t {
    TOP_LEFT,
    TOP_CENTER,
    TOP_RIGHT,
    MIDDLE_LEFT,
    MIDDLE_CENTER,
    MIDDLE_RIGHT,
    BOTTOM_LEFT,
    BOTTOM_CENTER,
    BOTTOM_RIGHT
};
std::span<const std::string_view> EnumNames(EAlignment);
// "LEFT TOP" ... "RIGHT BOTTOM", in the enumeration's order.
std::string_view AlignmentLabel(EAlignment value);
// The subtitle scripts' legacy numbering: 1-3 bottom, 5-7 top, 9-11 middle.
int LegacyAlignment(EAlignment value);

enum E_Wrap_Style : std::int32_t {
    WS_SMART_EVEN,
    WS_EOL_WORDWRAP,
    WS_NO_WORDWRAP,
    WS_BOTTOM_WIDER
};
std::span<const std::string_view> EnumNames(E_Wrap_Style);

enum E_TypeSettingList_Usage { TSU_SUBTITLE, TSU_VIDEO };
std::span<const std::string_view> EnumNames(E_TypeSettingList_Usage);

class TTypeSettingList;

// Option lines: "key=value" texts.
using TOptionLines = std::vector<std::string>;

class TTypeSettingEntry : public TSelectableCollectionItem {
public:
    TTypeSettingEntry();

    // The defaults of a new style (the modified flag untouched).
    void SetDefaults();
    void SetMirolanDefaults() {}

    TTypeSettingList* List() const;
    bool Modified() const { return FModified || FFont->Modified(); }
    void ClearChangeFlag();
    // Another style of the same list has this name (case ignored).
    bool StyleExist(std::string_view aName) const;

    // --- properties --------------------------------------------------------------------
    const std::string& Name() const { return FName; }
    void SetName(std::string value);
    bool Default_style() const { return FDefault_style; }
    void SetDefault_style(bool value);
    std::string AssStyleName;
    std::int32_t RenderResX() const { return FRenderResX; }
    void SetRenderResX(std::int32_t value);
    std::int32_t RenderResY() const { return FRenderResY; }
    void SetRenderResY(std::int32_t value);
    bool Bitmap32Renderer() const { return FBitmap32Renderer; }
    void SetBitmap32Renderer(bool value);
    TZELFont& Font() const { return *FFont; }
    void SetFont(const TZELFont* value);
    std::int32_t CodePage() const { return FCodePage; }
    void SetCodePage(std::int32_t value);
    bool RTLReadingOrder() const { return FRTLReadingOrder; }
    void SetRTLReadingOrder(bool value);
    std::string background() const;
    void Setbackground(std::string value);
    std::string outline() const;
    void Setoutline(std::string value);
    std::string shadow() const;
    void Setshadow(std::string value);
    std::string text() const;
    void Settext(std::string value);
    std::int32_t LeftMargin() const { return FLeftMargin; }
    void SetLeftMargin(std::int32_t value);
    std::int32_t RightMargin() const { return FRightMargin; }
    void SetRightMargin(std::int32_t value);
    std::int32_t VertMargin() const { return FVertMargin; }
    void SetVertMargin(std::int32_t value);
    // A stored value outside the enumeration reads (and is stored back) as BOTTOM_CENTER.
    EAlignment Align() const;
    void SetAlign(EAlignment value);
    std::int32_t OutlineSize() const { return FOutlineSize; }
    void SetOutlineSize(std::int32_t value);
    std::int32_t ShadowOffset() const { return FShadowOffset; }
    void SetShadowOffset(std::int32_t value);
    EAlignment ShadowAlign() const;
    void SetShadowAlign(EAlignment value);
    bool OpaqueBox() const { return FOpaqueBox; }
    void SetOpaqueBox(bool value);
    std::int32_t ScaleX() const { return FScaleX; }
    void SetScaleX(std::int32_t value);
    std::int32_t ScaleY() const { return FScaleY; }
    void SetScaleY(std::int32_t value);
    std::int32_t Angle() const { return FAngle; }
    void SetAngle(std::int32_t value);
    double CharSpacing() const { return FCharSpacing; }
    void SetCharSpacing(double value);
    double LineSpacing() const { return FLineSpacing; }
    void SetLineSpacing(double value);
    std::int32_t LineBreak() const { return FLineBreak; }
    void SetLineBreak(std::int32_t value);
    E_Wrap_Style WrapStyle() const { return FWrapStyle; }
    void SetWrapStyle(E_Wrap_Style value);
    bool FullConnexity() const { return FFullConnexity; }
    void SetFullConnexity(bool value);
    std::int32_t AntiAlias() const { return FAntiAlias; }
    void SetAntiAlias(std::int32_t value);
    double ShadowRadius() const { return FShadowRadius; }
    void SetShadowRadius(double value);
    std::int32_t ShadowSharpness() const { return FShadowSharpness; }
    void SetShadowSharpness(std::int32_t value);

    // --- colours and derived values (not streamed) ---------------------------------------
    TBGRA TextColor() const { return FTextColor; }
    void SetTextColor(TBGRA value);
    TBGRA OutlineColor() const { return FOutlineColor; }
    void SetOutlineColor(TBGRA value);
    TBGRA BackGroundColor() const { return FBackGroundColor; }
    void SetBackGroundColor(TBGRA value);
    TBGRA ShadowColor() const { return FShadowColor; }
    void SetShadowColor(TBGRA value);
    float TextOpacityPercent() const { return OpacityPercent(FTextColor); }
    void SetTextOpacityPercent(float value) { SetOpacityPercent(FTextColor, value); }
    float OutlineOpacityPercent() const { return OpacityPercent(FOutlineColor); }
    void SetOutlineOpacityPercent(float value) { SetOpacityPercent(FOutlineColor, value); }
    float BackgroundOpacityPercent() const { return OpacityPercent(FBackGroundColor); }
    void SetBackgroundOpacityPercent(float value) { SetOpacityPercent(FBackGroundColor, value); }
    float ShadowOpacityPercent() const { return OpacityPercent(FShadowColor); }
    void SetShadowOpacityPercent(float value) { SetOpacityPercent(FShadowColor, value); }
    std::int32_t ass_border() const { return FOpaqueBox ? 3 : 1; }
    void Setass_border(std::int32_t value) { FOpaqueBox = value == 3; }
    // The numeric-keypad alignment (7 8 9 / 4 5 6 / 1 2 3).
    std::int32_t ass_align() const;
    void Setass_align(std::int32_t value);
    std::string NameWithCp() const;

    // --- operations ------------------------------------------------------------------------
    TPictureRect RenderRect() const { return {0, 0, FRenderResX, FRenderResY}; }
    std::int32_t GetReScaledX(std::int32_t X) const;
    std::int32_t GetReScaledY(std::int32_t Y) const;
    // Brings the style's sizes to another render resolution; 0 keeps a coordinate.
    void ScaleRenderResolution(std::int32_t NewRenderResX, std::int32_t NewRenderResY);
    // The nearest of the text, outline, shadow and background colours.
    TBGRA NearestColor(TBGRA Source) const;
    void ToOptions(TOptionLines& Options);
    // Options read back; the first line names the style: "[AssStyleName]".
    void FromOptions(const TOptionLines& Options);
    // Copies every value (not the modified flag) into Dest; marks this style modified.
    void AssignTo(TTypeSettingEntry& Dest);

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    static float OpacityPercent(TBGRA color) { return color.A * 100.0f / 255.0f; }
    void SetOpacityPercent(TBGRA& color, float percent);
    template <typename T> void Store(T& field, const T& value) {
        if (field == value) return;
        field = value;
        FModified = true;
    }
    std::string OptionKey(std::string_view key) const;

    mutable EAlignment FAlign = BOTTOM_CENTER;
    TBGRA FTextColor;
    TBGRA FOutlineColor;
    TBGRA FBackGroundColor;
    TBGRA FShadowColor;
    std::string FName;
    std::int32_t FCodePage = 0;
    std::int32_t FShadowOffset = 0;
    bool FOpaqueBox = false;
    std::int32_t FAngle = 0;
    std::int32_t FScaleX = 0;
    std::int32_t FOutlineSize = 0;
    std::int32_t FLineBreak = 0;
    std::int32_t FScaleY = 0;
    std::unique_ptr<TZELFont> FFont;
    mutable EAlignment FShadowAlign = BOTTOM_RIGHT;
    E_Wrap_Style FWrapStyle = WS_SMART_EVEN;
    std::int32_t FLeftMargin = 0;
    double FCharSpacing = 0;
    double FLineSpacing = 0;
    std::int32_t FVertMargin = 0;
    std::int32_t FRightMargin = 0;
    bool FFullConnexity = false;
    bool FModified = false;
    std::int32_t FRenderResX = 0;
    std::int32_t FRenderResY = 0;
    bool FRTLReadingOrder = false;
    float FRescaleX = 1;
    float FRescaleY = 1;
    std::int32_t FAntiAlias = 0;
    double FShadowRadius = 0;
    std::int32_t FShadowSharpness = 0;
    bool FBitmap32Renderer = false;
    bool FDefault_style = false;
};

class TTypeSettingList : public TSelectableCollection {
public:
    explicit TTypeSettingList(E_TypeSettingList_Usage aUsage = TSU_SUBTITLE);

    bool casesensitive = true;
    E_TypeSettingList_Usage Usage = TSU_SUBTITLE;

    // A new style with its defaults.
    TTypeSettingEntry& Add();
    TTypeSettingEntry& AddItem() override { return Add(); }
    TTypeSettingEntry* GetSettings(int Index) const;
    void Assign(const TTypeSettingList& Source);

    // The last style of the name; I = -1 when there is none.
    bool FindSettingIndex(std::string_view Name, int& I) const;
    TTypeSettingEntry* GetSettingOf(std::string_view Name) const;
    TTypeSettingEntry* GetUsedSetting(std::string_view Name);
    // An empty list first gets a style.
    TTypeSettingEntry* GetDefaultSetting();
    std::string default_style_name() const;
    void Setdefault_style_name(std::string_view Name);

    bool Modified() const;
    void ClearModifiedFlag();
    void Merge(const TTypeSettingList& Source, bool overwrite_duplicate);
    void override_duplicates(const TTypeSettingList& Source);
    void ToOptions(TOptionLines& Options);
    void make_path_absolute(const std::string& load_path);
    void make_path_relative(const std::string& load_path);
    // The styles whose font names a file; their names go to Fl when given.
    int Build_File_List(std::vector<std::string>* Fl) const;

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

} // namespace pelvor
