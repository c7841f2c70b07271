// Running an encode of a file in tests: the file is an input cluster, and each output stream
// takes the first source stream of a type.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "media/encoding/cluster_encoder_source.h"
#include "media/encoding/mm_encoder.h"

namespace pelvor::test {

// A cluster of one file, opened so that its streams exist; null when it cannot be opened.
std::shared_ptr<TFFmpegInputFileCluster> OpenCluster(const std::filesystem::path& file);
// The first stream of that type in the cluster, or null.
std::shared_ptr<TMultimediaStream> FirstStream(const TFFmpegInputFileCluster& cluster,
                                               AVMediaType type);
// Streams that feed no output are not decoded.
void DiscardUnused(const TFFmpegInputFileCluster& cluster, const TMMEncoder& encoder);

// One output stream: its codec ("" for a raw copy), options, and the source stream.
struct OutputStreamSpec {
    std::string codec;
    TOptionLines options;
    AVMediaType source_type = AVMEDIA_TYPE_AUDIO;
    // A video stream that also takes the first subtitle stream draws it into its pictures.
    bool draw_subtitles = false;
    // Which stream of that type, counted from 0.
    int source_index = 0;
};

// An encoder over a cluster of `source_file` writing `output` with the given streams.
std::unique_ptr<TMMEncoder> MakeEncoder(const std::filesystem::path& source_file,
                                        const std::filesystem::path& output,
                                        const std::vector<OutputStreamSpec>& streams);

// Makes the encoder and runs it.
EEncodeResult Encode(const std::filesystem::path& source_file, const std::filesystem::path& output,
                     const std::vector<OutputStreamSpec>& streams);

} // namespace pelvor::test
