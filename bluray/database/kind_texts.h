// The display texts of an analysed title's kind and of a disc analysis result. Callers add
// the numbers and names of the titles a text refers to ("Versions of" ...).
#pragma once

#include <string>

#include "bluray/database/hd_types.h"

namespace pelvor {

std::string PlaylistKindToString(EV2PlaylistKindSet kind);
std::string DiscriminatorResultToString(EV2DiscriminatorTypeResultSet result);

} // namespace pelvor
