// The desktop's type names and icons of project files, from the file name's MIME type. Icons
// are numbered as their types are first met; the file list shows them by that number.
#pragma once

#include <QIcon>

#include <string>
#include <vector>

#include "app/file_type_info.h"

namespace pelvor {

class TDesktopFileTypes : public IFileTypeInfoSource {
public:
    bool Describe(const std::string& FileName, std::string& TypeName,
                  std::int32_t& IconIndex) override;
    // The icon of a number Describe gave; a null icon for any other.
    QIcon Icon(std::int32_t IconIndex) const;

private:
    std::vector<QString> FMimeTypes; // by icon number
};

// The one instance the application registers.
std::shared_ptr<TDesktopFileTypes> DesktopFileTypes();

} // namespace pelvor
