/*
 * Holds how subtitle text looks and carries it between live fields, key=value option lines and
 * named property tables. A list holds style entries, and an entry owns one font object with a
 * modified flag of its own. ToOptions and FromOptions share key names and a style prefix, so a key
 * changed in one has to change in the other. An entry reaches its list through List() to find a
 * free name, keep one default and learn the usage, which is why Add sets the defaults again after
 * insertion. Name lookups in the list go through FindSettingIndex.
 */
#include "picture/text/text_style.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <optional>

#include "foundation/code_pages.h"
#include "foundation/locale_info.h"
#include "foundation/path_names.h"
#include "foundation/unicode_text.h"
#include "picture/core/color_text.h"
#include "picture/text/ass_library.h"
#include "picture/text/font_catalogue.h"
#include "picture/text/option_numbers.h"

namespace pelvor {
namespace {

constexpr std::string_view kFontStyleNames[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
// The alignment value indexes the labels and both number tables directly, so a change in the
// enumeration's order has to be repeated in all of them.
constexpr std::string_view kAlignmentNames[] = {"TOP_LEFT",    "TOP_CENTER",    "TOP_RIGHT",
                                                "MIDDLE_LEFT", "MIDDLE_CENTER", "MIDDLE_RIGHT",
                                                "BOTTOM_LEFT", "BOTTOM_CENTER", "BOTTOM_RIGHT"};
constexpr std::string_view kAlignmentLabels[] = {"LEFT TOP",    "CENTER TOP",    "RIGHT TOP",
                                                 "LEFT MIDDLE", "CENTER MIDDLE", "RIGHT MIDDLE",
                                                 "LEFT BOTTOM", "CENTER BOTTOM", "RIGHT BOTTOM"};
// Legacy script numbers and numeric-keypad numbers, in the enumeration's order.
constexpr std::array<int, 9> kLegacyAlignment = {5, 6, 7, 9, 10, 11, 1, 2, 3};
// TOP_LEFT is 7 here but 5 in the legacy table, while the bottom row is 1, 2, 3 in both. Mixing
// the tables up therefore shows only in the upper two rows.
constexpr std::array<int, 9> kKeypadAlignment = {7, 8, 9, 4, 5, 6, 1, 2, 3};
constexpr std::string_view kWrapStyleNames[] = {"WS_SMART_EVEN", "WS_EOL_WORDWRAP",
                                                "WS_NO_WORDWRAP", "WS_BOTTOM_WIDER"};
constexpr std::string_view kUsageNames[] = {"TSU_SUBTITLE", "TSU_VIDEO"};

// Used for new styles, for options without a FontName, and by ToOptions when neither the family
// nor its file can be found.
constexpr std::string_view kDefaultFontName = "Arial";

bool ValidAlignment(int value) {
    return value >= TOP_LEFT && value <= BOTTOM_RIGHT;
}

// Inverse of the two number tables: the index of the match is the alignment. Legacy 10 sits at
// index 4 and gives MIDDLE_CENTER; legacy 4 is in no slot and gives nothing.
std::optional<EAlignment> FromTable(const std::array<int, 9>& table, int number) {
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i] == number) return static_cast<EAlignment>(i);
    return std::nullopt;
}

std::string Flag(bool value) {
    return value ? "1" : "0";
}

// Option lines as a key lookup: the value of the last line of a key.
class OptionReader {
public:
    // Keeps a reference to the lines, so the reader must not outlive them. The prefix is empty or
    // a style name with its dot.
    explicit OptionReader(const TOptionLines& lines, std::string prefix)
        : lines_(lines), prefix_(std::move(prefix)) {}
    std::optional<std::string> Value(std::string_view key) const {
        // The "=" belongs to the compared text, so that "Outline" does not match a line starting
        // "OutlineColour=".
        const std::string wanted = prefix_ + std::string(key) + "=";
        std::optional<std::string> value;
        // The scan runs to the end instead of stopping at a match, which lets a later line
        // override an earlier one. Prefix and key are compared without regard to case.
        for (const std::string& line : lines_)
            if (line.size() >= wanted.size() &&
                CompareIgnoringCase(std::string_view(line).substr(0, wanted.size()), wanted) == 0)
                value = line.substr(wanted.size());
        return value;
    }
    // A missing key and an unreadable number both give the fallback.
    std::int64_t Integer(std::string_view key, std::int64_t fallback) const {
        const auto text = Value(key);
        const auto number = text ? ParseOptionInteger(*text) : std::nullopt;
        return number.value_or(fallback);
    }
    // Empty for a missing key as well as for a malformed number; a caller that must tell them
    // apart also asks Value, as the margins in FromOptions do.
    std::optional<double> Float(std::string_view key) const {
        const auto text = Value(key);
        return text ? ParseOptionFloat(*text) : std::nullopt;
    }
    // Only the exact text "1" counts as set, which is what the free Flag function writes for true.
    bool Flag(std::string_view key) const { return Value(key) == "1"; }

private:
    const TOptionLines& lines_;
    std::string prefix_;
};

// Rewrites the first line that starts with the key, so it keeps its place and repeated writes do
// not lengthen the list; a new key goes to the end.
void SetOption(TOptionLines& lines, const std::string& key, const std::string& value) {
    const std::string head = key + "=";
    for (std::string& line : lines)
        if (line.compare(0, head.size(), head) == 0) {
            line = head + value;
            return;
        }
    lines.push_back(head + value);
}

// Limits to 0..65535: -5 becomes 0 and 70000 becomes 65535.
std::int32_t ClampWord(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, 65535));
}

