/*
 * Picks the local files out of a drop's URLs, keeping their order and leaving out URLs that yield
 * no path.
 */
#include "app/ui/views/shell_drop.h"

#include <QMimeData>
#include <QUrl>

namespace pelvor {

std::vector<std::string> DroppedLocalPaths(const QMimeData& data) {
    std::vector<std::string> paths;
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        if (!path.isEmpty()) paths.push_back(path.toStdString());
    }
    return paths;
}

} // namespace pelvor
