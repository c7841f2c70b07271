// pelvor-mediatool decode FILE: decodes every stream of FILE through an input cluster and
// prints the frames each stream gave ("stream.N.frames=COUNT"), its type and, of sound, the
// seconds decoded, then the duration; no frame at all fails.
#pragma once

#include <string>
#include <vector>

namespace pelvor {

// Answers the exit status: 0, 1 when FILE cannot be opened, 2 for wrong arguments.
int RunDecode(const std::vector<std::string>& args);

} // namespace pelvor
