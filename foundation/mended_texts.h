// Texts of the code are found in a translation file by their English original, so an original
// that reads wrong stays the catalogue's key. Where no translation replaced it, the reader gets
// the mended English instead: `Mended(localise_string("..."))`.
#pragma once

#include <string>

namespace pelvor {

// The mended English of an untranslated catalogue text; any other text as it is.
std::string Mended(std::string Text);

} // namespace pelvor
