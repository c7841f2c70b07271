/*
 * Stores a picture's metadata record as text in one extended attribute of the file and reads it
 * back, with both directions deriving the attribute name from the record's stream name.
 */
#include "picture/metadata/zel_meta_stream.h"

#include <sys/xattr.h>

#include <string_view>

#include "foundation/log.h"
#include "picture/metadata/zel_meta_data.h"

namespace pelvor {

std::string MetaStreamAttributeName(const std::string& stream_name) {
    // The stream name is ":", a private-use character, the name and ":$DATA".
    std::string_view name = stream_name;
    if (name.starts_with(':')) name.remove_prefix(1);
    while (!name.empty() && static_cast<unsigned char>(name.front()) < 0x20)
        name.remove_prefix(1);
    // The leading colon must be gone by now, or it would be found here and leave an empty name.
    // With it removed, ":ZelSummaryInformation:$DATA" gives "user.ZelSummaryInformation".
    if (const std::size_t kind = name.find(':'); kind != std::string_view::npos)
        name = name.substr(0, kind);
    return "user." + std::string(name);
}

bool TZELMetaStream::update(const TZELMetaData& MetaData) {
    const std::string attribute = MetaStreamAttributeName(MetaData.NTFSStreamName());
    const std::string text = MetaData.WriteToStream();
    if (::setxattr(FFileName.c_str(), attribute.c_str(), text.data(), text.size(), 0) == 0)
        return true;
    AddLogFmt(LK_WARNING, "The rating and comment of \"%s\" cannot be kept beside the file",
              FFileName);
    return false;
}

bool TZELMetaStream::load(TZELMetaData& MetaData) {
    const std::string attribute = MetaStreamAttributeName(MetaData.NTFSStreamName());
    // A zero-length buffer asks only for the size; a missing attribute fails here with MetaData
    // untouched.
    const ssize_t size = ::getxattr(FFileName.c_str(), attribute.c_str(), nullptr, 0);
    if (size < 0) return false;
    std::string text(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::getxattr(FFileName.c_str(), attribute.c_str(), text.data(), text.size());
    if (got < 0) return false;
    // The value may have shrunk between the two calls, so the second count decides the length.
    text.resize(static_cast<std::size_t>(got));
    MetaData.ReadFromStream(text);
    return true;
}

} // namespace pelvor
