// The image tree's log lines, as the image tool's commands print them on standard error.
#pragma once

#include <string>
#include <vector>

#include "foundation/format.h"
#include "storage/image_tree.h"

namespace pelvor {

void PrintImageLog(TImageTree&, TLog_Kind, const std::string& text,
                   const std::vector<FormatArg>& params);

} // namespace pelvor
