// The program's own demuxers, parsers and codecs, registered in this order when the
// libraries are loaded. A module that adds an own item adds its row here, so the order
// never depends on the order of static initialisation.
#include <array>

#include "media/codec_registry.h"
#include "media/parsers/audio_parsers.h"

namespace pelvor {

namespace {

struct OwnItemRow {
    EFFMPEG_REGISTER_TYPE kind;
    const void* item;
    bool First;
};

// Rows in registration order: a later First row takes precedence over an earlier one.
const std::array<OwnItemRow, 3> kOwnItems{{
    {FFRT_PARSER, &kMpegAudioParser, true},
    {FFRT_PARSER, &kAc3Parser, true},
    {FFRT_PARSER, &kDtsParser, true},
}};

} // namespace

void RegisterOwnItemTable() {
    for (const OwnItemRow& row : kOwnItems)
        RegisterOwnFFmpegItem(row.kind, row.item, row.First);
}

} // namespace pelvor
