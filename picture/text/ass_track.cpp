/*
 * Keeps a subtitle track as plain records and builds libass's track from them. Changes to the
 * header, styles or overrides set Fstale; a new event is stored and, if the libass track is
 * current, fed to it at once. Otherwise it waits until track() calls ensure_track, and
 * rebuild_track writes the header, applies the overrides and feeds the stored events in order. The
 * private helpers here take no lock themselves and rely on their caller holding Fcs, which is
 * recursive because public methods call one another.
 */
#include "picture/text/ass_track.h"

#include <algorithm>
#include <filesystem>

#include "foundation/code_pages.h"
#include "foundation/unicode_text.h"
#include "picture/text/font_catalogue.h"
#include "picture/text/font_fallback_text.h"
#include "picture/text/option_numbers.h"

namespace pelvor {
namespace {

// Has no Style field, so ParseDialogue puts these events in the first style.
constexpr std::string_view kSrtEventFormat = "Layer, Start, End, Text";
constexpr std::string_view kMenuEventFormat =
    "Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text";
constexpr std::string_view kAssEventFormat =
    "Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text";
constexpr std::string_view kSsaEventFormat =
    "Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text";
constexpr std::int32_t kFamilyNameId = 1;

// Two events count as the same when start, duration and text agree, as in "1000/2500/Hi"; style,
// layer and margins play no part.
std::string EventKey(const TAssEventRecord& event) {
    return std::to_string(event.Start) + "/" + std::to_string(event.Duration) + "/" + event.Text;
}

// libass's style record as the track's own.
TAssStyleRecord FromLibass(const ASS_Style& style) {
    TAssStyleRecord r;
    // Constructing a std::string from a null pointer is undefined, so a missing name becomes an
    // empty one. The strings are copies and outlive the libass track they came from.
    r.Name = style.Name ? style.Name : "";
    r.FontName = style.FontName ? style.FontName : "";
    r.FontSize = style.FontSize;
    r.PrimaryColour = style.PrimaryColour;
    r.SecondaryColour = style.SecondaryColour;
    r.OutlineColour = style.OutlineColour;
    r.BackColour = style.BackColour;
    r.Bold = style.Bold;
    r.Italic = style.Italic;
    r.Underline = style.Underline;
    r.StrikeOut = style.StrikeOut;
    r.ScaleX = style.ScaleX;
    r.ScaleY = style.ScaleY;
    r.Spacing = style.Spacing;
    r.Angle = style.Angle;
    r.BorderStyle = style.BorderStyle;
    r.Outline = style.Outline;
    r.Shadow = style.Shadow;
    r.Alignment = style.Alignment;
    r.MarginL = style.MarginL;
    r.MarginR = style.MarginR;
    r.MarginV = style.MarginV;
    r.Encoding = style.Encoding;
    r.treat_fontname_as_pattern = style.treat_fontname_as_pattern;
    return r;
}

// B, G, R, A (A = opacity) as a script colour: R, G, B, transparency from the high byte.
std::uint32_t ScriptColour(TBGRA c) {
    // Opacity turns into transparency here: opaque red, with R and A at 255, gives 0xFF000000.
    return std::uint32_t(c.R) << 24 | std::uint32_t(c.G) << 16 | std::uint32_t(c.B) << 8 |
           std::uint32_t(255 - c.A);
}

// Swaps the bytes as the script's colour writer does, but leaves out the &H prefix, which
// write_style adds itself.
std::string HexColour(std::uint32_t rgba) {
    const std::uint32_t swapped =
        (rgba & 0xFF) << 24 | (rgba >> 8 & 0xFF) << 16 | (rgba >> 16 & 0xFF) << 8 | rgba >> 24;
    char text[12];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(swapped));
    return text;
}

// Text counts as UTF-8 when it comes back byte for byte from a trip through UTF-16.
bool IsUtf8(std::string_view text) {
    return Utf16ToUtf8(Utf8ToUtf16(text)) == text;
}

// Which family draws a code point that `family` lacks (through the catalogue).
std::optional<std::string> CatalogueFallback(const std::string& family, char32_t code) {
    TFont_Cache& catalogue = GlobalFontCache();
    const TFace_MetaInfo* face = catalogue.family_face(family);
    // No fallback is named when the family is unknown to the catalogue or already has the glyph.
    if (!face || face->glyph_map().have_glyph(code)) return std::nullopt;
    const TFace_MetaInfo* other = catalogue.find_face(code);
    // The face found must be a different one and really have the glyph, or the run would be sent
    // to a font that cannot draw it either.
    if (!other || other == face || !other->glyph_map().have_glyph(code)) return std::nullopt;
    return other->name_value(kFamilyNameId);
}

} // namespace

