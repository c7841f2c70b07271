// Navigation commands written the way dvdunauthor lists them, so that its reading of a
// folder can be compared with the commands our IFO model holds.
#pragma once

#include <span>
#include <string>

#include "dvd/mux/vm_command.h"

namespace pelvor::testing {

// One command list (pre, post or first play) in dvdunauthor's language without blanks:
// "lN:" before each line a Goto names, no text for a NOP. The forms the folder builder writes
// are known; any other command comes out as "?" and its bytes, which no reading matches.
std::string DvdunauthorText(std::span<const TVmCommand> commands);

// Text without blanks and without XML comments, as both sides are compared.
std::string CompactCommandText(std::string_view text);

} // namespace pelvor::testing
