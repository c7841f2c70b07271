#include "tests/media_encoding/encode_runs.h"

namespace pelvor::test {

std::unique_ptr<TMMEncoder> MakeEncoder(const std::filesystem::path& source_file,
                                        const std::filesystem::path& output,
                                        const std::vector<OutputStreamSpec>& streams) {
    auto source = std::make_shared<TDemuxTestSource>(source_file.string());
    auto encoder = std::make_unique<TMMEncoder>();
    encoder->set_file_name(output.string());
    encoder->set_source(source);
    for (const OutputStreamSpec& spec : streams) {
        TMMStream_base& stream =
            encoder->add_stream(spec.codec.empty() ? TCodecID::None : CodecIdFromName(spec.codec));
        stream.set_raw_copy(spec.codec.empty());
        stream.options() = spec.options;
        const auto input = source->first(spec.source_type);
        if (input) input->set_selected(true);
        stream.add_source(input);
    }
    return encoder;
}

EEncodeResult Encode(const std::filesystem::path& source_file, const std::filesystem::path& output,
                     const std::vector<OutputStreamSpec>& streams) {
    return MakeEncoder(source_file, output, streams)->encode();
}

} // namespace pelvor::test
