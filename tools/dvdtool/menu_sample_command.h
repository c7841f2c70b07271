// The `menu sample` command of pelvor-dvdtool: the sample menu template, one fact a line.
#pragma once

namespace pelvor {

// argv[1] is "menu"; answers 2 (usage) unless argv[2] is "sample".
int RunMenuSample(int argc, char** argv);

} // namespace pelvor