// The library is held by reference, so it has to outlive the calls made on this track.
Tass_track::Tass_track(Tass_lib& alib) : Flib(alib) {}

Tass_track::~Tass_track() {
    std::lock_guard lock(Fcs);
    if (ftrack) ass_free_track(ftrack);
}

// --- the script ----------------------------------------------------------------------------

void Tass_track::process_extradata(std::string_view data) {
    std::lock_guard lock(Fcs);
    if (!Flib.library()) return;
    // The header is parsed into a throwaway track and copied out, so the track in use is not
    // touched. If the scratch track cannot be made, the old script stays.
    ASS_Track* scratch = ass_new_track(Flib.library());
    if (!scratch) return;
    Flib.process_codec_private(scratch, data);
    TAssScript script;
    script.track_type = static_cast<TAssTrackType>(scratch->track_type);
    script.PlayResX = scratch->PlayResX;
    script.PlayResY = scratch->PlayResY;
    script.Timer = scratch->Timer;
    script.WrapStyle = scratch->WrapStyle;
    script.ScaledBorderAndShadow = scratch->ScaledBorderAndShadow;
    script.Kerning = scratch->Kerning;
    script.event_format = scratch->event_format ? scratch->event_format : "";
    if (script.event_format.empty())
        script.event_format =
            script.track_type == kTrackTypeSsa ? kSsaEventFormat : kAssEventFormat;
    // Style 0 is libass's own fallback style; the header's styles follow it.
    for (int i = 1; i < scratch->n_styles; ++i)
        script.styles.push_back(FromLibass(scratch->styles[i]));
    ass_free_track(scratch);
    // Replaces the script as a whole, including styles added or mapped earlier. Stored events and
    // overrides stay and go into the next rebuild.
    Fscript = std::move(script);
    Fstale = true;
}

// Appends a style rather than replacing one, so callers that want a single default first check
// that the list is empty.
void Tass_track::add_default_style() {
    std::lock_guard lock(Fcs);
    TAssStyleRecord style;
    style.Name = "Default";
    style.FontName = "Tahoma";
    style.treat_fontname_as_pattern = 1;
    // The width libass assumes when the script names none, so the text never has size 0.
    const int width = Fscript.PlayResX > 0   ? Fscript.PlayResX
                      : Fscript.PlayResY > 0 ? Fscript.PlayResY * 4 / 3
                                             : 384;
    static constexpr double kAutoscale[] = {1.3, 1.4, 1.5};
    // A width of 1024 gives 1024 / 25 = 40.96. With subtitle_autoscale at 3 the factor is
    // kAutoscale[1], 1.4, and the size becomes 57.344; values outside 2 to 4 leave it unscaled.
    style.FontSize = width / 25.0;
    if (subtitle_autoscale >= 2 && subtitle_autoscale <= 4)
        style.FontSize *= kAutoscale[subtitle_autoscale - 2];
    style.PrimaryColour = style.SecondaryColour = 0xFFFFFF00;
    style.OutlineColour = 0;
    style.BackColour = 0x80808080;
    style.BorderStyle = 1;
    style.Alignment = 2;
    style.Outline = 3.0;
    style.MarginL = 10;
    style.MarginR = 10;
    style.MarginV = 20;
    Fscript.styles.push_back(style);
    Fstale = true;
}

void Tass_track::prepare_srt(std::int32_t encoding) {
    std::lock_guard lock(Fcs);
    process_extradata({});
    Fscript.event_format = kSrtEventFormat;
    // Must be set before add_default_style, which derives the font size from it.
    Fscript.PlayResX = 1024;
    Fscript.Timer = 100.0;
    if (Fscript.styles.empty()) add_default_style();
    // The first style's Encoding doubles as the code page convert_text reads. The list cannot be
    // empty here, as the line above fills it if needed.
    Fscript.styles.front().Encoding = encoding;
}

void Tass_track::prepare_menu() {
    std::lock_guard lock(Fcs);
    // A script whose type is known is left alone. As the type is set below, a second call changes
    // nothing and keeps styles mapped in between.
    if (Fscript.track_type != kTrackTypeUnknown) return;
    process_extradata({});
    Fscript.track_type = kTrackTypeSsa;
    Fscript.event_format = kMenuEventFormat;
}

// Finds the first style of that name, or null. The pointer goes into the styles vector, so it must
// not be kept once a style is added or the script is replaced.
TAssStyleRecord* Tass_track::style_named(const std::string& name) {
    const auto it = std::find_if(Fscript.styles.begin(), Fscript.styles.end(),
                                 [&](const TAssStyleRecord& s) { return s.Name == name; });
    return it != Fscript.styles.end() ? &*it : nullptr;
}

