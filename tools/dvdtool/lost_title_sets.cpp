#include "lost_title_sets.h"

#include <cstdio>

#include "dvd/ifo/source_dvd_controller.h"

namespace pelvor {

// Writes to stdout in the order of the source's list; an empty list prints nothing.
void PrintLostTitleSets(const TDvdVsController& source) {
    for (const TLostTitleSet& set : source.LostTitleSets())
        std::printf("lost set %d\n", set.Number);
}

} // namespace pelvor
