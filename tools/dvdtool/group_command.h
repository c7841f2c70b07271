// The `group` command of pelvor-dvdtool: the titles of a folder or image after the grouping
// passes of the DVD title analysis.
#pragma once

namespace pelvor {

// argv[1] is "group"; answers 2 (usage) without a path.
int RunGroup(int argc, char** argv);

} // namespace pelvor
