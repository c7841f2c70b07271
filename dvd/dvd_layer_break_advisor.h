// Lets the image writer place the dual-layer break of a DVD-Video image where the
// title-set re-allocator finds the least disturbing cell or VOBU start.
#pragma once

namespace pelvor {

// Registers the re-allocator as the image writer's layer-break advisor; called at start-up.
void RegisterDvdLayerBreakAdvisor();

} // namespace pelvor