// Saturates before narrowing, so a huge option value ends at the 32-bit limit instead of wrapping.
std::int32_t ClampInt(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

// The argument of the EnumNames overloads only selects the enumeration; its value is ignored.
std::span<const std::string_view> EnumNames(TFontStyle) {
    return kFontStyleNames;
}
std::span<const std::string_view> EnumNames(EAlignment) {
    return kAlignmentNames;
}
std::span<const std::string_view> EnumNames(E_Wrap_Style) {
    return kWrapStyleNames;
}
std::span<const std::string_view> EnumNames(E_TypeSettingList_Usage) {
    return kUsageNames;
}

// A value outside the enumeration gets the bottom centre label instead of reading past the table.
std::string_view AlignmentLabel(EAlignment value) {
    return ValidAlignment(value) ? kAlignmentLabels[value] : kAlignmentLabels[BOTTOM_CENTER];
}

// BOTTOM_CENTER gives 2 and TOP_CENTER 6; an invalid value is treated as BOTTOM_CENTER.
int LegacyAlignment(EAlignment value) {
    return kLegacyAlignment[ValidAlignment(value) ? value : BOTTOM_CENTER];
}

// --- fonts -------------------------------------------------------------------------------

void TZELFont::Setname(std::string value) {
    // Assigning the present value leaves the modified flag alone. The other font setters follow
    // the same rule.
    if (Fname == value) return;
    Fname = std::move(value);
    FModified = true;
}

void TZELFont::Setfile_name(std::string value) {
    if (Ffile_name == value) return;
    Ffile_name = std::move(value);
    FModified = true;
}

void TZELFont::Setsize(double value) {
    // Exact comparison, so the smallest change in size counts as an edit.
    if (Fsize == value) return;
    Fsize = value;
    FModified = true;
}

void TZELFont::Setstyle(TFontStyles value) {
    if (Fstyle == value) return;
    Fstyle = value;
    FModified = true;
}

void TZELFont::AssignTo(TZELFont& Dest) {
    // Going through the setters marks Dest modified only where a value really differs.
    Dest.Setfile_name(Ffile_name);
    Dest.Setname(Fname);
    Dest.Setsize(Fsize);
    Dest.Setstyle(Fstyle);
    FModified = true;
}

const PropertyTable& TZELFont::Table() {
    // Built once, on the first call. The properties name the fields themselves rather than the
    // setters, so values written through the table do not raise FModified.
    static const PropertyTable table("TZELFont", {
                                                     Prop("name", &TZELFont::Fname),
                                                     Prop("file_name", &TZELFont::Ffile_name),
                                                     Prop("size", &TZELFont::Fsize),
                                                     Prop("style", &TZELFont::Fstyle),
                                                 });
    return table;
}

// --- styles ------------------------------------------------------------------------------

TTypeSettingEntry::TTypeSettingEntry() : FFont(std::make_unique<TZELFont>()) {
    // Needs FFont, which the initializer has already created, because the defaults are written
    // into it.
    SetDefaults();
}

// Null when the entry is in no collection or in one of another type; callers have to check.
TTypeSettingList* TTypeSettingEntry::List() const {
    return dynamic_cast<TTypeSettingList*>(Collection());
}

// Writes the fields directly instead of through the setters. The name and the renderer choice
// depend on the list, so the result differs between a lone entry and one already inserted.
void TTypeSettingEntry::SetDefaults() {
    FAlign = BOTTOM_CENTER;
    FTextColor = TBGRA{255, 255, 255, 255};
    FOutlineColor = TBGRA{0, 0, 0, 255};
    FBackGroundColor = TBGRA{0, 0, 0, 0};
    // Half-transparent grey: the last component is alpha, where 255 is opaque.
    FShadowColor = TBGRA{128, 128, 128, 128};
    FCodePage = kSystemAnsiCodePage;
    FShadowOffset = 2;
    FOpaqueBox = false;
    FAngle = 0;
    FScaleX = 100;
    FOutlineSize = 1;
    FLineBreak = 80;
    FScaleY = 100;
    *FFont = TZELFont();
    // These setters raise the font's flag because the fresh font differs; ClearModified below
    // takes that back, so defaults do not count as an edit.
    FFont->Setname(std::string(kDefaultFontName));
    FFont->Setsize(36.0);
    FFont->Setstyle({fsBold});
    FFont->ClearModified();
    FShadowAlign = BOTTOM_RIGHT;
    FWrapStyle = WS_SMART_EVEN;
    FLeftMargin = 75;
    FCharSpacing = 0;
    FLineSpacing = 0;
    FVertMargin = 62;
    FRightMargin = 75;
    FFullConnexity = true;
    FRenderResX = 720;
    FRenderResY = 576;
    FRescaleX = 1;
    FRescaleY = 1;
    FShadowRadius = 0;
    FShadowSharpness = 1;
    const TTypeSettingList* list = List();
    // On for subtitle lists and for an entry without a list, off for lists with any other usage.
    FBitmap32Renderer = !list || list->Usage == TSU_SUBTITLE;
    // An inserted entry is itself part of Count(), so a count of 1 means it is alone and needs no
    // number.
    if (!list || list->Count() <= 1) {
        FName = "zel default";
        return;
    }
    // Numbering starts at the count and climbs until a name is free: with three entries it tries
    // #3, then #4 if another entry already has #3. The loop ends because a list holds finitely
    // many names.
    for (std::size_t number = list->Count();; ++number) {
        FName = "zel default style #" + std::to_string(number);
        if (!StyleExist(FName)) break;
    }
}

// Both flags have to go, since font edits are recorded in the font object.
void TTypeSettingEntry::ClearChangeFlag() {
    FModified = false;
    FFont->ClearModified();
}

// Ignores case whatever the list's casesensitive says, and skips the entry itself so that its own
// name does not count as taken. Without a list no name exists.
bool TTypeSettingEntry::StyleExist(std::string_view aName) const {
    const TTypeSettingList* list = List();
    if (!list) return false;
    for (std::size_t i = 0; i < list->Count(); ++i) {
        const TTypeSettingEntry* other = list->GetSettings(static_cast<int>(i));
        if (other != this && CompareIgnoringCase(other->FName, aName) == 0) return true;
    }
    return false;
}

void TTypeSettingEntry::SetName(std::string value) {
    Store(FName, value);
}
// Turning the flag on clears it in the other entries of the list. Turning it off picks no
// successor, and GetDefaultSetting then falls back to the first entry.
void TTypeSettingEntry::SetDefault_style(bool value) {
    FDefault_style = value;
    if (!value) return;
    if (TTypeSettingList* list = List())
        for (std::size_t i = 0; i < list->Count(); ++i)
            if (TTypeSettingEntry* other = list->GetSettings(static_cast<int>(i)); other != this)
                other->FDefault_style = false;
}
void TTypeSettingEntry::SetRenderResX(std::int32_t value) {
    Store(FRenderResX, value);
}
void TTypeSettingEntry::SetRenderResY(std::int32_t value) {
    Store(FRenderResY, value);
}
void TTypeSettingEntry::SetBitmap32Renderer(bool value) {
    Store(FBitmap32Renderer, value);
}
// Copies the values into the entry's own font, so the caller keeps its object. Null and the
// entry's own font are ignored; any other font marks the entry modified, even with equal values.
void TTypeSettingEntry::SetFont(const TZELFont* value) {
    if (!value || value == FFont.get()) return;
    FModified = true;
    FFont->Setfile_name(value->file_name());
    FFont->Setname(value->name());
    FFont->Setsize(value->size());
    FFont->Setstyle(value->style());
}
void TTypeSettingEntry::SetCodePage(std::int32_t value) {
    Store(FCodePage, value);
    // The reading order follows the code page, so a differing RTLReadingOrder has to be set after
    // this call or it is overwritten.
    SetRTLReadingOrder(IsRightToLeftCodePage(value));
}
void TTypeSettingEntry::SetRTLReadingOrder(bool value) {
    Store(FRTLReadingOrder, value);
}
// The four colour properties in text form convert on the way in and out, and hold no text of their
// own. Their setters write the colour field directly and leave FModified as it is.
std::string TTypeSettingEntry::background() const {
    return BGRAToColorString(FBackGroundColor);
}
void TTypeSettingEntry::Setbackground(std::string value) {
    FBackGroundColor = ColorStringToBGRA(value);
}
std::string TTypeSettingEntry::outline() const {
    return BGRAToColorString(FOutlineColor);
}
void TTypeSettingEntry::Setoutline(std::string value) {
    FOutlineColor = ColorStringToBGRA(value);
}
std::string TTypeSettingEntry::shadow() const {
    return BGRAToColorString(FShadowColor);
}
void TTypeSettingEntry::Setshadow(std::string value) {
    FShadowColor = ColorStringToBGRA(value);
}
std::string TTypeSettingEntry::text() const {
    return BGRAToColorString(FTextColor);
}
void TTypeSettingEntry::Settext(std::string value) {
    FTextColor = ColorStringToBGRA(value);
}
void TTypeSettingEntry::SetLeftMargin(std::int32_t value) {
    Store(FLeftMargin, value);
}
void TTypeSettingEntry::SetRightMargin(std::int32_t value) {
    Store(FRightMargin, value);
}
void TTypeSettingEntry::SetVertMargin(std::int32_t value) {
    Store(FVertMargin, value);
}
// Repairs an out-of-range value in the field itself, although const, so callers may index the
// alignment tables with the result unchecked.
EAlignment TTypeSettingEntry::Align() const {
    if (!ValidAlignment(FAlign)) FAlign = BOTTOM_CENTER;
    return FAlign;
}
// Takes the value unchecked; the range is enforced when Align() reads it.
void TTypeSettingEntry::SetAlign(EAlignment value) {
    Store(FAlign, value);
}
void TTypeSettingEntry::SetOutlineSize(std::int32_t value) {
    Store(FOutlineSize, value);
}
void TTypeSettingEntry::SetShadowOffset(std::int32_t value) {
    Store(FShadowOffset, value);
}
// Same repair on reading as in Align().
EAlignment TTypeSettingEntry::ShadowAlign() const {
    if (!ValidAlignment(FShadowAlign)) FShadowAlign = BOTTOM_CENTER;
    return FShadowAlign;
}
void TTypeSettingEntry::SetShadowAlign(EAlignment value) {
    Store(FShadowAlign, value);
}
void TTypeSettingEntry::SetOpaqueBox(bool value) {
    Store(FOpaqueBox, value);
}
void TTypeSettingEntry::SetScaleX(std::int32_t value) {
    Store(FScaleX, value);
}
void TTypeSettingEntry::SetScaleY(std::int32_t value) {
    Store(FScaleY, value);
}
void TTypeSettingEntry::SetAngle(std::int32_t value) {
    Store(FAngle, value);
}
void TTypeSettingEntry::SetCharSpacing(double value) {
    Store(FCharSpacing, value);
}
void TTypeSettingEntry::SetLineSpacing(double value) {
    Store(FLineSpacing, value);
}
void TTypeSettingEntry::SetLineBreak(std::int32_t value) {
    Store(FLineBreak, value);
}
void TTypeSettingEntry::SetWrapStyle(E_Wrap_Style value) {
    // An invalid style is dropped and the present one stays.
    if (value < WS_SMART_EVEN || value > WS_BOTTOM_WIDER) return;
    Store(FWrapStyle, value);
}
void TTypeSettingEntry::SetFullConnexity(bool value) {
    Store(FFullConnexity, value);
}
void TTypeSettingEntry::SetAntiAlias(std::int32_t value) {
    Store(FAntiAlias, value);
}
void TTypeSettingEntry::SetShadowRadius(double value) {
    Store(FShadowRadius, value);
}
void TTypeSettingEntry::SetShadowSharpness(std::int32_t value) {
    Store(FShadowSharpness, value);
}
void TTypeSettingEntry::SetTextColor(TBGRA value) {
    Store(FTextColor, value);
}
void TTypeSettingEntry::SetOutlineColor(TBGRA value) {
    Store(FOutlineColor, value);
}
void TTypeSettingEntry::SetBackGroundColor(TBGRA value) {
    Store(FBackGroundColor, value);
}
void TTypeSettingEntry::SetShadowColor(TBGRA value) {
    Store(FShadowColor, value);
}

// Maps percent to alpha on a scale of 256, so 50 gives exactly 128. 100 gives 256, which the clamp
// brings down to 255 to fit the byte; negative percentages end at 0.
void TTypeSettingEntry::SetOpacityPercent(TBGRA& color, float percent) {
    const double alpha = std::nearbyint(static_cast<double>(percent) / 100.0 * 256.0);
    Store(color.A, static_cast<std::uint8_t>(std::clamp(alpha, 0.0, 255.0)));
}

std::int32_t TTypeSettingEntry::ass_align() const {
    // Align() guarantees an index inside the table.
    return kKeypadAlignment[Align()];
}

// Takes keypad numbers, so 7 gives TOP_LEFT. Numbers outside 1..9 leave the alignment unchanged.
void TTypeSettingEntry::Setass_align(std::int32_t value) {
    if (const auto alignment = FromTable(kKeypadAlignment, value)) SetAlign(*alignment);
}

// Appends the text of the code page if it is installed; otherwise the bare name has to do.
std::string TTypeSettingEntry::NameWithCp() const {
    for (const auto& [text, code_page] : InstalledCodePages())
        if (code_page == FCodePage) return FName + ", " + text;
    return FName;
}

// Applies the horizontal factor left by the last ScaleRenderResolution: at 1.5 a value of 5
// becomes 7.5 and rounds to 8. The factor is 1 until a resolution change sets it.
std::int32_t TTypeSettingEntry::GetReScaledX(std::int32_t X) const {
    return ClampInt(RoundHalfEven(X * static_cast<double>(FRescaleX)));
}

std::int32_t TTypeSettingEntry::GetReScaledY(std::int32_t Y) const {
    return ClampInt(RoundHalfEven(Y * static_cast<double>(FRescaleY)));
}

// Glyphs scale with the height (the font size) and are then stretched horizontally by the
// ratio of the two factors, so a change of both by k scales the text by k, not k squared.
void TTypeSettingEntry::ScaleRenderResolution(std::int32_t NewRenderResX,
                                              std::int32_t NewRenderResY) {
    // Reset first, so an axis that does not change in this call reports a factor of 1 and not the
    // one from an earlier call.
    FRescaleX = 1;
    FRescaleY = 1;
    // Results stay within 0..65535, so a negative value becomes 0.
    const auto scaled = [](std::int32_t value, double k) {
        return ClampWord(RoundHalfEven(value * k));
    };
    // Zero means leave this axis as it is.
    if (NewRenderResX != 0 && NewRenderResX != FRenderResX) {
        // Without an old width there is no ratio, so the new one is only recorded.
        if (FRenderResX != 0) {
            // From 720 to 1920 the factor is about 2.667, and a side margin of 75 becomes 200.
            // Shadow offset and outline size have one value for both axes and follow the width.
            FRescaleX = static_cast<float>(NewRenderResX) / static_cast<float>(FRenderResX);
            const double k = FRescaleX;
            FLeftMargin = scaled(FLeftMargin, k);
            FRightMargin = scaled(FRightMargin, k);
            FShadowOffset = scaled(FShadowOffset, k);
            FOutlineSize = scaled(FOutlineSize, k);
            // Spacing is rounded to whole numbers here, so fractions are lost on scaling.
            FCharSpacing = static_cast<double>(RoundHalfEven(FCharSpacing * k));
            FLineSpacing = static_cast<double>(RoundHalfEven(FLineSpacing * k));
        }
        FRenderResX = NewRenderResX;
    }
    if (NewRenderResY != 0 && NewRenderResY != FRenderResY) {
        if (FRenderResY != 0) {
            FRescaleY = static_cast<float>(NewRenderResY) / static_cast<float>(FRenderResY);
            const double k = FRescaleY;
            // From 576 to 1080 the factor is 1.875: size 36 becomes 67.5 and rounds to 68, and a
            // vertical margin of 62 becomes 116.
            FFont->Setsize(static_cast<double>(RoundHalfEven(FFont->size() * k)));
            FVertMargin = scaled(FVertMargin, k);
        }
        FRenderResY = NewRenderResY;
    }
    // Runs after both factors are known. For 720x576 to 1920x1080 the ratio is 2.667 / 1.875,
    // about 1.42, so 100 becomes 142; with equal factors the value stays. FScaleY is not touched
    // because the font size already carries the height.
    FScaleX = scaled(FScaleX, static_cast<double>(FRescaleX) / FRescaleY);
}

// Picks the style's colour closest to Source by squared distance.
TBGRA TTypeSettingEntry::NearestColor(TBGRA Source) const {
    const auto distance = [&](TBGRA c) {
        const auto d = [](int a, int b) { return static_cast<std::uint32_t>((a - b) * (a - b)); };
        // Alpha weighs 65536 times as much as a colour channel: an alpha difference of 2 adds
        // 262144, more than the 195075 that the three channels can reach together. The largest
        // sum, 65025 * 65536 + 195075, still fits in 32 unsigned bits, so a larger weight would
        // overflow.
        return d(c.A, Source.A) * 65536u + d(c.R, Source.R) + d(c.G, Source.G) + d(c.B, Source.B);
    };
    TBGRA best = FTextColor;
    for (TBGRA candidate : {FOutlineColor, FShadowColor, FBackGroundColor})
        if (distance(candidate) < distance(best)) best = candidate;
    return best;
}

// Style "Main" turns "Bold" into "Main.Bold", the form FromOptions looks for after reading the
// header "[Main]". An unnamed style uses bare keys.
std::string TTypeSettingEntry::OptionKey(std::string_view key) const {
    return AssStyleName.empty() ? std::string(key) : AssStyleName + "." + std::string(key);
}

// Makes sure the font can be found before writing its name, and may change the entry's font in
// doing so. Existing lines are updated in place through SetOption, so lines with foreign keys
// survive.
void TTypeSettingEntry::ToOptions(TOptionLines& Options) {
    if (!GlobalFontCache().has_family(FFont->name())) {
        // The overload with an error code reports a bad path as not a file instead of throwing.
        std::error_code error;
        if (FFont->file_name().empty() ||
            !std::filesystem::is_regular_file(FFont->file_name(), error)) {
            // The unusable file name goes together with the family, so that name and file do not
            // contradict each other.
            FFont->Setfile_name("");
            FFont->Setname(std::string(kDefaultFontName));
        } else {
            // The file exists though its family is unknown, so it is registered and the name is
            // kept.
            RegisterFontFile(FFont->file_name());
        }
    }
    const auto put = [&](std::string_view key, const std::string& value) {
        SetOption(Options, OptionKey(key), value);
    };
    const TFontStyles style = FFont->style();
    put("FontName", FFont->name());
    put("FontSize", ShortestFloatText(FFont->size()));
    put("Bold", Flag(style.Contains(fsBold)));
    put("Italic", Flag(style.Contains(fsItalic)));
    put("Underline", Flag(style.Contains(fsUnderline)));
    put("StrikeOut", Flag(style.Contains(fsStrikeOut)));
    put("Encoding", std::to_string(FCodePage));
    put("PrimaryColour", BGRAToAssColor(FTextColor));
    put("OutlineColour", BGRAToAssColor(FOutlineColor));
    // BackColour carries the shadow colour and SecondaryColour the background; FromOptions undoes
    // the same mapping, so both places have to agree.
    put("BackColour", BGRAToAssColor(FShadowColor));
    put("SecondaryColour", BGRAToAssColor(FBackGroundColor));
    put("Outline", std::to_string(FOutlineSize));
    put("BorderStyle", std::to_string(ass_border()));
    // Legacy numbers, not the keypad numbers of ass_align: TOP_CENTER is written as 6, not 8.
    put("Alignment", std::to_string(LegacyAlignment(Align())));
    put("Shadow", ShortestFloatText(FShadowOffset));
    put("Spacing", ShortestFloatText(FCharSpacing));
    put("Angle", ShortestFloatText(FAngle));
    put("WrapStyle", std::to_string(FWrapStyle));
    put("MarginL", std::to_string(FLeftMargin));
    put("MarginR", std::to_string(FRightMargin));
    put("MarginV", std::to_string(FVertMargin));
    put("PlayResX", std::to_string(FRenderResX));
    put("PlayResY", std::to_string(FRenderResY));
}

// Reads what ToOptions writes, starting with an optional "[name]" header in the first line.
// Missing keys get fixed values of their own, which differ from SetDefaults: size 20 instead of
// 36, margins of 20 instead of 75 and 62.
void TTypeSettingEntry::FromOptions(const TOptionLines& Options) {
    const std::string header = Options.empty() ? std::string() : Options.front();
    // The length check keeps a lone "[" from serving as both brackets and the substr length from
    // going below zero. "[]" gives an empty name and so bare keys.
    if (header.size() >= 2 && header.front() == '[' && header.back() == ']')
        AssStyleName = header.substr(1, header.size() - 2);
    else
        AssStyleName.clear();
    const OptionReader in(Options, AssStyleName.empty() ? std::string() : AssStyleName + ".");

    FFont->Setname(in.Value("FontName").value_or(std::string(kDefaultFontName)));
    const auto size = in.Float("FontSize");
    // A fractional size is rounded, 35.5 to 36; a missing or unreadable one gives 20.
    FFont->Setsize(size ? static_cast<double>(RoundHalfEven(*size)) : 20.0);
    // Collected from nothing, so a style flag absent from the lines is switched off.
    TFontStyles style;
    if (in.Flag("Bold")) style.Include(fsBold);
    if (in.Flag("Italic")) style.Include(fsItalic);
    if (in.Flag("Underline")) style.Include(fsUnderline);
    if (in.Flag("StrikeOut")) style.Include(fsStrikeOut);
    FFont->Setstyle(style);
    // Also sets the reading order to suit the code page.
    SetCodePage(ClampInt(in.Integer("Encoding", kSystemAnsiCodePage)));
    // The fallback is for a missing key only; text that is present goes to AssColorToBGRA whatever
    // it contains.
    const auto colour = [&](std::string_view key, TBGRA fallback) {
        const auto text = in.Value(key);
        return text ? AssColorToBGRA(*text) : fallback;
    };
    FTextColor = colour("PrimaryColour", TBGRA{255, 255, 255, 255});
    FOutlineColor = colour("OutlineColour", TBGRA{0, 0, 0, 255});
    FShadowColor = colour("BackColour", TBGRA{128, 128, 128, 128});
    FBackGroundColor = colour("SecondaryColour", TBGRA{0, 0, 0, 0});
    SetOutlineSize(ClampWord(in.Integer("Outline", 1)));
    // Border style 3 is the opaque box; any other text, or none, means no box.
    SetOpaqueBox(in.Value("BorderStyle") == "3");
    const auto legacy = in.Value("Alignment");
    const auto number = legacy ? ParseOptionInteger(*legacy) : std::nullopt;
    // The number is a legacy one, so 6 gives TOP_CENTER; missing, unreadable and unlisted numbers
    // end at bottom centre.
    const auto alignment =
        number ? FromTable(kLegacyAlignment, static_cast<int>(*number)) : std::nullopt;
    SetAlign(alignment.value_or(BOTTOM_CENTER));
    SetShadowOffset(ClampWord(in.Integer("Shadow", 1)));
    // Spacing is written as a number with decimals and read back as one.
    SetCharSpacing(in.Float("Spacing").value_or(0.0));
    SetAngle(ClampInt(in.Integer("Angle", 0)));
    const std::int64_t wrap = in.Integer("WrapStyle", 0);
    // Checked before the cast. A number out of range leaves the current wrap style, while a
    // missing or unreadable one counts as 0.
    if (wrap >= WS_SMART_EVEN && wrap <= WS_BOTTOM_WIDER)
        SetWrapStyle(static_cast<E_Wrap_Style>(wrap));
    const auto left = in.Float("MarginL");
    const auto right = in.Float("MarginR");
    const auto vertical = in.Float("MarginV");
    // Three outcomes: a missing key gives 20, a number is rounded and limited to 0..65535, and
    // unreadable text gives nothing.
    const auto margin = [](const std::optional<std::string>& text,
                           const std::optional<double>& value) -> std::optional<std::int32_t> {
        if (!text) return 20;
        if (!value) return std::nullopt;
        return ClampWord(RoundHalfEven(*value));
    };
    const auto l = margin(in.Value("MarginL"), left);
    const auto r = margin(in.Value("MarginR"), right);
    const auto v = margin(in.Value("MarginV"), vertical);
    // One unreadable margin discards all three: MarginL=30 with MarginR=abc sets left, right and
    // vertical to 20. A merely missing margin leaves the others as written.
    const bool margins_ok = l && r && v;
    SetLeftMargin(margins_ok ? *l : 20);
    SetRightMargin(margins_ok ? *r : 20);
    SetVertMargin(margins_ok ? *v : 20);
    SetRenderResX(ClampWord(in.Integer("PlayResX", 720)));
    SetRenderResY(ClampWord(in.Integer("PlayResY", 576)));
}

// Copies the whole style, mostly field by field, so the checks and side effects of the setters do
// not run on Dest.
void TTypeSettingEntry::AssignTo(TTypeSettingEntry& Dest) {
    if (&Dest == this) return;
    const bool modified = Dest.FModified;
    Dest.FAlign = FAlign;
    Dest.FTextColor = FTextColor;
    Dest.FOutlineColor = FOutlineColor;
    Dest.FBackGroundColor = FBackGroundColor;
    Dest.FShadowColor = FShadowColor;
    // Replaces the free name that Add gave a new entry; no check for duplicates is made here.
    Dest.FName = FName;
    Dest.FCodePage = FCodePage;
    Dest.FShadowOffset = FShadowOffset;
    Dest.FOpaqueBox = FOpaqueBox;
    Dest.FAngle = FAngle;
    Dest.FScaleX = FScaleX;
    Dest.FOutlineSize = FOutlineSize;
    Dest.FLineBreak = FLineBreak;
    Dest.FScaleY = FScaleY;
    // Copies values into Dest's own font object, so the two entries share nothing.
    FFont->AssignTo(*Dest.FFont);
    Dest.FShadowAlign = FShadowAlign;
    Dest.FWrapStyle = FWrapStyle;
    Dest.FLeftMargin = FLeftMargin;
    Dest.FCharSpacing = FCharSpacing;
    Dest.FLineSpacing = FLineSpacing;
    Dest.FVertMargin = FVertMargin;
    Dest.FRightMargin = FRightMargin;
    Dest.FFullConnexity = FFullConnexity;
    Dest.FModified = modified;
    Dest.SetRenderResX(FRenderResX);
    Dest.SetRenderResY(FRenderResY);
    // Copied as a field rather than derived through SetCodePage, so a reading order that differs
    // from the code page's survives.
    Dest.FRTLReadingOrder = FRTLReadingOrder;
    Dest.FRescaleX = FRescaleX;
    Dest.FRescaleY = FRescaleY;
    Dest.FAntiAlias = FAntiAlias;
    Dest.FShadowRadius = FShadowRadius;
    Dest.FShadowSharpness = FShadowSharpness;
    Dest.FBitmap32Renderer = FBitmap32Renderer;
    // A plain copy, so other entries in Dest's list keep their default flag; SetDefault_style
    // would clear it.
    Dest.FDefault_style = FDefault_style;
    Dest.AssStyleName = AssStyleName;
    FModified = true;
}

const PropertyTable& TTypeSettingEntry::Table() {
    using E = TTypeSettingEntry;
    // Built once, on the first call. Accessor pairs send table writes through the setters with
    // their side effects, such as CodePage setting the reading order; AssStyleName and Font name
    // the members directly.
    static const PropertyTable table(
        "TTypeSettingEntry",
        {
            Prop("Name", &E::Name, &E::SetName),
            Prop("Default_style", &E::Default_style, &E::SetDefault_style),
            Prop("AssStyleName", &E::AssStyleName),
            Prop("RenderResX", &E::RenderResX, &E::SetRenderResX),
            Prop("RenderResY", &E::RenderResY, &E::SetRenderResY),
            Prop("Bitmap32Renderer", &E::Bitmap32Renderer, &E::SetBitmap32Renderer),
            Prop("Font", &E::FFont),
            Prop("CodePage", &E::CodePage, &E::SetCodePage),
            Prop("RTLReadingOrder", &E::RTLReadingOrder, &E::SetRTLReadingOrder),
            Prop("background", &E::background, &E::Setbackground),
            Prop("outline", &E::outline, &E::Setoutline),
            Prop("shadow", &E::shadow, &E::Setshadow),
            Prop("text", &E::text, &E::Settext),
            Prop("LeftMargin", &E::LeftMargin, &E::SetLeftMargin),
            Prop("RightMargin", &E::RightMargin, &E::SetRightMargin),
            Prop("VertMargin", &E::VertMargin, &E::SetVertMargin),
            Prop("Align", &E::Align, &E::SetAlign),
            Prop("OutlineSize", &E::OutlineSize, &E::SetOutlineSize),
            Prop("ShadowOffset", &E::ShadowOffset, &E::SetShadowOffset),
            Prop("ShadowAlign", &E::ShadowAlign, &E::SetShadowAlign),
            Prop("OpaqueBox", &E::OpaqueBox, &E::SetOpaqueBox),
            Prop("ScaleX", &E::ScaleX, &E::SetScaleX),
            Prop("ScaleY", &E::ScaleY, &E::SetScaleY),
            Prop("Angle", &E::Angle, &E::SetAngle),
            Prop("CharSpacing", &E::CharSpacing, &E::SetCharSpacing),
            Prop("LineSpacing", &E::LineSpacing, &E::SetLineSpacing),
            Prop("LineBreak", &E::LineBreak, &E::SetLineBreak),
            Prop("WrapStyle", &E::WrapStyle, &E::SetWrapStyle),
            Prop("FullConnexity", &E::FullConnexity, &E::SetFullConnexity),
            Prop("AntiAlias", &E::AntiAlias, &E::SetAntiAlias),
            Prop("ShadowRadius", &E::ShadowRadius, &E::SetShadowRadius),
            Prop("ShadowSharpness", &E::ShadowSharpness, &E::SetShadowSharpness),
        });
    return table;
}

// --- lists -------------------------------------------------------------------------------

TTypeSettingList::TTypeSettingList(E_TypeSettingList_Usage aUsage)
    : TSelectableCollection("TTypeSettingEntry",
                            [] { return std::make_unique<TTypeSettingEntry>(); }),
      Usage(aUsage) {}

TTypeSettingEntry& TTypeSettingList::Add() {
    // The cast relies on the factory given to the base constructor, which makes nothing but
    // TTypeSettingEntry objects.
    auto& entry = static_cast<TTypeSettingEntry&>(InsertItem(Count()));
    // The constructor set defaults before the entry belonged to this list. Setting them again now
    // lets the renderer follow Usage and the name avoid those of the other entries.
    entry.SetDefaults();
    return entry;
}

// An index out of range gives null, including the -1 that FindSettingIndex leaves on failure.
TTypeSettingEntry* TTypeSettingList::GetSettings(int Index) const {
    if (Index < 0 || static_cast<std::size_t>(Index) >= Count()) return nullptr;
    return static_cast<TTypeSettingEntry*>(&ItemAt(static_cast<std::size_t>(Index)));
}

void TTypeSettingList::Assign(const TTypeSettingList& Source) {
    // Has to come before Clear, which would otherwise empty the source as well.
    if (&Source == this) return;
    Clear();
    for (std::size_t i = 0; i < Source.Count(); ++i)
        Source.GetSettings(static_cast<int>(i))->AssignTo(Add());
    // Usage may follow the loop: Add derives the renderer choice from the old value, but AssignTo
    // overwrites it with the source's.
    casesensitive = Source.casesensitive;
    Usage = Source.Usage;
}

bool TTypeSettingList::FindSettingIndex(std::string_view Name, int& I) const {
    // Searches from the end, so among equal names the last entry wins. Unlike StyleExist it obeys
    // casesensitive: when set, "Main" and "main" are different styles.
    for (I = static_cast<int>(Count()) - 1; I >= 0; --I) {
        const std::string& name = GetSettings(I)->Name();
        if (casesensitive ? name == Name : CompareIgnoringCase(name, Name) == 0) return true;
    }
    // Callers get -1 with a false answer, also for an empty list.
    I = -1;
    return false;
}

TTypeSettingEntry* TTypeSettingList::GetSettingOf(std::string_view Name) const {
    int index = -1;
    return FindSettingIndex(Name, index) ? GetSettings(index) : nullptr;
}

// Does not answer null: an unknown name leads to the default style, which is created if the list
// is empty.
TTypeSettingEntry* TTypeSettingList::GetUsedSetting(std::string_view Name) {
    if (TTypeSettingEntry* entry = GetSettingOf(Name)) return entry;
    return GetDefaultSetting();
}

TTypeSettingEntry* TTypeSettingList::GetDefaultSetting() {
    // Asking for the default adds an entry to an empty list, so this is not a read-only query.
    if (Count() == 0) Add();
    // With a single entry the flag does not matter and the search is skipped. Among several
    // flagged entries the first is taken, and with none flagged entry 0 serves.
    for (std::size_t i = 0; Count() > 1 && i < Count(); ++i)
        if (GetSettings(static_cast<int>(i))->Default_style())
            return GetSettings(static_cast<int>(i));
    return GetSettings(0);
}

// Looks at the flag only, so the answer can be empty even though GetDefaultSetting would pick the
// first entry.
std::string TTypeSettingList::default_style_name() const {
    for (std::size_t i = 0; i < Count(); ++i)
        if (GetSettings(static_cast<int>(i))->Default_style())
            return GetSettings(static_cast<int>(i))->Name();
    return {};
}

void TTypeSettingList::Setdefault_style_name(std::string_view Name) {
    int index = -1;
    // An unknown name changes nothing, and the former default stays.
    if (FindSettingIndex(Name, index)) GetSettings(index)->SetDefault_style(true);
}

bool TTypeSettingList::Modified() const {
    for (std::size_t i = 0; i < Count(); ++i)
        if (GetSettings(static_cast<int>(i))->Modified()) return true;
    return false;
}

void TTypeSettingList::ClearModifiedFlag() {
    for (std::size_t i = 0; i < Count(); ++i)
        GetSettings(static_cast<int>(i))->ClearChangeFlag();
}

// Names are matched by this list's casesensitive, not the source's. Entries added during the loop
// are found too, so equal names within Source end up as one: the last one's values with
// overwrite_duplicate, the first one's without.
void TTypeSettingList::Merge(const TTypeSettingList& Source, bool overwrite_duplicate) {
    for (std::size_t i = 0; i < Source.Count(); ++i) {
        TTypeSettingEntry* source = Source.GetSettings(static_cast<int>(i));
        if (TTypeSettingEntry* same = GetSettingOf(source->Name())) {
            // Without overwrite_duplicate the entry already here wins and the source's is left
            // out.
            if (overwrite_duplicate) source->AssignTo(*same);
        } else {
            source->AssignTo(Add());
        }
    }
}

// Updates styles that exist here under the same name and adds none, unlike Merge.
void TTypeSettingList::override_duplicates(const TTypeSettingList& Source) {
    for (std::size_t i = 0; i < Source.Count(); ++i) {
        TTypeSettingEntry* source = Source.GetSettings(static_cast<int>(i));
        if (TTypeSettingEntry* same = GetSettingOf(source->Name())) source->AssignTo(*same);
    }
}

// Entries are kept apart by their AssStyleName prefix only. Those sharing a prefix, or having
// none, write the same keys, and the last entry's values remain.
void TTypeSettingList::ToOptions(TOptionLines& Options) {
    for (std::size_t i = 0; i < Count(); ++i)
        GetSettings(static_cast<int>(i))->ToOptions(Options);
}

// Resolves font file names against load_path; make_path_relative is the counterpart for the other
// direction.
void TTypeSettingList::make_path_absolute(const std::string& load_path) {
    for (std::size_t i = 0; i < Count(); ++i) {
        TZELFont& font = GetSettings(static_cast<int>(i))->Font();
        font.Replacefile_name(MakeAbsolutePath(load_path, font.file_name()));
    }
}

void TTypeSettingList::make_path_relative(const std::string& load_path) {
    for (std::size_t i = 0; i < Count(); ++i) {
        TZELFont& font = GetSettings(static_cast<int>(i))->Font();
        font.Replacefile_name(MakeRelativePath(load_path, font.file_name()));
    }
}

// Counts the entries that name a font file and appends the names to Fl if given; null only counts.
// Names already in Fl stay, and a file used by two styles is counted and listed twice.
int TTypeSettingList::Build_File_List(std::vector<std::string>* Fl) const {
    int count = 0;
    for (std::size_t i = 0; i < Count(); ++i) {
        const TZELFont& font = GetSettings(static_cast<int>(i))->Font();
        if (font.file_name().empty()) continue;
        ++count;
        if (Fl) Fl->push_back(font.file_name());
    }
    return count;
}

const PropertyTable& TTypeSettingList::Table() {
    // Covers the list's own settings only; the entries are described by
    // TTypeSettingEntry::Table().
    static const PropertyTable table(
        "TTypeSettingList", {
                                Prop("casesensitive", &TTypeSettingList::casesensitive, true),
                                Prop("Usage", &TTypeSettingList::Usage),
                            });
    return table;
}

} // namespace pelvor
