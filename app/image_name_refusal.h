// An image file the burn engine writes must not take the place of anything the project reads:
// the engine would overwrite a file while reading it, or a folder of the sources with an image.
#pragma once

#include <string>

namespace pelvor {

class TPelvorProject;

// The file the project reads that an image written as `Image` would replace or, `Image` being
// one of its folders, hold: a file's source (the image of a file taken from an image), the
// image an image project burns or changes with its sheet's data file. Empty when none.
std::string SourceAnImageWouldReplace(const TPelvorProject& Project, const std::string& Image);

} // namespace pelvor
