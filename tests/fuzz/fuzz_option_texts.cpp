// Feeds arbitrary text to the option-text readers. The first byte picks the reader: the
// expression evaluator (parse and evaluate), an encoder option's setter (the second byte picks
// the option), the rate-control override reader, or a field path "path=value" written to and
// read from a format context with two streams.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "media/av_owners.h"
#include "media/options/expression_evaluator.h"
#include "media/options/field_path.h"
#include "media/options/option_text.h"
#include "media/options/rc_override_text.h"

namespace {

using namespace pelvor;

void Evaluate(std::string_view text) {
    Texpression_evaluator evaluator;
    if (evaluator.parse(text)) evaluator.eval();
    EvaluateExpression(text, 0);
}

// The generic and private options of an MPEG-2 encoder context, made once.
struct TEncoderOptions {
    AVCodecContext* context = avcodec_alloc_context3(avcodec_find_encoder_by_name("mpeg2video"));
    std::vector<std::pair<void*, const AVOption*>> options;
    TEncoderOptions() {
        for (void* object : {static_cast<void*>(context), context->priv_data})
            for (const AVOption* option = (*static_cast<const AVClass**>(object))->option;
                 option->name; ++option)
                options.emplace_back(object, option);
    }
};

void SetOption(std::uint8_t pick, std::string_view text) {
    static TEncoderOptions encoder;
    const auto& [object, option] = encoder.options[pick % encoder.options.size()];
    set_value(*option, object, text);
    get_value(*option, object, true);
    get_option(*option, object, false);
    getdescription(*option);
    set_option(*option, object, text);
}

void ReadRcOverride(std::string_view text) {
    const RcOverride value = RcOverrideFromText(text);
    AsString_explicit(value);
    AsString_implicit(value);
}

void WriteField(std::string_view line) {
    const TAvFormatContextPtr context(avformat_alloc_context());
    for (int i = 0; i < 2; ++i)
        avformat_new_stream(context.get(), nullptr);
    const std::size_t equals = line.find('=');
    const std::string_view path = line.substr(0, equals);
    const std::string_view value = equals == line.npos ? line : line.substr(equals + 1);
    std::string read;
    SetField(context.get(), path, value);
    GetField(context.get(), path, read);
    SetField(context->streams[1], path, value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    switch (data[0] % 4) {
    case 0:
        Evaluate(text);
        break;
    case 1:
        SetOption(data[1], text);
        break;
    case 2:
        ReadRcOverride(text);
        break;
    default:
        WriteField(text);
        break;
    }
    return 0;
}
