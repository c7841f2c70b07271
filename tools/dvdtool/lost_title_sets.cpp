#include "lost_title_sets.h"

#include <cstdio>

#include "dvd/ifo/source_dvd_controller.h"

namespace pelvor {

void PrintLostTitleSets(const TDvdVsController& source) {
    for (const int set : source.LostTitleSets())
        std::printf("lost set %d\n", set);
}

} // namespace pelvor