void Tass_track::map_typesetting(const TTypeSettingEntry& Entry) {
    std::lock_guard lock(Fcs);
    TAssStyleRecord* style = style_named(Entry.AssStyleName);
    // With no match a new style is appended, and every field set below overwrites its defaults.
    if (!style) style = &Fscript.styles.emplace_back();
    const TZELFont& font = Entry.Font();
    // The lookup goes by AssStyleName, but the style is stored under Entry.Name().
    style->Name = Entry.Name();
    style->FontName = font.name();
    style->FontSize = font.size();
    style->PrimaryColour = ScriptColour(Entry.TextColor());
    style->SecondaryColour = ScriptColour(Entry.BackGroundColor());
    style->OutlineColour = ScriptColour(Entry.OutlineColor());
    style->BackColour = ScriptColour(Entry.ShadowColor());
    style->Bold = font.style().Contains(fsBold) ? 1 : 0;
    style->Italic = font.style().Contains(fsItalic) ? 1 : 0;
    style->Underline = font.style().Contains(fsUnderline) ? 1 : 0;
    style->StrikeOut = font.style().Contains(fsStrikeOut) ? 1 : 0;
    // Entries give percent while the record holds a factor: 150 becomes 1.5, which HeaderText
    // writes as 150 again.
    style->ScaleX = Entry.ScaleX() / 100.0;
    style->ScaleY = Entry.ScaleY() / 100.0;
    style->Spacing = Entry.CharSpacing();
    style->Angle = Entry.Angle();
    style->BorderStyle = Entry.ass_border();
    style->Outline = Entry.OutlineSize();
    // The shadow distance is the offset the style's options carry.
    style->Shadow = Entry.ShadowOffset();
    // Records use legacy numbering whatever the track type; HeaderText converts it where the
    // script needs keypad numbers.
    style->Alignment = LegacyAlignment(Entry.Align());
    style->MarginL = Entry.LeftMargin();
    style->MarginR = Entry.RightMargin();
    style->MarginV = Entry.VertMargin();
    Fstale = true;
}

void Tass_track::map_typesettings(const TTypeSettingList& list) {
    // Held over the whole list, so another thread cannot build a track from half the styles.
    std::lock_guard lock(Fcs);
    for (std::size_t i = 0; i < list.Count(); ++i)
        map_typesetting(*list.GetSettings(static_cast<int>(i)));
}

void Tass_track::apply_overrides(const std::vector<std::string>& style_overrides) {
    if (style_overrides.empty()) return;
    std::lock_guard lock(Fcs);
    // Later overrides apply over earlier ones, as they did when first given.
    Foverrides.insert(Foverrides.end(), style_overrides.begin(), style_overrides.end());
    // The overrides reach libass in rebuild_track and do not alter Fscript, so find_style and
    // get_styles report the styles without them.
    Fstale = true;
    Foverride_applied = true;
}

// --- events ------------------------------------------------------------------------------

std::string Tass_track::convert_text(std::string_view text) const {
    // Code page 0, or a track without styles, means the text is passed on unchanged.
    const std::int32_t code_page = Fscript.styles.empty() ? 0 : Fscript.styles.front().Encoding;
    if (code_page == 0) return std::string(text);
    if (auto converted = CodePageToUtf8(text, code_page)) return *converted;
    // Script "encodings" are often font character sets (1: the default) rather than code
    // pages: such text is kept when it already is UTF-8.
    return IsUtf8(text) ? std::string(text) : std::string();
}

void Tass_track::process_data(std::string_view dialogue) {
    if (dialogue.empty()) return;
    std::lock_guard lock(Fcs);
    // Comes before parsing, so that a line without a Style field has a first style to fall back
    // on.
    if (Fscript.styles.empty()) add_default_style();
    std::optional<TAssEventRecord> event = Fscript.ParseDialogue(dialogue);
    if (!event) return;
    // Conversion follows the split and covers Text alone; the other fields keep their bytes.
    event->Text = convert_text(event->Text);
    add_event(std::move(*event));
}

