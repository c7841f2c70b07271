// The `author` command of pelvor-dvdtool: a playable VIDEO_TS folder authored from clips.
#pragma once

namespace pelvor {

// argv[1] is "author"; answers 2 (usage) without an output folder and a title.
int RunAuthor(int argc, char** argv);

} // namespace pelvor
