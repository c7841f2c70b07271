/*
 * Lets FreeType read a font through a TStream. InitFreeTypeStream fills the record, FreeType then
 * calls ReadStream for data, and the close callback chosen by keep decides who frees the stream.
 * The position in the record stands for the stream's own, so nothing else may move the stream
 * meanwhile.
 */
#include "picture/text/freetype_stream.h"

#include <algorithm>
#include <limits>

namespace pelvor {
namespace {

// FreeType's read call: a count of 0 is a seek, answering 0 on success; a read answers the
// bytes delivered (0 when the seek failed).
unsigned long ReadStream(FT_Stream rec, unsigned long offset, unsigned char* buffer,
                         unsigned long count) {
    auto* stream = static_cast<TStream*>(rec->descriptor.pointer);
    // Sequential reads skip the seek.
    if (offset != rec->pos) {
        rec->pos = static_cast<unsigned long>(
            stream->Seek(static_cast<std::int64_t>(offset), TSeekOrigin::soBeginning));
        // A failed seek must answer non-zero, a failed read zero bytes.
        if (rec->pos != offset) return count == 0 ? 1 : 0;
    }
    if (count == 0) return 0;
    unsigned long done = 0;
    // Read takes a 32-bit count and may deliver less than asked.
    while (done < count) {
        const auto chunk = static_cast<std::int32_t>(
            std::min<unsigned long>(count - done, std::numeric_limits<std::int32_t>::max()));
        const std::int32_t got = stream->Read(buffer + done, chunk);
        if (got <= 0) break;
        done += static_cast<unsigned long>(got);
    }
    rec->pos += done;
    return done;
}

void CloseOwnedStream(FT_Stream rec) {
    delete static_cast<TStream*>(rec->descriptor.pointer);
    rec->descriptor.pointer = nullptr;
}

void CloseKeptStream(FT_Stream) {}

} // namespace

void InitFreeTypeStream(FT_StreamRec& rec, TStream* stream, bool keep) {
    rec = FT_StreamRec{};
    // A null base makes FreeType use the read callback instead of memory.
    rec.base = nullptr;
    rec.size = static_cast<unsigned long>(std::max<std::int64_t>(stream->GetSize(), 0));
    rec.pos = static_cast<unsigned long>(std::max<std::int64_t>(stream->Position(), 0));
    rec.descriptor.pointer = stream;
    rec.read = &ReadStream;
    rec.close = keep ? &CloseKeptStream : &CloseOwnedStream;
}

} // namespace pelvor
