/*
 * Walks a menu recursively and writes its profile and template items, with their stamps and check
 * marks, as indented text.
 */
#include "media/ui/profile_menu_lines.h"

#include "media/ui/encoder_profile_menu_item.h"

namespace pelvor {
namespace {

void AppendMenuLines(const QMenu& menu, const std::string& indent,
                     std::vector<std::string>& lines) {
    for (QAction* action : menu.actions()) {
        const auto* item = dynamic_cast<const TEncoderProfileMenuItem*>(action);
        // Separators and other plain actions are skipped, and a hidden item takes its whole
        // submenu with it.
        if (!item || !item->isVisible()) continue;
        lines.push_back(indent + (item->TemplateData() ? "template " : "profile ") +
                        item->text().toStdString() + (item->isChecked() ? " [x]" : ""));
        if (item->HasEditStamps()) {
            lines.push_back(indent + "  stamp edit");
            lines.push_back(indent + "  stamp delete");
        }
        if (item->HasGpuStamp()) lines.push_back(indent + "  stamp gpu");
        // The submenu's lines follow its own item, two spaces deeper: "template A", then "
        // profile B".
        if (const QMenu* submenu = action->menu()) AppendMenuLines(*submenu, indent + "  ", lines);
    }
}

} // namespace

std::vector<std::string> ProfileMenuLines(const QMenu& menu) {
    std::vector<std::string> lines;
    AppendMenuLines(menu, "", lines);
    return lines;
}

} // namespace pelvor
