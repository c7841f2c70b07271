// The seam through which a burn converts an MP3 project's files before its jobs are written.
// The conversion window registers itself at start-up; until then an MP3 project cannot be
// burned and the user is told so.
#pragma once

#include <functional>

namespace pelvor {

class TPelvorProject;

// Converts the project's files; false when the burn is to stop (cancelled or failed).
using TMp3Conversion = std::function<bool(TPelvorProject& Project)>;

// Null restores the default, which refuses with a message.
void RegisterMp3Conversion(TMp3Conversion Conversion);
bool RunMp3Conversion(TPelvorProject& Project);

} // namespace pelvor
