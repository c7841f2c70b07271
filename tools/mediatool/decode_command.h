// pelvor-mediatool decode FILE: decodes every stream of FILE through an input cluster and
// prints the frames each stream gave ("stream.N.frames=COUNT") and the duration.
#pragma once

#include <string>
#include <vector>

namespace pelvor {

// Answers the exit status: 0, 1 when FILE cannot be opened, 2 for wrong arguments.
int RunDecode(const std::vector<std::string>& args);

} // namespace pelvor
