// The seam through which file entries learn their type name and icon: the desktop views
// register a source at start-up; until then no file has either.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace pelvor {

class IFileTypeInfoSource {
public:
    virtual ~IFileTypeInfoSource() = default;
    // The type name and icon index of a file name (the file itself is not opened); false
    // when there is no icon for it.
    virtual bool Describe(const std::string& FileName, std::string& TypeName,
                          std::int32_t& IconIndex) = 0;
};

// Null restores the default source, which knows nothing.
void RegisterFileTypeInfoSource(std::shared_ptr<IFileTypeInfoSource> Source);
IFileTypeInfoSource& FileTypeInfoSource();

} // namespace pelvor
