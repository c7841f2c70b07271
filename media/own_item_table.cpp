// The program's own demuxers, parsers and codecs, registered in this order when the
// libraries are loaded. A module that adds an own item adds its row here, so the order
// never depends on the order of static initialisation.
#include <array>

#include "media/codec_registry.h"

namespace pelvor {

namespace {

struct OwnItemRow {
    EFFMPEG_REGISTER_TYPE kind;
    const void* item;
    bool First;
};

// Rows in registration order: a later First row takes precedence over an earlier one. No
// own item is built yet.
constexpr std::array<OwnItemRow, 0> kOwnItems{};

} // namespace

void RegisterOwnItemTable() {
    for (const OwnItemRow& row : kOwnItems)
        RegisterOwnFFmpegItem(row.kind, row.item, row.First);
}

} // namespace pelvor
