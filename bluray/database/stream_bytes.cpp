/*
 * Gathers a stream or a host file into one byte vector for the parsers, keeping a file that cannot
 * be found or opened apart from one that fails while being read.
 */
#include "bluray/database/stream_bytes.h"

#include "foundation/host_file_lookup.h"
#include "storage/zel_file_stream.h"

namespace pelvor {

bool ReadWholeStream(TStream& stream, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    std::vector<std::uint8_t> chunk(65536);
    for (;;) {
        const std::int32_t count =
            stream.Read(chunk.data(), static_cast<std::int32_t>(chunk.size()));
        if (count < 0) return false;
        if (count == 0) return true;
        // Read may deliver less than a full chunk, so only the count bytes it reported are
        // appended, not the stale remainder.
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + count);
    }
}

THostFileRead ReadHostFile(const std::string& fileName, std::vector<std::uint8_t>& bytes) {
    const std::string found = FindHostPathIgnoringCase(fileName);
    if (found.empty()) return THostFileRead::Missing;
    const std::unique_ptr<TZelFileStream> stream = TZelFileStream::Create_to_read(found);
    if (!stream->Opened()) return THostFileRead::Missing;
    return ReadWholeStream(*stream, bytes) ? THostFileRead::Read : THostFileRead::Failed;
}

} // namespace pelvor
