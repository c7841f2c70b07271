// The `template` command of pelvor-dvdtool: a menu template file read in full, or copied
// with its files into another folder.
#pragma once

namespace pelvor {

// argv[1] is "template"; answers 2 (usage) without a file, or for "copy" without a target.
int RunTemplate(int argc, char** argv);

} // namespace pelvor
