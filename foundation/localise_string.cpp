#include "foundation/localise_string.h"

namespace pelvor {

// Until a localiser is loaded every text is shown in English.
std::string localise_string(std::string_view english) { return std::string(english); }

} // namespace pelvor
