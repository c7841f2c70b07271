/*
 * Holds one process-wide source of type names and icons, which registration replaces and
 * FileTypeInfoSource hands out by reference.
 */
#include "app/file_type_info.h"

namespace pelvor {
namespace {

class TNoFileTypeInfo : public IFileTypeInfoSource {
public:
    bool Describe(const std::string&, std::string& typeName, std::int32_t& iconIndex) override {
        typeName.clear();
        iconIndex = -1;
        return false;
    }
};

std::shared_ptr<IFileTypeInfoSource>& RegisteredSource() {
    static std::shared_ptr<IFileTypeInfoSource> source = std::make_shared<TNoFileTypeInfo>();
    return source;
}

} // namespace

void RegisterFileTypeInfoSource(std::shared_ptr<IFileTypeInfoSource> source) {
    // Null becomes the default source, so the accessor can dereference without a check. References
    // handed out earlier do not keep a replaced source alive.
    RegisteredSource() = source ? std::move(source) : std::make_shared<TNoFileTypeInfo>();
}

IFileTypeInfoSource& FileTypeInfoSource() {
    return *RegisteredSource();
}

} // namespace pelvor
