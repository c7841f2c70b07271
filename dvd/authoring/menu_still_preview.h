// What a menu editor shows of a page while the user customises it: the first picture of the
// page's main part, rendered at the template's size with the encoder's highlight and link
// previews.
#pragma once

#include <functional>

namespace pelvor {

class TMenu_customizer;
class TV4Menu_Encoder;
struct TZelPictureBase;

// Receives the picture (valid during the call only) and its page time in seconds.
using TMenuPreviewReceiver = std::function<void(const TZelPictureBase& picture, double seconds)>;

// Renders the page showing `Cust` (the page holding a graphic of its role and param, else the
// first page; any page for none) and hands the picture to `receiver`. False without a
// receiver or a page, while the pages are being encoded, when the page cannot be opened or
// rendering fails (nothing is received then).
bool Static_Preview(TV4Menu_Encoder& pages, const TMenu_customizer* Cust,
                    const TMenuPreviewReceiver& receiver);

} // namespace pelvor
