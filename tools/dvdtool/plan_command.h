// The `plan` command of pelvor-dvdtool: the DVD title sets that source files would make,
// with every source stream's DVD stream code and the output streams.
#pragma once

#include <string>

namespace pelvor {

class Tinput_titlesets;

// Adds one title set made of TITLE: positions joined by "+", files side by side at a
// position by ","; each file opened and read, the best video kept and the streams mapped.
// False with `error` when a file cannot be opened (the list is left without the title set).
bool AddPlanTitle(Tinput_titlesets& titles, const std::string& title, std::string& error);

// Reads the options of plan ([--ntsc] [--wide] [--audio FORMAT] [--target-mb N], `targeted` set by
// the last) and, after `words` other arguments, the titles, each made a title set of `titles`.
// Answers the index of the first of those words; 0 on a usage error (or no title), -1 when
// a title cannot be made (reported).
int ReadPlanTitles(int argc, char** argv, int words, Tinput_titlesets& titles,
                   bool* targeted = nullptr);

// argv[1] is "plan"; answers 2 (usage) without a title.
int RunPlan(int argc, char** argv);

} // namespace pelvor
