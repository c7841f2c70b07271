// The `encode` command of pelvor-dvdtool: one title set encoded through a conversion job.
#pragma once

namespace pelvor {

// argv[1] is "encode"; answers 2 (usage) without an output and a title.
int RunEncode(int argc, char** argv);

} // namespace pelvor
