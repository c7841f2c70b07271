/*
 * Gives files a type description and a small number that stands for their icon. Describe assigns
 * the number by the position of the MIME type in a growing list, and Icon turns it back into a
 * picture from the desktop theme. Both must therefore be called on the same instance.
 */
#include "app/ui/views/desktop_file_types.h"

#include <QFileIconProvider>
#include <QMimeDatabase>

#include <algorithm>

namespace pelvor {

bool TDesktopFileTypes::Describe(const std::string& fileName, std::string& typeName,
                                 std::int32_t& iconIndex) {
    // Matching goes by the name alone, so the file need not exist or be readable.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(fileName),
                                                           QMimeDatabase::MatchExtension);
    typeName = type.comment().toStdString();
    auto known = std::find(FMimeTypes.begin(), FMimeTypes.end(), type.name());
    // Types are only ever appended, so numbers given out stay valid: the third distinct type gets
    // 2 and keeps it.
    if (known == FMimeTypes.end()) known = FMimeTypes.insert(FMimeTypes.end(), type.name());
    iconIndex = static_cast<std::int32_t>(known - FMimeTypes.begin());
    return true;
}

QIcon TDesktopFileTypes::Icon(std::int32_t iconIndex) const {
    if (iconIndex < 0 || static_cast<std::size_t>(iconIndex) >= FMimeTypes.size()) return {};
    const QMimeType type = QMimeDatabase().mimeTypeForName(FMimeTypes[iconIndex]);
    // Falls back from the type's own icon to its generic one, then to Qt's plain file icon.
    return QIcon::fromTheme(type.iconName(),
                            QIcon::fromTheme(type.genericIconName(),
                                             QFileIconProvider().icon(QFileIconProvider::File)));
}

std::shared_ptr<TDesktopFileTypes> DesktopFileTypes() {
    static const auto types = std::make_shared<TDesktopFileTypes>();
    return types;
}

} // namespace pelvor
