// The `mux` command of pelvor-dvdtool: a program stream's video, audio and sub-pictures
// copied into the title VOBs of title set 1, with the information files of a disc that
// plays it.
#pragma once

namespace pelvor {

// argv: "mux" IN.mpg OUT_DIR; answers 2 (usage) without both.
int RunMux(int argc, char** argv);

} // namespace pelvor
