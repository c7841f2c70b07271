// The binding of an optional library that nothing in the program loads: it answers whether
// the library is held and releases it, also when the process ends.
#pragma once

namespace pelvor {

// True while a library handle is held.
bool library_loaded();
// True when no library is held; otherwise releases it, clears the handle and its entry
// points, and answers whether the release succeeded.
bool unload_library();

} // namespace pelvor
