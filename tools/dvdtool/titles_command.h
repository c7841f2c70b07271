// The `titles` command of pelvor-dvdtool: the source-DVD model of a folder or image.
#pragma once

namespace pelvor {

// argv[1] is "titles"; answers 2 (usage) without a path.
int RunTitles(int argc, char** argv);

} // namespace pelvor