void Tass_track::process_text(std::string_view text, long long timestamp, long long duration) {
    std::lock_guard lock(Fcs);
    TAssEventRecord event;
    event.Start = timestamp;
    event.Duration = duration;
    event.Style = Fscript.styles.empty() ? "Default" : Fscript.styles.front().Name;
    std::string body;
    // The alignment is written as a single character, so it has to lie in 1 to 9: 8 gives "{\an8}"
    // before the text.
    if (alignment != 0) body = "{\\an" + std::string(1, static_cast<char>('0' + alignment)) + "}";
    // Text ends at the first NUL, or runs to its full length if there is none.
    const std::string_view content = text.substr(0, text.find('\0'));
    for (std::size_t i = 0; i < content.size(); ++i) {
        const char c = content[i];
        if (c != '\n' && c != '\r') {
            body.push_back(c);
            continue;
        }
        body += "\\N";
        // CR LF and LF CR count as one break, while two equal characters count as two: "a\r\nb"
        // gives "a\Nb", but "a\n\nb" gives "a\N\Nb".
        const char pair = c == '\n' ? '\r' : '\n';
        if (i + 1 < content.size() && content[i + 1] == pair) ++i;
    }
    // Trailing breaks would add blank lines below the text: "Hi\N\N" shrinks to "Hi". A body of
    // just one break is kept.
    while (body.size() > 2 && body.ends_with("\\N"))
        body.resize(body.size() - 2);
    event.Text = convert_text(body);
    add_event(std::move(event));
}

void Tass_track::add_event(TAssEventRecord event) {
    // The key set decides before anything is stored, so a repeated event, such as one sent again
    // after a seek, is dropped.
    if (!Fevent_keys.insert(EventKey(event)).second) return;
    Fevents.push_back(std::move(event));
    // With a stale or absent libass track, storing is enough, since rebuild_track feeds the stored
    // events. Feeding now would put the event into a track about to be replaced.
    if (!Fstale && ftrack) feed_event(Fevents.size() - 1);
}

// Families the event names reach libass before it is fed; runs its family lacks name one
// that has them.
void Tass_track::provide_fonts(TAssEventRecord& event) {
    // The family comes from the event's own style, then from the first style, and is Tahoma when
    // there are no styles.
    const TAssStyleRecord* style = style_named(event.Style);
    const std::string family = style                    ? style->FontName
                               : Fscript.styles.empty() ? std::string("Tahoma")
                                                        : Fscript.styles.front().FontName;
    std::vector<std::string> families;
    const auto used = [&](const std::string& name) {
        if (!Fprovided.contains(name)) families.push_back(name);
    };
    event.Text = WrapFallbackRuns(event.Text, family, &CatalogueFallback, used);
    if (families.empty()) return;
    Flib.provide_families(families);
    // Remembers what the library has been given, so that later events and rebuilds do not ask for
    // it again.
    Fprovided.insert(families.begin(), families.end());
}

// Each event goes in once, read order = its position, with its exact times.
void Tass_track::feed_event(std::size_t index) {
    const TAssEventRecord& event = Fevents[index];
    // provide_fonts rewrites the text, so it works on a copy. The stored event keeps its original
    // text, and a rebuild starts from that instead of wrapping the runs twice.
    TAssEventRecord fed = event;
    provide_fonts(fed);
    std::string chunk = TAssScript::ChunkText(fed, static_cast<long long>(index));
    // ass_process_chunk takes the length as an int; an event too long for that is not fed, though
    // it stays in Fevents.
    if (chunk.size() > static_cast<std::size_t>(INT32_MAX)) return;
    ass_process_chunk(ftrack, chunk.data(), static_cast<int>(chunk.size()), event.Start,
                      event.Duration);
}

int Tass_track::clear_events() {
    std::lock_guard lock(Fcs);
    const int count = static_cast<int>(Fevents.size());
    Fevents.clear();
    // Without this, an event seen before the clearing could not be added again.
    Fevent_keys.clear();
    // New events start at position 0 again, and those read orders are already taken in the old
    // libass track, so a fresh one is needed.
    Fstale = true;
    return count;
}

void Tass_track::ensure_track() {
    if (Fstale || !ftrack) rebuild_track();
}

void Tass_track::rebuild_track() {
    // On either early return Fstale stays set and the former track remains, so the next use tries
    // again.
    if (!Flib.library()) return;
    ASS_Track* fresh = ass_new_track(Flib.library());
    if (!fresh) return;
    std::vector<std::string> families;
    for (const TAssStyleRecord& style : Fscript.styles)
        if (!Fprovided.contains(style.FontName)) families.push_back(style.FontName);
    Flib.provide_families(families);
    Fprovided.insert(families.begin(), families.end());
    // The header creates the styles in the fresh track, so the overrides can only follow it.
    Flib.process_codec_private(fresh, Fscript.HeaderText());
    if (!Foverrides.empty()) Flib.apply_style_overrides(fresh, Foverrides);
    // The old track goes once its successor has its header. Pointers handed out by track() are
    // invalid from here on.
    if (ftrack) ass_free_track(ftrack);
    ftrack = fresh;
    Fstale = false;
    // Feeding by index gives three stored events the read orders 0, 1 and 2, and the next one
    // added gets 3, just as if they had been fed singly.
    for (std::size_t i = 0; i < Fevents.size(); ++i)
        feed_event(i);
}

