/*
 * Makes the chosen page current, sets its render sizes to its own template size, opens a renderer
 * on it for one picture and passes that to the callback. The page stays current and keeps those
 * sizes afterwards; EncodePage fits it to the domain again.
 */
#include "dvd/authoring/menu_still_preview.h"

#include "dvd/menu/menu_customizer.h"
#include "dvd/menu/menu_page_builder.h"
#include "dvd/menu/menu_scene_renderer.h"

namespace pelvor {
namespace {

TMenu_Scene* PageShowing(const TV4Menu_Encoder& pages, const TMenu_customizer* Cust) {
    TMenu_Scene* page = nullptr;
    TMenu_Graphic* graphic = nullptr;
    if (Cust && pages.findgraphic(Cust->Location(), Cust->param(), GT_ALL, page, graphic))
        return page;
    return pages.Count() > 0 ? pages.Page(0) : nullptr;
}

} // namespace

// A running encode owns the pages' sizes: the preview would change them under it.
bool Static_Preview(TV4Menu_Encoder& pages, const TMenu_customizer* Cust,
                    const TMenuPreviewReceiver& receiver) {
    if (!receiver || pages.Building_menu()) return false;
    TMenu_Scene* page = PageShowing(pages, Cust);
    if (!page) return false;
    pages.SetCurrent_Scene(page);
    page->Setrender_width(page->Width());
    page->Setrender_height(page->Height());
    page->Setstt_render_width(page->Width());
    page->Setstt_render_height(page->Height());
    TMenu_Scene_Renderer renderer(*page);
    renderer.stt_preview = pages.Stt_Preview();
    renderer.nav_preview = pages.nav_preview();
    std::int32_t fail_count = 0;
    if (!renderer.open(fail_count, false)) return false;
    TZelPictureBase picture;
    bool rendered = picture.alloc(page->Width(), page->Height(), PFMT_YUV420P, false, false);
    if (rendered) {
        // The main part starts where the intro ends: an intro of 2 s gives the picture at 2 s.
        picture.timestamp = page->intro_duration();
        rendered = renderer.Render_video(picture);
    }
    if (rendered) receiver(picture, picture.timestamp);
    // Released after the receiver has returned, and also when rendering failed, so a receiver must
    // copy what it wants to keep.
    picture.free(true);
    renderer.close();
    return rendered;
}

} // namespace pelvor
