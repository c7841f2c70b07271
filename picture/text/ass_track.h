// A subtitle track: script settings, styles and events, filled from a codec header, dialogue
// lines or plain text (SRT), or prepared for menu text and fed text styles.
//
// libass forbids editing a track's records once rendered and mixing direct edits with its
// parsing calls, so the track keeps its own script (TAssScript and its events) and feeds
// libass script text: events go in as chunks with their exact times, and a change of
// styles, overrides or formats rebuilds the libass track from the script before the next
// use. Everything runs under the track's (re-entrant) lock.
#pragma once

#include <ass/ass.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "picture/core/av_records.h"
#include "picture/core/picture_object.h"
#include "picture/text/ass_library.h"
#include "picture/text/ass_script.h"
#include "picture/text/text_style.h"

namespace pelvor {

class Tass_track {
public:
    explicit Tass_track(Tass_lib& alib);
    ~Tass_track();
    Tass_track(const Tass_track&) = delete;
    Tass_track& operator=(const Tass_track&) = delete;

    // --- filling -----------------------------------------------------------------------------
    // A codec header (script info and styles); its styles replace the track's.
    void process_extradata(std::string_view data);
    // One dialogue line in the track's event format, 8-bit text in the first style's code
    // page. A line that is not one, or repeats an event, adds nothing.
    void process_data(std::string_view dialogue);
    // One plain-text subtitle (line breaks become \N); times in milliseconds.
    void process_text(std::string_view text, long long timestamp, long long duration);
    // Frees all events; answers their former count.
    int clear_events();
    void prepare_srt(std::int32_t encoding);
    void prepare_menu();
    void add_default_style();
    // A text style into the track's style of its AssStyleName (or a new style).
    void map_typesetting(const TTypeSettingEntry& Entry);
    void map_typesettings(const TTypeSettingList& list);
    // Override lines (key=value, style.key=value) applied to the track's styles now and on
    // every rebuild; an empty list changes nothing.
    void apply_overrides(const std::vector<std::string>& style_overrides);

    // --- reading -----------------------------------------------------------------------------
    int nb_styles();
    // index < 0: the script settings, then every style; 0..n-1: that style; larger: the
    // default style. Answers the style count.
    int get_styles(std::vector<std::string>& list, int index);
    std::optional<TAssStyleRecord> find_style(const std::string& name);
    std::vector<TAssEventRecord> events();
    TAssScript script();
    // libass's track as last built (rebuilt first when the script changed); read only.
    const ASS_Track* track();

    std::int32_t subtitle_autoscale = 1;
    std::int32_t alignment = 0;

    // --- rendering (timestamps in seconds) -------------------------------------------------
    ASS_Image* render(double timestamp, int& changed, Tass_renderer* renderer);
    // The images over transparent black in a BGRA picture covering their box (dest_r).
    TZelPicture* render_zel(double timestamp, int& changed, Tass_renderer* renderer,
                            TPictureRect& dest_r);
    // The same in YUV 4:2:0 with an alpha plane.
    TZelPicture* render_zel_YUV(double timestamp, int& changed, Tass_renderer* renderer,
                                TPictureRect& dest_r);
    // A four-colour bitmap rectangle (palette: transparent, the first style's primary,
    // outline and secondary colours); its buffers go to the caller (av_free).
    bool render_avrect(double timestamp, int& changed, Tass_renderer* renderer,
                       AVSubtitleRect& dest_r);
    // The box of a text in a style, in a frame of twice the style's render resolution.
    bool compute_rect(std::string_view text, const TTypeSettingEntry& Tse, TPictureRect& dest_rect);
    // Draws a text in a style onto a bitmap (at its frame position when the bitmap has the
    // render resolution, else resized to the box); `frame_box` receives the box's place in the
    // frame (nothing drawn: empty).
    bool render_text(std::string_view text, const TTypeSettingEntry& Tse, TBitmap32& picture,
                     TPictureRect* frame_box = nullptr);

private:
    ASS_Image* render_frame(long long time_ms, int& changed, Tass_renderer* renderer);
    void ensure_track();
    void rebuild_track();
    void add_event(TAssEventRecord event);
    void feed_event(std::size_t index);
    void provide_fonts(TAssEventRecord& event);
    std::string convert_text(std::string_view text) const;
    TAssStyleRecord* style_named(const std::string& name);
    void write_style(std::vector<std::string>& list, const TAssStyleRecord& style) const;
    bool draw_text(std::string_view text, const TTypeSettingEntry& Tse, Tass_renderer& renderer);
    TZelPicture* picture_for_box(EPixelFormat format, bool with_alpha);

    Tass_lib& Flib;
    std::recursive_mutex Fcs;
    ASS_Track* ftrack = nullptr;
    bool Fstale = true; // the script changed since ftrack was built
    TAssScript Fscript;
    std::vector<TAssEventRecord> Fevents;
    std::unordered_set<std::string> Fevent_keys;
    std::vector<std::string> Foverrides;
    std::set<std::string> Fprovided;
    bool Foverride_applied = false;
    std::unique_ptr<TZelPicture> FBmp;
    TPictureRect Frect;
    ASS_Image* Fass_img = nullptr;
};

// The box of an image list: the union of the images' rectangles.
TPictureRect ImageListBox(const ASS_Image* images);

} // namespace pelvor
