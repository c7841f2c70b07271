// What adding a measured file or folder to a project takes on the disc at most, judged by the
// image writer's own layout of the object, so that a shell row marked as fitting leaves the
// capacity bar green once added.
#pragma once

#include <cstdint>

#include "app/image_plan.h"

namespace pelvor {

class TShellObjectSizeParser;

// Bytes at most, for a parser whose object is measured: the sectors an image of the object
// alone takes beyond an empty one, with what joining the project's tree may add on top (its
// folder's tables, the path tables, the image's rounding). An object of very many entries is
// not laid out: it is bounded by its entries' largest tables instead. Below 0 when the image
// writer cannot lay the object out.
std::int64_t ObjectDiscBytesAtMost(const TShellObjectSizeParser& Parser,
                                   const TImageTreeOptions& Options);

} // namespace pelvor
