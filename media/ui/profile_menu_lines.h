// The profile menu as text, one line per visible item and stamp, indented two spaces per
// submenu level: "template NAME", "profile CAPTION" (" [x]" when checked), and under an item
// "  stamp edit", "  stamp delete", "  stamp gpu".
#pragma once

#include <QMenu>
#include <string>
#include <vector>

namespace pelvor {

std::vector<std::string> ProfileMenuLines(const QMenu& menu);

} // namespace pelvor
