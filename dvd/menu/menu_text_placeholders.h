// The placeholders a menu text may hold, filled from the page it stands on.
#pragma once

#include <string>

namespace pelvor {

class TMenu_Graphic;

// "<p>" the page's number among the pages of its style, "<pc>" how many such pages there
// are, "<c>" the graphic's param + 1, "<cc>" the number of buttons of the graphic's location
// over all pages, "<fb>" and "<lb>" the first and last numbers of the page's episode (title
// pages) or chapter buttons. Placeholders without a value stay as they are.
std::string ExpandMenuTextPlaceholders(const TMenu_Graphic& graphic, std::string text);

} // namespace pelvor
