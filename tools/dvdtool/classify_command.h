// The `classify` command of pelvor-dvdtool: the DVD title analysis of a folder or image.
#pragma once

namespace pelvor {

// argv[1] is "classify"; answers 2 (usage) without a path.
int RunClassify(int argc, char** argv);

} // namespace pelvor
