/*
 * Sets up and runs an encode of one source file. MakeEncoder opens the file as a cluster, gives
 * each requested output its options and source stream, and switches off the input streams that no
 * output reads; Encode runs the result.
 */
#include "tests/media_encoding/encode_runs.h"

namespace pelvor::test {

std::shared_ptr<TFFmpegInputFileCluster> OpenCluster(const std::filesystem::path& file) {
    auto cluster = std::make_shared<TFFmpegInputFileCluster>();
    cluster->Add_file(file.string(), 0);
    return cluster->open() > 0 ? cluster : nullptr;
}

std::shared_ptr<TMultimediaStream> FirstStream(const TFFmpegInputFileCluster& cluster,
                                               AVMediaType type) {
    return cluster.streams()->getstream_by_type(type, 0);
}

void DiscardUnused(const TFFmpegInputFileCluster& cluster, const TMMEncoder& encoder) {
    for (const auto& stream : cluster.streams()->Streams()) {
        bool used = false;
        for (int i = 0; i < encoder.Count(); ++i)
            used = used || encoder.Streams(i).is_source(stream.get());
        if (!used) stream->set_Discard(AVDISCARD_ALL);
    }
}

std::unique_ptr<TMMEncoder> MakeEncoder(const std::filesystem::path& source_file,
                                        const std::filesystem::path& output,
                                        const std::vector<OutputStreamSpec>& streams) {
    auto encoder = std::make_unique<TMMEncoder>();
    encoder->set_file_name(output.string());
    const auto cluster = OpenCluster(source_file);
    // The encoder is still returned, with an output name but no source or streams, because Encode
    // calls it without a null check.
    if (!cluster) return encoder;
    encoder->set_source(std::make_shared<TClusterEncoderSource>(cluster));
    for (const OutputStreamSpec& spec : streams) {
        TMMStream_base& stream =
            encoder->add_stream(spec.codec.empty() ? TCodecID::None : CodecIdFromName(spec.codec));
        // An empty codec name asks for a copy: the stream is added without a codec and marked raw.
        stream.set_raw_copy(spec.codec.empty());
        stream.options() = spec.options;
        stream.add_source(
            cluster->streams()->getstream_by_type(spec.source_type, spec.source_index));
        if (spec.draw_subtitles) stream.add_source(FirstStream(*cluster, AVMEDIA_TYPE_SUBTITLE));
    }
    // Has to follow the loop, since use is judged by the sources added there; run earlier, it
    // would discard every stream. With a single sound output, a film's pictures are discarded.
    DiscardUnused(*cluster, *encoder);
    return encoder;
}

EEncodeResult Encode(const std::filesystem::path& source_file, const std::filesystem::path& output,
                     const std::vector<OutputStreamSpec>& streams) {
    return MakeEncoder(source_file, output, streams)->encode();
}

} // namespace pelvor::test
