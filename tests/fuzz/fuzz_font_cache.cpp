// Feeds arbitrary bytes to the font catalogue's cache reader, then uses what was loaded: the
// family index, a lookup with code-point fallback, and writing the cache again.
#include <cstddef>
#include <cstdint>
#include <span>

#include "picture/text/font_catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelvor;
    TFont_Cache catalogue("/nonexistent/font.cache");
    // Entries naming missing files are dropped; "/" exists, so names of it survive.
    if (!catalogue.read_stream(std::span(data, size))) return 0;
    TFaceNameList names;
    catalogue.build_cachelist(names, 1);
    std::string path;
    std::int32_t index = 0;
    catalogue.find_family(path, index, names.empty() ? "x" : names.front().first, 0x41, true,
                          false);
    catalogue.find_family(path, index, "missing", 0x10FFFD, false, true);
    catalogue.write_stream();
    return 0;
}
