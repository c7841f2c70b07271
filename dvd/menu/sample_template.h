// A small menu template built in code: a root page of three buttons, a chapter page of six,
// a settings page, one colour scheme. The DVD tool prints it, and what reads templates
// (customisation, rendering, size estimates) can start from it without a template file.
#pragma once

#include <memory>

#include "dvd/menu/menu_template.h"

namespace pelvor {

// Pages of a 1024 x 576 canvas with a 720 x 576 sub-picture frame, or 720 x 480 and parts
// extended to whole NTSC GOPs with `ntsc`.
std::unique_ptr<Tmenu_Template> BuildSampleMenuTemplate(bool ntsc);

} // namespace pelvor
