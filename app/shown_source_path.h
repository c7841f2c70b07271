// How a source the project lists is named to the user: a file inside an image is named by
// its path in the image and the image, never by the project's internal reference form.
#pragma once

#include <string>

namespace pelvor {

// "sub/data.bin in the image /x/disc.iso" for a reference to a file inside an image; any
// other source as it is.
std::string ShownSourcePath(const std::string& Source);

} // namespace pelvor
