// The main window's questions: its dialog manager's look and its five definitions, which
// replace the manager's whole list (the built-in tip included). The main window asks with
// the key alone; Yes (6) is consent.
#pragma once

#include "app/dialog_manager.h"

namespace pelvor {

// The key under the current user's hive the main window's answers are kept below.
inline constexpr const char* kManagerRegistryPath = "\\Software\\Zel\\Pelvor\\5.0\\Manager";

void LoadMainWindowDialogs(TCustomZELDialogManager& Manager);

} // namespace pelvor
