/*
 * Unpacks a gzip body in memory through zlib, up to 16384 bytes at a time, and answers the text
 * only when the stream reaches its end.
 */
#include "app/gzip_body.h"

#include <zlib.h>

namespace pelvor {

std::optional<std::string> InflateGzip(std::string_view body, std::size_t max_size) {
    z_stream stream{};
    // 16 + the largest window: a gzip wrapper only.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    stream.avail_in = static_cast<uInt>(body.size());
    std::string out;
    char buffer[16384];
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof(buffer);
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof(buffer) - stream.avail_out);
        // Checked after each chunk, so the text outgrows the limit by at most one buffer;
        // overwriting the result also refuses a stream that ended in that very chunk.
        if (out.size() > max_size) result = Z_MEM_ERROR;
        if (result == Z_BUF_ERROR && stream.avail_in == 0) break; // cut short
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END) return std::nullopt;
    return out;
}

} // namespace pelvor
