// The `template` command of pelvor-dvdtool: a menu template file read in full, or copied
// with its files into another folder.
#pragma once

namespace pelvor {

class Tmenu_Template;

// Reads the template file (its name made absolute, so that messages name it wherever the
// tool was started) into t; false, with the reason on stderr, when it holds no page or a
// value does not convert.
bool LoadToolTemplate(const char* file, Tmenu_Template& t);

// argv[1] is "template"; answers 2 (usage) without a file, or for "copy" without a target.
int RunTemplate(int argc, char** argv);

} // namespace pelvor
