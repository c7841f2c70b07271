// Running an encode of a file in tests: one output stream per source stream asked for.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "media/encoding/mm_encoder.h"
#include "tests/media_encoding/demux_test_source.h"

namespace pelvor::test {

// One output stream: its codec ("" for a raw copy), options, and the source stream's type.
struct OutputStreamSpec {
    std::string codec;
    TOptionLines options;
    AVMediaType source_type = AVMEDIA_TYPE_AUDIO;
};

// An encoder over `source_file` writing `output` with the given streams; the source is kept
// alive by the encoder.
std::unique_ptr<TMMEncoder> MakeEncoder(const std::filesystem::path& source_file,
                                        const std::filesystem::path& output,
                                        const std::vector<OutputStreamSpec>& streams);

// Makes the encoder and runs it.
EEncodeResult Encode(const std::filesystem::path& source_file, const std::filesystem::path& output,
                     const std::vector<OutputStreamSpec>& streams);

} // namespace pelvor::test
