// The `menu build` command of pelvor-dvdtool: the menu pages a title set gets from a
// template, printed and, on request, encoded one MPEG-2 program stream a page.
#pragma once

namespace pelvor {

// argv[1] is "menu"; answers 2 (usage) unless argv[2] is "build".
int RunMenuBuild(int argc, char** argv);

} // namespace pelvor
