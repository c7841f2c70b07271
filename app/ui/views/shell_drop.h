// Files dropped from other programs: a drop carries a list of URLs; the local files among
// them become the list of paths to add. Anything else in the list is ignored.
#pragma once

#include <string>
#include <vector>

class QMimeData;

namespace pelvor {

std::vector<std::string> DroppedLocalPaths(const QMimeData& Data);

} // namespace pelvor
