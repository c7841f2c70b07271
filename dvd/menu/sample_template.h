// A small menu template built in code: a root page of three buttons, a chapter page of six
// (thumbnails with labels), a settings page, one colour scheme; every button is highlighted
// by its label ("TEXT"). The DVD tool prints and saves it, and what reads templates
// (customisation, rendering, size estimates) can start from it without a template file.
#pragma once

#include <filesystem>
#include <memory>

#include "dvd/menu/menu_template.h"

namespace pelvor {

// Pages of a 1024 x 576 canvas with a 720 x 576 sub-picture frame, or 720 x 480 and parts
// extended to whole NTSC GOPs with `ntsc`. Their background is "background.bmp", a picture
// written only beside a saved sample.
std::unique_ptr<Tmenu_Template> BuildSampleMenuTemplate(bool ntsc);

// The sample saved as `folder`/sample.ini, its background picture beside it (the folder must
// exist); false, after a log line, when a file cannot be written.
bool SaveSampleMenuTemplate(const std::filesystem::path& folder, bool ntsc);

} // namespace pelvor
