// A live menu page for the menu encoder: its picture at any page time, its buttons turned
// into the DVD sub-picture (for the normal, letterbox and pan-scan views), the sub-picture
// palette built from the page's colour schemes, and the highlight preview.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dvd/menu/menu_audio_source_renderer.h"
#include "dvd/menu/menu_block_renderer.h"
#include "dvd/menu/menu_button_renderer.h"
#include "dvd/menu/menu_scene.h"

namespace pelvor {

class IDVDPalette;
class TBitmap32;
struct TAVSubtitle;

// The views a sub-picture is built for, as bits.
enum SUBTITLE_DISPLAY_BIT : std::uint8_t {
    SDS_NARROW = 1,
    SDS_WIDE = 2,
    SDS_LETTERBOX = 4,
    SDS_PANSCAN = 8,
};
using SUBTITLE_DISPLAY_SET = std::uint8_t;

// The button links the navigation preview draws; Enav_directions holds bit n for direction n.
enum Enav_direction : std::uint8_t { NAVDIR_LEFT, NAVDIR_UP, NAVDIR_RIGHT, NAVDIR_DOWN };
using Enav_directions = std::uint8_t;

class TZelScaler;

// Whether the buttons show at page time ts: from the main part's first instant (which part()
// still gives to the intro, whose animation ends there) to the main part's end.
bool ButtonsShownAt(const TMenu_Scene& page, double ts);

class TMenu_Scene_Renderer {
public:
    // The page (a copy the caller owns) must outlive the renderer.
    explicit TMenu_Scene_Renderer(TMenu_Scene& page);
    ~TMenu_Scene_Renderer();
    TMenu_Scene_Renderer(const TMenu_Scene_Renderer&) = delete;
    TMenu_Scene_Renderer& operator=(const TMenu_Scene_Renderer&) = delete;

    TMenu_Scene& Page() const { return FPage; }
    const std::vector<std::unique_ptr<TMenu_Button_Renderer>>& Buttons() const { return FButtons; }
    const std::vector<std::unique_ptr<TAudio_Source_Renderer>>& AudioSources() const {
        return FAudioSources;
    }

    // Draw the button highlights into the page picture.
    bool stt_preview = false;
    // Draw the links of these directions into the page picture as arrows.
    Enav_directions nav_preview = 0;

    // Allocates the page picture and opens every block, then every button (blocks first),
    // then, with open_audio, every sound source. Items that do not open are counted in
    // fail_count, not fatal; false when a picture cannot be allocated.
    bool open(std::int32_t& fail_count, bool open_audio = false);
    // False when some item was not open.
    bool close();
    // Every block and sound source to page time `position`; false when one failed.
    bool Seek(double position);

    // Some sound source is open.
    bool has_audio() const;
    // The format every sound source delivers (48 kHz stereo "s16" unless set).
    void SetAudioOutput(std::int32_t sample_rate, std::int32_t channels,
                        std::int32_t sample_format);
    // Appends the page's sound from samples.timestamp (page time) until samples last
    // `duration` seconds. Only a page with exactly one sound source has sound: false
    // otherwise, samples untouched.
    bool Render_audio(double duration, TAudioSampleBase& samples);

    // The page at picture.timestamp (seconds of page time) scaled into picture: black, then
    // every block in collection order, then (in the main part, with stt_preview) the
    // highlight preview, then the navigation preview. Every picture has the size and format
    // of the first one (the scaler is made once); false before open. While nothing the
    // picture depends on changes (no video plays, every block's animated look and the
    // highlight preview stay the same), the last picture is copied instead of drawn again;
    // under a playing video, the blocks before it are copied the same way.
    bool Render_video(TZelPictureBase& picture);

    // Keeps the palette and pushes the eight colours of every colour scheme into it, scheme
    // by scheme; the number of entries in use.
    int build_palette(std::shared_ptr<IDVDPalette> palette);
    const std::shared_ptr<IDVDPalette>& palette() const { return Fpalette; }

    // One bitmap rectangle per requested view group (narrow or wide, letterbox, pan-scan, in
    // that order), each holding the button grids at their places in that view; shown from the
    // page's intro to the end of its main part. False without buttons (Sub untouched) or
    // when memory runs out (Sub left empty). A closed button leaves code 0 where it stands.
    bool Render_subtitle(TAVSubtitle& Sub, SUBTITLE_DISPLAY_SET targets) const;

    // The highlight preview at TimeStamp (seconds into the main part) in a bitmap of the
    // render size: button i of n shown selected at the whole seconds t with t + 2i a multiple
    // of 2n and activated one second later, overlaps of button areas in opaque red.
    void Render_buttons(TBitmap32& Dest, double TimeStamp) const;

    // For every button and every direction of nav_preview, an arrow from the button to its
    // neighbour that way, in page coordinates on a bitmap of the page's size: dashes 5 wide
    // and 10 long with gaps of 5, a disc at the start, an arrow head at the end.
    void Render_nav(TBitmap32& Gfx) const;

private:
    // Appends the look of every block (AppendLook) up to the first that plays a video; the
    // number of blocks before it (all of them when none plays).
    std::size_t AppendStillLook(EMenuPart part, double relative, std::vector<std::int64_t>& look);
    // Appends what the highlight and navigation previews depend on at page time ts.
    void AppendPreviewLook(double ts, std::vector<std::int64_t>& look) const;
    void BlendHighlights(double main_time);
    // Blends the bitmap over the page picture, scaled to it.
    void BlendOverPage(TBitmap32& bitmap);
    // A label button takes the grid of its page's text of the same role and param.
    bool OpenTextButton(TMenu_Button_Renderer& button);

    TMenu_Scene& FPage;
    std::vector<std::unique_ptr<TMenu_Block_Renderer>> FBlocks;
    std::vector<std::unique_ptr<TMenu_Button_Renderer>> FButtons;
    std::vector<std::unique_ptr<TAudio_Source_Renderer>> FAudioSources;
    TZelPictureBase FWorkSpace;
    std::unique_ptr<TZelScaler> FScaler;
    std::shared_ptr<IDVDPalette> Fpalette;
    // The last picture drawn and what it depended on (empty: nothing kept), and the page
    // picture after the blocks before a playing video with their look.
    std::vector<std::int64_t> FStillLook;
    TZelPictureBase FStillFrame;
    std::vector<std::int64_t> FUnderlayLook;
    TZelPictureBase FUnderlay;
};

} // namespace pelvor
