// The characters a name on the disc may not hold, and taking them out of a typed name.
#pragma once

#include <string>

namespace pelvor {

// The characters as the user is shown them: separated by blanks, "\" first.
std::string InvalidNameCharactersText();
// The text without any invalid character; Removed tells whether one was taken out.
std::string RemoveInvalidNameCharacters(const std::string& Text, bool& Removed);

} // namespace pelvor
