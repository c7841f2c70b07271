// pelvor-imagetool write [--udf 1.02|1.50|2.00|2.01|2.50|2.60] [--split] [--volume-id ID]
// OUT.iso SRC_DIR: the bridge of ISO 9660, Joliet and UDF 1.02 by default; --udf 2.50 or 2.60
// writes a UDF image with a metadata partition instead. --split writes 1 GiB parts. Sources are
// scanned as the system scans them: links followed except back up the tree, special files
// skipped and reported.
#pragma once

#include <string>
#include <vector>

namespace pelvor {

// Answers the exit status: 0, 1 when the image is not written, 2 for wrong arguments.
int RunWrite(const std::vector<std::string>& args);

} // namespace pelvor
