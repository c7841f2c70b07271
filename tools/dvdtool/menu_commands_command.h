// The `menu commands` command of pelvor-dvdtool: the sample menu's button commands and
// program chains, written into a DVD folder where IFO readers show them.
#pragma once

namespace pelvor {

// argv[1] is "menu"; answers 2 (usage) unless argv[2] is "commands".
int RunMenuCommands(int argc, char** argv);

} // namespace pelvor
