#include "app/scan_share.h"

#include <algorithm>

namespace pelvor {

void TScanShare::Restart() {
    FLists.clear();
    FMeasured = static_cast<std::size_t>(-1);
    FHighest = 0;
}

void TScanShare::Enter(std::size_t count) {
    // An outermost list is a new walk, begun by a scan start or not (earlier sessions).
    if (FLists.empty()) FHighest = 0;
    FLists.push_back({count, 0});
}

void TScanShare::EnterMeasured(std::size_t items) {
    Enter(items);
    if (!Measuring()) FMeasured = FLists.size() - 1;
}

void TScanShare::Step() {
    if (Measuring())
        ++FLists[FMeasured].Done;
    else if (!FLists.empty())
        ++FLists.back().Done;
}

void TScanShare::Leave() {
    if (FLists.empty()) return;
    FLists.pop_back();
    if (FMeasured == FLists.size()) FMeasured = static_cast<std::size_t>(-1);
}

double TScanShare::Share() {
    double share = 0;
    double part = 1;
    for (std::size_t level = 0; level < FLists.size(); ++level) {
        const TLevel& list = FLists[level];
        // An empty list holds nothing, so nothing inside it counts either.
        if (list.Count == 0) break;
        share += part * static_cast<double>(std::min(list.Done, list.Count)) /
                 static_cast<double>(list.Count);
        // A measured item's steps are all counted at its own level.
        if (level == FMeasured) break;
        part /= static_cast<double>(list.Count);
    }
    // A list left before its last item (a stopped walk) takes its part back until the item
    // holding it is counted one level up: the share shown stays where it was meanwhile.
    FHighest = std::max(FHighest, std::min(share, 1.0));
    return FHighest;
}

} // namespace pelvor
