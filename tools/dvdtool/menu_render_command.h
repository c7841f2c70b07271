// The `menu render` command of pelvor-dvdtool: a menu template's button sub-pictures and
// highlight previews written as bitmap files.
#pragma once

namespace pelvor {

// argv[1] is "menu"; answers 2 (usage) unless argv[2] is "render".
int RunMenuRender(int argc, char** argv);

} // namespace pelvor
