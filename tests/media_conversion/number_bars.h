// The bar code that numbers the pictures of a made clip: 16 black and white bars across the
// middle third of each picture, drawn by an ffmpeg filter. Apart from the reading of the bars
// (numbered_pictures.h), so that the fixtures that only make numbered clips need no decoder.
#pragma once

#include <string>

namespace pelvor::test {

// The ffmpeg filter that draws the number of each picture reaching it.
std::string NumberBarsFilter();
// ffmpeg's arguments with "{bars}" replaced by that filter numbering the pictures from 0 and
// "{barsN}" from N (the clips of a join go on from the one before), each quoted for a shell.
std::string WithNumberBars(std::string arguments);

} // namespace pelvor::test
