// What adding a measured file or folder to a project takes on the disc at most, judged by the
// image writer's own layout of the object, so that a shell row marked as fitting leaves the
// capacity bar green once added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/image_plan.h"
#include "app/shell_object_measuring.h"

namespace pelvor {

// Bytes at most, for a parser whose object is measured: the sectors an image of the object
// alone takes beyond an empty one, with what joining the project's tree may add on top (its
// folder's tables, the path tables, the image's rounding). An object of very many entries is
// not laid out: it is bounded by its own figures instead (TalliedDiscBytesAtMost). Below 0
// when the image writer cannot lay the object out.
std::int64_t ObjectDiscBytesAtMost(const TShellObjectSizeParser& Parser,
                                   const TImageTreeOptions& Options);

// The same bound from an object's figures alone: its data in whole sectors, its files and
// folders, each entry taking the table records of a name of `LongestName` UTF-16 units (the
// image writer's own records, laid out for a sample of such names; `Source`, any host path,
// is not read), each folder its tables' last sectors.
std::int64_t TalliedDiscBytesAtMost(const TShellEntryTally& Tally, std::size_t LongestName,
                                    const std::string& Source, const TImageTreeOptions& Options);

} // namespace pelvor
