// The `empty-vob` command of pelvor-dvdtool: the ready-made menu VOB of a TV system, one
// black 4:3 MPEG-2 intra picture written through the title-set muxer.
#pragma once

namespace pelvor {

// argv: "empty-vob" pal|ntsc FILE; answers 2 (usage) otherwise.
int RunEmptyVob(int argc, char** argv);

} // namespace pelvor
