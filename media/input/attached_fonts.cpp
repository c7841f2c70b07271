/*
 * Finds the fonts among a container's streams and hands their bytes, which lie in the codec
 * parameters' extradata and need no packet read, to the global subtitle library under a name.
 */
#include "media/input/attached_fonts.h"

#include <cstdint>
#include <span>

#include "foundation/format.h"
#include "picture/text/ass_library.h"

namespace pelvor {

// A missing, null or empty "filename" falls to the numbered name, so stream 3 becomes
// "internal_font_#3.ttf" and unnamed fonts of one file stay apart.
std::string AttachedFontName(const AVStream& stream) {
    const AVDictionaryEntry* entry = av_dict_get(stream.metadata, "filename", nullptr, 0);
    if (entry && entry->value && *entry->value) return entry->value;
    return SafeFormat("internal_font_#%d.ttf", stream.index);
}

int RegisterAttachedFonts(const AVFormatContext& context) {
    int registered = 0;
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVStream* stream = context.streams[i];
        const AVCodecParameters* par = stream ? stream->codecpar : nullptr;
        if (!par || par->codec_id != AV_CODEC_ID_TTF) continue;
        // The demuxer's own count is the only bound of the attachment's bytes.
        if (!par->extradata || par->extradata_size <= 0) continue;
        // A view, not a copy. The size was checked to be positive first, because a negative int
        // cast to size_t would become a huge length.
        const std::span<const std::uint8_t> data(par->extradata,
                                                 static_cast<std::size_t>(par->extradata_size));
        if (GlobalAssLib().add_memory_font(AttachedFontName(*stream), data)) ++registered;
    }
    return registered;
}

} // namespace pelvor
