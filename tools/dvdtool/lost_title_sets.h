// The "lost set S" lines of the commands that read a DVD-Video (titles, classify): one per
// title set that neither its IFO nor its backup gives, so that nobody takes what is left of
// the disc for the whole of it.
#pragma once

namespace pelvor {

class TDvdVsController;

void PrintLostTitleSets(const TDvdVsController& source);

} // namespace pelvor
