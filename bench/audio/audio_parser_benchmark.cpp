// Our MPEG audio, AC-3 and DTS frame parsers against libavcodec's (av_parser_parse2) on the
// same ten minutes of MP3, AC-3 5.1 and DTS 5.1, fed in pieces of 4096 bytes as a demuxer
// hands them over. Prints each pair's time ratio (ours / libavcodec). The streams are made
// once by ffmpeg into the system's temporary folder.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/common/recording_reporter.h"
#include "media/parsers/audio_parsers.h"

namespace pelvor {
namespace {

namespace fs = std::filesystem;

// Times frame parsers over three encoded streams held in memory. Main registers an ours and a lavc
// case for each entry of one table; both read the same cached bytes, cut into equal pieces, and
// let the parser eat a piece in as many calls as it needs. Afterwards main walks the table again
// and divides the recorded times. StreamBytes encodes a stream the first time it is needed and
// keeps the file in the temporary folder for later runs.
constexpr int kParserPiece = 4096;

struct ParserBenchStream {
    const char* name;
    const char* ffmpeg_output; // codec options and format
    AVCodecID codec;
    const TOwnParser* own;
};

// StreamBytes finds its cache slot from an entry's address, so it must be given an element of this
// array and not a copy. Every row names its format with -f, since the output is first written
// under a .part name that tells ffmpeg nothing.
const ParserBenchStream kParserBenchStreams[] = {
    {"mp3", "-ac 2 -c:a libmp3lame -b:a 192k -write_xing 0 -id3v2_version 0 -f mp3",
     AV_CODEC_ID_MP3, &kMpegAudioParser},
    {"ac3", "-ac 6 -c:a ac3 -b:a 448k -f ac3", AV_CODEC_ID_AC3, &kAc3Parser},
    {"dts", "-ac 6 -c:a dca -strict -2 -f dts", AV_CODEC_ID_DTS, &kDtsParser},
};

// The stream's bytes, followed by FFmpeg's input padding.
const std::vector<std::uint8_t>& StreamBytes(const ParserBenchStream& stream) {
    static std::vector<std::uint8_t> cache[std::size(kParserBenchStreams)];
    auto& bytes = cache[&stream - kParserBenchStreams];
    // Once loaded, a slot holds at least the padding, so empty means not read yet.
    if (!bytes.empty()) return bytes;
    const fs::path file = fs::temp_directory_path() / "pelvor-bench-audio-parsers" /
                          (std::string("ten-minutes.") + stream.name);
    if (!fs::exists(file)) {
        fs::create_directories(file.parent_path());
        // Encoding to .part and renaming on success keeps a broken-off encode from being taken for
        // a finished file on the next run. An existing file is used as it is, so a change to the
        // options shows only after the file is removed.
        const std::string command = "ffmpeg -nostdin -y -v error -f lavfi -i "
                                    "sine=frequency=440:sample_rate=48000:duration=600 " +
                                    std::string(stream.ffmpeg_output) + " '" + file.string() +
                                    ".part' && mv '" + file.string() + ".part' '" + file.string() +
                                    "'";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "ffmpeg failed\n");
    }
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    bytes.resize(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE);
    return bytes;
}

void OursParse(benchmark::State& state, const ParserBenchStream* stream) {
    const auto& bytes = StreamBytes(*stream);
    // The padding is counted out: it gives room for reads past the end but is no part of the
    // stream.
    const int total = static_cast<int>(bytes.size() - AV_INPUT_BUFFER_PADDING_SIZE);
    std::int64_t frames = 0;
    for (auto _ : state) {
        // A new parser for each iteration starts with no bytes held over; making it is part of the
        // measured time, as it is in LavcParse.
        const auto parser = stream->own->create();
        for (int at = 0; at < total; at += kParserPiece) {
            const int length = std::min(kParserPiece, total - at);
            for (int used = 0; used < length;) {
                const std::uint8_t* out = nullptr;
                int out_size = 0;
                const int n = parser->Parse(bytes.data() + at + used, length - used, &out,
                                            &out_size, AV_NOPTS_VALUE, AV_NOPTS_VALUE, -1);
                frames += out_size > 0;
                // No bytes taken and no frame given would repeat for ever, so the rest of the
                // piece is dropped. A call that takes nothing but gives a frame goes round again.
                if (n <= 0 && out_size == 0) break;
                used += n;
            }
        }
    }
    benchmark::DoNotOptimize(frames);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * total);
}

void LavcParse(benchmark::State& state, const ParserBenchStream* stream) {
    const auto& bytes = StreamBytes(*stream);
    const int total = static_cast<int>(bytes.size() - AV_INPUT_BUFFER_PADDING_SIZE);
    std::int64_t frames = 0;
    for (auto _ : state) {
        AVCodecParserContext* parser = av_parser_init(stream->codec);
        AVCodecContext* context = avcodec_alloc_context3(nullptr);
        // The context carries only the codec id, which av_parser_parse2 needs to match the parser.
        context->codec_id = stream->codec;
        for (int at = 0; at < total; at += kParserPiece) {
            const int length = std::min(kParserPiece, total - at);
            for (int used = 0; used < length;) {
                std::uint8_t* out = nullptr;
                int out_size = 0;
                used += av_parser_parse2(parser, context, &out, &out_size, bytes.data() + at + used,
                                         length - used, AV_NOPTS_VALUE, AV_NOPTS_VALUE, -1);
                frames += out_size > 0;
            }
        }
        av_parser_close(parser);
        avcodec_free_context(&context);
    }
    benchmark::DoNotOptimize(frames);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * total);
}

void RegisterParserBenchmarks() {
    // Iterating by reference matters: the pointer handed to the benchmark is used later, when the
    // cases run, and must refer to the static table.
    for (const ParserBenchStream& stream : kParserBenchStreams) {
        benchmark::RegisterBenchmark((std::string("ours/") + stream.name).c_str(), OursParse,
                                     &stream)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("lavc/") + stream.name).c_str(), LavcParse,
                                     &stream)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace
} // namespace pelvor

int main(int argc, char** argv) {
    using namespace pelvor;
    benchmark::Initialize(&argc, argv);
    RegisterParserBenchmarks();
    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n%-36s %10s\n", "ten minutes in pieces of 4096 bytes", "ratio");
    for (const ParserBenchStream& stream : kParserBenchStreams) {
        const auto ours = reporter.times.find(std::string("ours/") + stream.name + "/real_time");
        const auto peer = reporter.times.find(std::string("lavc/") + stream.name + "/real_time");
        if (ours == reporter.times.end() || peer == reporter.times.end()) continue;
        // Both sides are in milliseconds, so the quotient has no unit.
        std::printf("%-36s %10.2f\n", (std::string(stream.name) + ", ours/lavc").c_str(),
                    ours->second / peer->second);
    }
    return 0;
}
