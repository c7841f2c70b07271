// The per-user and shared folders of the XDG base-directory layout. Each root can be
// moved by an environment variable, so tests run in a folder of their own.
#pragma once

#include <filesystem>

namespace pelvor::platform {

// $PELVOR_CONFIG_HOME, else $XDG_CONFIG_HOME/pelvor, else ~/.config/pelvor.
// Holds the registry hives.
std::filesystem::path ConfigFolder();

// The user's home folder ($HOME, else the password database).
std::filesystem::path HomeFolder();

} // namespace pelvor::platform
