// pelvor-imagetool's commands behind one entry: its process's `main` calls it, and the tests
// call it in their own process (tests/common/tools_in_process.h).
#pragma once

namespace pelvor {

// Runs the command argv[1]... as the tool's process does and answers the exit status; the
// process's registrations are left as the call found them.
int RunImageTool(int argc, char** argv);

} // namespace pelvor
