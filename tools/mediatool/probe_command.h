// pelvor-mediatool probe FILE: prints what the project's media probe answers, one fact a line
// (FILE may be a disc-title prototype name).
#pragma once

#include <string>
#include <vector>

namespace pelvor {

// Answers the exit status: 0, 1 when the probe refuses FILE, 2 for wrong arguments.
int RunProbe(const std::vector<std::string>& args);

} // namespace pelvor
