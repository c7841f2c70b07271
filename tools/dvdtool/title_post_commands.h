// Rewrites the first title chain of a title set with other post commands, so that a reader
// of IFO files (dvdunauthor) shows what a command list holds.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "dvd/mux/vm_command.h"

namespace pelvor {

// VTS_01_0.IFO of the folder and its backup get the commands as the post commands of their
// first title chain (the chains' other commands, programs and cells are kept), then the
// folder's sector fields are laid out anew. An error text, empty on success.
std::string WriteTitlePostCommands(const std::filesystem::path& videoTs,
                                   std::span<const TVmCommand> commands);

} // namespace pelvor
