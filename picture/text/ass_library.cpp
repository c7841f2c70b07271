/*
 * Wraps one libass library and the renderers made from it, and feeds libass the font files that
 * the font catalogue finds. FLock guards the list of added files and the library's temporary style
 * overrides, while FFontLock keeps font additions apart from running renders. Where both are
 * needed, FFontLock is taken first. A renderer pushes its geometry in configure and its fonts in
 * update_font_config, which loads the family's files before it takes the shared render lock.
 */
#include "picture/text/ass_library.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "foundation/debug_out.h"
#include "picture/text/font_catalogue.h"

namespace pelvor {
namespace {

// libass's informational levels (4 and 6, 7: verbose and debug) are dropped.
void LibassMessage(int level, const char* format, va_list args, void*) {
    if (level == 4 || level == 6 || level == 7) return;
    char text[1024];
    // Longer messages are cut to 1023 characters plus the terminator.
    std::vsnprintf(text, sizeof text, format, args);
    DebugOut(std::string("libass: ") + text);
}

// An unreadable file gives nullopt, an empty one an empty string; callers have to test for both.
std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

} // namespace

Tass_lib::~Tass_lib() {
    if (Flib) ass_library_done(Flib);
}

void Tass_lib::init() {
    std::lock_guard lock(FLock);
    if (Finitialised) return;
    // Set before the attempt, so a failed ass_library_init is not repeated; Flib then stays null
    // and the font methods return early.
    Finitialised = true;
    GlobalFontCache();
    Flib = ass_library_init();
    if (!Flib) return;
    ass_set_message_cb(Flib, &LibassMessage, nullptr);
    ass_set_extract_fonts(Flib, extract_embedded_fonts ? 1 : 0);
}

bool Tass_lib::add_memory_font(const std::string& name, std::span<const std::uint8_t> data) {
    if (!Flib) return false;
    GlobalFontCache().parse_font_data(name, data);
    // Still true for empty or oversized data: the catalogue has been offered the font, only libass
    // is passed over, since its size parameter is an int.
    if (data.empty() || data.size() > static_cast<std::size_t>(INT32_MAX)) return true;
    std::unique_lock fonts(FFontLock);
    std::lock_guard lock(FLock);
    ass_add_font(Flib, name.c_str(), reinterpret_cast<const char*>(data.data()),
                 static_cast<int>(data.size()));
    return true;
}

bool Tass_lib::add_font_file(const std::string& path) {
    if (!Flib) return false;
    GlobalFontCache().parse_font_file(path);
    std::unique_lock fonts(FFontLock);
    std::lock_guard lock(FLock);
    return add_font_file_locked(path);
}

// The caller holds both FFontLock exclusively and FLock. A file that fails to load is not
// recorded, so a later call tries it again.
bool Tass_lib::add_font_file_locked(const std::string& path) {
    if (FAddedFiles.contains(path)) return true;
    const auto bytes = ReadWholeFile(path);
    if (!bytes || bytes->empty() || bytes->size() > static_cast<std::size_t>(INT32_MAX))
        return false;
    ass_add_font(Flib, path.c_str(), bytes->data(), static_cast<int>(bytes->size()));
    FAddedFiles.insert(path);
    return true;
}

void Tass_lib::provide_families(const std::vector<std::string>& families) {
    if (!Flib) return;
    std::vector<std::string> files;
    for (const std::string& family : families)
        for (std::string& file : GlobalFontCache().family_files(family))
            files.push_back(std::move(file));
    {
        // A first look under FLock alone: when every file is already known, the call returns
        // without waiting for running renders.
        std::lock_guard lock(FLock);
        std::erase_if(files, [&](const std::string& file) { return FAddedFiles.contains(file); });
    }
    if (files.empty()) return;
    std::unique_lock fonts(FFontLock);
    std::lock_guard lock(FLock);
    // Another thread may have added a file since the first look, so add_font_file_locked checks
    // each one again. One unreadable file does not stop the rest.
    for (const std::string& file : files)
        add_font_file_locked(file);
}

void Tass_lib::apply_style_overrides(ASS_Track* track, const std::vector<std::string>& lines) {
    if (!Flib || !track) return;
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if (!line.empty()) kept.push_back(line);
    // libass wants a null-terminated array of mutable strings; the pointers lead into kept, which
    // must not change after this.
    std::vector<char*> list;
    for (std::string& line : kept)
        list.push_back(line.data());
    list.push_back(nullptr);
    // Held from setting to clearing, so process_codec_private, which takes the same lock, cannot
    // parse a header while these overrides are in force.
    std::lock_guard lock(FLock);
    ass_set_style_overrides(Flib, list.data());
    ass_process_force_style(track);
    ass_set_style_overrides(Flib, nullptr);
}

void Tass_lib::process_codec_private(ASS_Track* track, std::string_view header) {
    if (!track || header.size() > static_cast<std::size_t>(INT32_MAX)) return;
    std::string copy(header);
    std::lock_guard lock(FLock);
    ass_process_codec_private(track, copy.data(), static_cast<int>(copy.size()));
}

Tass_lib& GlobalAssLib() {
    static Tass_lib lib;
    lib.init();
    return lib;
}

void RegisterFontFile(const std::string& path) {
    GlobalAssLib().add_font_file(path);
}

// --- renderer ----------------------------------------------------------------------------

Tass_renderer::Tass_renderer(Tass_lib& alib) : Flib(alib) {
    init();
}

Tass_renderer::~Tass_renderer() {
    if (Frenderer) ass_renderer_done(Frenderer);
}

// Can be called again after a failure; an existing renderer is kept. Fonts are set up right after
// creation, before any frame.
bool Tass_renderer::init() {
    if (!Frenderer && Flib.library()) {
        Frenderer = ass_renderer_init(Flib.library());
        update_font_config();
    }
    return Frenderer != nullptr;
}

void Tass_renderer::configure() {
    if (!Frenderer) return;
    ass_set_frame_size(Frenderer, Fwidth, Fheight);
    ass_set_margins(Frenderer, Ftop_margin, Fbottom_margin, Fleft_margin, Fright_margin);
    ass_set_use_margins(Frenderer, Fuse_margin ? 1 : 0);
    ass_set_font_scale(Frenderer, Ffont_scale);
    ass_set_hinting(Frenderer, Fhinting);
    ass_set_line_spacing(Frenderer, Fline_spacing);
    // Display over storage ratio: 4/3 over 352/288 gives about 1.09, equal ratios give 1. A zero
    // or negative ratio falls back to square pixels.
    const double pixel_aspect = Fstorage_aspect_ratio > 0 && Fdisplay_aspect_ratio > 0
                                    ? Fdisplay_aspect_ratio / Fstorage_aspect_ratio
                                    : 1.0;
    ass_set_pixel_aspect(Frenderer, pixel_aspect);
    Fconfigured = true;
}

// Changing a setting makes libass reconfigure: a new render identifier, its caches
// emptied and the previous images dropped. The scale is then put back.
void Tass_renderer::reset_caches() {
    if (!Frenderer) return;
    // libass ignores a value equal to the current one, hence the detour, for example 1 to 2 and
    // back to 1.
    ass_set_font_scale(Frenderer, Ffont_scale + 1.0);
    ass_set_font_scale(Frenderer, Ffont_scale);
}

void Tass_renderer::set_default_font_path(const std::string& value) {
    if (value == Fdefault_font_path) return;
    Fdefault_font_path = value;
    update_font_config();
}

void Tass_renderer::set_default_family(const std::string& value) {
    if (value == Fdefault_family) return;
    Fdefault_family = value;
    update_font_config();
}

void Tass_renderer::update_font_config() {
    if (!Frenderer) return;
    TFont_Cache& catalogue = GlobalFontCache();
    std::string path = Fdefault_font_path;
    // Parsed first, so that the file_entry test below can find an explicitly set file.
    if (!path.empty()) catalogue.parse_font_file(path);
    catalogue.set_default_family(Fdefault_family);
    std::string family = Fdefault_family;
    if (const TFace_MetaInfo* face = catalogue.family_face(Fdefault_family)) {
        // An explicit path the catalogue knows is kept; an empty or unknown one gives way to the
        // file of the family's face.
        if (path.empty() || !catalogue.file_entry(path)) path = face->owner()->font_file();
        if (auto name = face->name_value(1)) family = *name;
        Flib.provide_families({family});
    }
    // Taken only after provide_families, which may need the same lock exclusively and would block
    // against a shared hold by this thread.
    auto fonts = Flib.render_lock();
    ass_set_fonts(Frenderer, path.empty() ? nullptr : path.c_str(), family.c_str(),
                  ASS_FONTPROVIDER_NONE, nullptr, 0);
}

} // namespace pelvor
