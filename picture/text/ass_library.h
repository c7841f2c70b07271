// The subtitle renderer library (libass) and the renderer that carries one output geometry.
//
// libass finds no fonts of its own: the font catalogue answers. The renderer's default font
// is the file of the catalogue's default face; the families a track uses are resolved by
// the catalogue and their files handed to libass as memory fonts, once per process.
// Renders hold the library's font lock shared, font additions hold it exclusively, since
// every renderer reads the library's font list at the start of a frame.
#pragma once

#include <ass/ass.h>

#include <cstdint>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <span>
#include <string>
#include <vector>

namespace pelvor {

class Tass_lib {
public:
    Tass_lib() = default;
    ~Tass_lib();
    Tass_lib(const Tass_lib&) = delete;
    Tass_lib& operator=(const Tass_lib&) = delete;

    // Once: the process-wide font catalogue, then the libass library.
    void init();
    ASS_Library* library() const { return Flib; }
    bool extract_embedded_fonts = false;

    // A font held in memory (attached to a media file): into the catalogue and libass.
    bool add_memory_font(const std::string& name, std::span<const std::uint8_t> data);
    // A font file: into the catalogue and, once per process, libass.
    bool add_font_file(const std::string& path);
    // Every file of each family the catalogue knows goes to libass (once per file).
    void provide_families(const std::vector<std::string>& families);

    // The lines (key=value or style.key=value) become the library's overrides, are applied
    // to the track and cleared again, so no other track sees them.
    void apply_style_overrides(ASS_Track* track, const std::vector<std::string>& lines);
    // Parses a codec header into a track without any overrides in force.
    void process_codec_private(ASS_Track* track, std::string_view header);

    // Held shared while a frame renders.
    std::shared_lock<std::shared_mutex> render_lock() { return std::shared_lock(FFontLock); }

private:
    bool add_font_file_locked(const std::string& path);

    std::mutex FLock;
    std::shared_mutex FFontLock;
    ASS_Library* Flib = nullptr;
    bool Finitialised = false;
    std::set<std::string> FAddedFiles;
};

// The process-wide library, created and initialised on first use.
Tass_lib& GlobalAssLib();

// A style font file outside the catalogue: the catalogue and libass learn it.
void RegisterFontFile(const std::string& path);

class Tass_renderer {
public:
    explicit Tass_renderer(Tass_lib& alib);
    ~Tass_renderer();
    Tass_renderer(const Tass_renderer&) = delete;
    Tass_renderer& operator=(const Tass_renderer&) = delete;

    bool init();
    ASS_Renderer* renderer() const { return Frenderer; }
    Tass_lib& lib() const { return Flib; }
    bool configured() const { return Fconfigured; }
    // Hands every setting to libass.
    void configure();
    // Makes libass drop its caches and previous images (after overrides changed styles).
    void reset_caches();
    void update_font_config();

    // Empty: the file of the catalogue's face for default_family.
    const std::string& default_font_path() const { return Fdefault_font_path; }
    void set_default_font_path(const std::string& value);
    const std::string& default_family() const { return Fdefault_family; }
    void set_default_family(const std::string& value);

    std::int32_t width() const { return Fwidth; }
    void set_width(std::int32_t v) { Set(Fwidth, v); }
    std::int32_t height() const { return Fheight; }
    void set_height(std::int32_t v) { Set(Fheight, v); }
    std::int32_t top_margin() const { return Ftop_margin; }
    void set_top_margin(std::int32_t v) { Set(Ftop_margin, v); }
    std::int32_t bottom_margin() const { return Fbottom_margin; }
    void set_bottom_margin(std::int32_t v) { Set(Fbottom_margin, v); }
    std::int32_t left_margin() const { return Fleft_margin; }
    void set_left_margin(std::int32_t v) { Set(Fleft_margin, v); }
    std::int32_t right_margin() const { return Fright_margin; }
    void set_right_margin(std::int32_t v) { Set(Fright_margin, v); }
    bool use_margin() const { return Fuse_margin; }
    void set_use_margin(bool v) { Set(Fuse_margin, v); }
    double font_scale() const { return Ffont_scale; }
    void set_font_scale(double v) { Set(Ffont_scale, v); }
    ASS_Hinting hinting() const { return Fhinting; }
    void set_hinting(ASS_Hinting v) { Set(Fhinting, v); }
    double line_spacing() const { return Fline_spacing; }
    void set_line_spacing(double v) { Set(Fline_spacing, v); }
    double display_aspect_ratio() const { return Fdisplay_aspect_ratio; }
    void set_display_aspect_ratio(double v) { Set(Fdisplay_aspect_ratio, v); }
    double storage_aspect_ratio() const { return Fstorage_aspect_ratio; }
    void set_storage_aspect_ratio(double v) { Set(Fstorage_aspect_ratio, v); }

private:
    template <typename T> void Set(T& field, T value) {
        if (field != value) Fconfigured = false;
        field = value;
    }

    Tass_lib& Flib;
    ASS_Renderer* Frenderer = nullptr;
    std::string Fdefault_font_path;
    std::string Fdefault_family = "Tahoma";
    double Fline_spacing = 0;
    double Ffont_scale = 1;
    std::int32_t Ftop_margin = 0;
    std::int32_t Fleft_margin = 0;
    std::int32_t Fwidth = 352;
    double Fstorage_aspect_ratio = 352.0 / 288.0;
    std::int32_t Fright_margin = 0;
    bool Fuse_margin = false;
    ASS_Hinting Fhinting = ASS_HINTING_LIGHT;
    double Fdisplay_aspect_ratio = 352.0 / 288.0;
    std::int32_t Fbottom_margin = 0;
    std::int32_t Fheight = 288;
    bool Fconfigured = false;
};

} // namespace pelvor