// --- reading -------------------------------------------------------------------------------

int Tass_track::nb_styles() {
    std::lock_guard lock(Fcs);
    return static_cast<int>(Fscript.styles.size());
}

// Returns a copy made under the lock, so later changes to the styles do not affect it.
std::optional<TAssStyleRecord> Tass_track::find_style(const std::string& name) {
    std::lock_guard lock(Fcs);
    const TAssStyleRecord* style = style_named(name);
    return style ? std::optional(*style) : std::nullopt;
}

// The copies hold the converted text, without the font changes made for libass.
std::vector<TAssEventRecord> Tass_track::events() {
    std::lock_guard lock(Fcs);
    return Fevents;
}

TAssScript Tass_track::script() {
    std::lock_guard lock(Fcs);
    return Fscript;
}

// The pointer outlives the lock but is good only until the next rebuild or the track's
// destruction. It is null when no libass track could be built.
const ASS_Track* Tass_track::track() {
    std::lock_guard lock(Fcs);
    ensure_track();
    return ftrack;
}

void Tass_track::write_style(std::vector<std::string>& list, const TAssStyleRecord& s) const {
    list.push_back("[" + s.Name + "]");
    list.push_back("FontName=" + s.FontName);
    list.push_back("FontSize=" + ShortestFloatText(s.FontSize));
    list.push_back("PrimaryColour=&H" + HexColour(s.PrimaryColour));
    list.push_back("SecondaryColour=&H" + HexColour(s.SecondaryColour));
    list.push_back("OutlineColour=&H" + HexColour(s.OutlineColour));
    list.push_back("BackColour=&H" + HexColour(s.BackColour));
    list.push_back("Bold=" + std::to_string(s.Bold));
    list.push_back("Italic=" + std::to_string(s.Italic));
    list.push_back("Underline=" + std::to_string(s.Underline));
    list.push_back("StrikeOut=" + std::to_string(s.StrikeOut));
    // Scales are listed as factors here, 1 for normal size, unlike the percent in the script
    // header.
    list.push_back("ScaleX=" + ShortestFloatText(s.ScaleX));
    list.push_back("ScaleY=" + ShortestFloatText(s.ScaleY));
    list.push_back("Spacing=" + ShortestFloatText(s.Spacing));
    // The fraction of the angle is cut off: 12.7 is listed as 12.
    list.push_back("Angle=" + std::to_string(static_cast<long long>(s.Angle)));
    list.push_back("BorderStyle=" + std::to_string(s.BorderStyle));
    list.push_back("Outline=" + ShortestFloatText(s.Outline));
    list.push_back("Shadow=" + ShortestFloatText(s.Shadow));
    list.push_back("Alignment=" + std::to_string(s.Alignment));
    list.push_back("MarginL=" + std::to_string(s.MarginL));
    list.push_back("MarginR=" + std::to_string(s.MarginR));
    list.push_back("MarginV=" + std::to_string(s.MarginV));
    list.push_back("Encoding=" + std::to_string(s.Encoding));
}

// Lines are appended to the list without clearing it. A track with no styles adds none for an
// index of 0 or more and answers 0.
int Tass_track::get_styles(std::vector<std::string>& list, int index) {
    std::lock_guard lock(Fcs);
    const auto& styles = Fscript.styles;
    const int count = static_cast<int>(styles.size());
    if (index < 0) {
        list.push_back("PlayResX=" + std::to_string(Fscript.PlayResX));
        list.push_back("PlayResY=" + std::to_string(Fscript.PlayResY));
        list.push_back("Timer=" + ShortestFloatText(Fscript.Timer));
        list.push_back("WrapStyle=" + std::to_string(Fscript.WrapStyle));
        list.push_back("ScaledBorderAndShadow=" + std::to_string(Fscript.ScaledBorderAndShadow));
        list.push_back("Kerning=" + std::to_string(Fscript.Kerning));
        // Index 0 is the first style, the same one that an index past the end falls back to below.
        list.push_back("default_style=0");
        for (const TAssStyleRecord& style : styles)
            write_style(list, style);
    } else if (index < count) {
        write_style(list, styles[static_cast<std::size_t>(index)]);
    } else if (count > 0) {
        write_style(list, styles.front()); // the default style is the first
    }
    return count;
}

} // namespace pelvor
