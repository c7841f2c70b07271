// Sound cut out of a program stream by a stream copy repeats a few frames at the cut (the
// reader started inside a PES). Copied or decoded, the output hears that sound once and ends
// where the source's sound ends; the whole streams, which repeat nothing, lose nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "media/av_owners.h"
#include "media/codec_registry.h"
#include "media/conversion/video_converter.h"
#include "media/input/ffmpeg_input_file.h"
#include "tests/common/made_once.h"
#include "tests/common/recording_log.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/input_test_support.h"
#include "tests/media_conversion/numbered_pictures.h"

namespace pelvor::test {
namespace repeated_sound_test {

namespace fs = std::filesystem;

fs::path Root() {
    return fs::path(PELVOR_BINARY_DIR) / "tests" / "repeated-sound-3";
}

// A program stream with B pictures, and the cuts made of it from 0.7 s.
struct Cut {
    const char* audio;
    const char* ext;
    // Decoded, the sound is sample for sample the source's. The MPEG audio cut begins inside
    // a frame: its remains decode to a frame of another rate and leave a gap shorter than an
    // encoder frame, which the encode closes.
    bool exact = true;
};
// ffmpeg refuses to write such a cut into TS or MKV (times unset), so the cuts stay program
// streams; what repeats is handled by the output stream whatever the container.
const Cut kCuts[] = {{"mp2", "mpg", false}, {"ac3", "mpg"}};

fs::path CutPath(const Cut& cut) {
    return Root() / (std::string(cut.audio) + "." + cut.ext);
}

void MakeSources() {
    MakeOnceUnderLock(Root(), [](const fs::path& where) {
        fs::create_directories(where);
        for (const char* audio : {"mp2", "ac3"}) {
            const fs::path whole = where / (std::string(audio) + ".whole.mpg");
            // The pictures' bytes decide where the cut falls inside the sound's PES. A length
            // (not -shortest, which ends the streams wherever ffmpeg's inputs happen to stand)
            // makes the same file, and the same cut, every time.
            MakeMedia("-f lavfi -i color=gray:size=96x72:rate=30000/1001:duration=1.6 -f lavfi "
                      "-i sine=f=440:r=48000:d=2 -filter_complex \"[0:v]settb=1/90000," +
                          NumberBarsFilter() +
                          "[v]\" -map \"[v]\" -map 1:a -t 1.6 -fps_mode vfr -c:v mpeg2video "
                          "-q:v 3 -g 12 -bf 2 -c:a " +
                          audio + " -ac 1",
                      whole);
            for (const Cut& cut : kCuts)
                if (std::string(cut.audio) == audio)
                    MakeMedia("-ss 0.7 -i " + Quoted(whole) + " -c copy", CutPath(cut));
        }
        std::ofstream(where / "complete") << "1";
    });
}

struct Road {
    const char* name;
    const char* audio;
    bool copy;
};
const Road kRoads[] = {{"copy", "codec=raw\n", true}, {"flac", "codec=flac\n", false}};

struct Case {
    Cut cut;
    Road road;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (const Cut& cut : kCuts)
        for (const Road& road : kRoads)
            cases.push_back({cut, road});
    return cases;
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
    return std::string(info.param.cut.audio) + "_" + info.param.cut.ext + "_" +
           info.param.road.name;
}

// Where the sound as ffprobe decodes it ends (its last frame at the source's rate: a damaged
// frame at the cut may leave another one in a copy's header), from the first picture shown,
// and whether the packet times ever stand still or go back. A repeat heard twice ends the
// sound late; silence that keeps the sound after the picture where the source has it does
// not move its end.
struct Heard {
    double end_after_picture = 0;
    bool times_go_back = false;
};

double SampleRate(const fs::path& file) {
    const auto streams = ProbeRecords("stream=sample_rate", file, "-v quiet -select_streams a:0");
    return streams.empty() ? 0 : ProbeNumber(streams[0].at("sample_rate"));
}

Heard HeardSound(const fs::path& file, double sample_rate) {
    const auto pictures =
        ProbeRecords("frame=best_effort_timestamp_time", file, "-v quiet -select_streams v:0");
    // One run lists the sound's frames and packets; only a frame has a sample count.
    std::vector<ProbeRecord> frames, packets;
    for (ProbeRecord& record :
         ProbeRecords("frame=best_effort_timestamp_time,nb_samples:packet=pts_time", file,
                      "-v quiet -select_streams a:0"))
        (record.contains("nb_samples") ? frames : packets).push_back(std::move(record));
    Heard heard;
    if (pictures.empty() || frames.empty() || !(sample_rate > 0)) return heard;
    const auto time = [](const ProbeRecord& frame) {
        return ProbeNumber(frame.at("best_effort_timestamp_time"));
    };
    heard.end_after_picture = time(frames.back()) +
                              ProbeNumber(frames.back().at("nb_samples")) / sample_rate -
                              time(pictures.front());
    for (std::size_t i = 1; i < packets.size(); ++i)
        heard.times_go_back = heard.times_go_back || !(ProbeNumber(packets[i].at("pts_time")) >
                                                       ProbeNumber(packets[i - 1].at("pts_time")));
    return heard;
}

// The first channel's samples, as the first sound stream decodes, scaled to full scale 1.
std::vector<double> DecodedSamples(const fs::path& file) {
    std::vector<double> samples;
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, file.c_str(), nullptr, nullptr) < 0) return samples;
    const TAvInputContextPtr input(opened);
    const AVCodec* codec = nullptr;
    const int index = avformat_find_stream_info(input.get(), nullptr) < 0
                          ? -1
                          : av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (index < 0) return samples;
    const TAvCodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (avcodec_parameters_to_context(decoder.get(), input->streams[index]->codecpar) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return samples;
    const TAvPacketPtr packet(av_packet_alloc());
    const TAvFramePtr frame(av_frame_alloc());
    const auto receive = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            const int step = av_sample_fmt_is_planar(AVSampleFormat(frame->format))
                                 ? 1
                                 : frame->ch_layout.nb_channels;
            for (int i = 0; i < frame->nb_samples; ++i) {
                const int at = i * step;
                switch (frame->format) {
                case AV_SAMPLE_FMT_S16:
                case AV_SAMPLE_FMT_S16P:
                    samples.push_back(reinterpret_cast<const std::int16_t*>(frame->data[0])[at] /
                                      32768.0);
                    break;
                case AV_SAMPLE_FMT_S32:
                case AV_SAMPLE_FMT_S32P:
                    samples.push_back(reinterpret_cast<const std::int32_t*>(frame->data[0])[at] /
                                      2147483648.0);
                    break;
                case AV_SAMPLE_FMT_FLT:
                case AV_SAMPLE_FMT_FLTP:
                    samples.push_back(reinterpret_cast<const float*>(frame->data[0])[at]);
                    break;
                default:
                    break;
                }
            }
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            receive();
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(decoder.get(), nullptr);
    receive();
    return samples;
}

// How far apart the last `count` samples of two decodes lie, on average.
double TailDifference(const std::vector<double>& a, const std::vector<double>& b,
                      std::size_t count) {
    if (a.size() < count || b.size() < count) return 1;
    double sum = 0;
    for (std::size_t i = 1; i <= count; ++i)
        sum += std::abs(a[a.size() - i] - b[b.size() - i]);
    return sum / double(count);
}

// The pictures copied, the sound by the road, into Matroska.
bool ConvertedToMkv(const fs::path& source, const Road& road, const fs::path& output) {
    TZELEncoderContext profile;
    profile.SetDefaultFileExtension("mkv");
    profile.SetVideoProfile("codec=raw\n");
    profile.SetAudioProfile(road.audio);
    TVideoConverter converter;
    TOptionLines options{"output_filename=" + output.string()};
    return converter.Init(std::vector<std::string>{source.string()}, options, profile) &&
           converter.Encode();
}

class RepeatedSoundAtACut : public testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        RegisterOwnItemTable();
        MakeSources();
    }
};

TEST_P(RepeatedSoundAtACut, IsHeardOnceAndEndsWithTheSource) {
    const Case& c = GetParam();
    const fs::path source = CutPath(c.cut);
    ScratchFolder folder;
    const fs::path output = folder / "out.mkv";
    RecordingLog log;
    ASSERT_TRUE(ConvertedToMkv(source, c.road, output));

    const double sample_rate = SampleRate(source);
    const Heard expected = HeardSound(source, sample_rate);
    const Heard heard = HeardSound(output, sample_rate);
    EXPECT_FALSE(heard.times_go_back);
    EXPECT_NEAR(heard.end_after_picture, expected.end_after_picture, 0.020);
    // The sound after the cut is where the source has it: the last 20 ms are the source's
    // (a 440 Hz tone: a frame's shift shows).
    if (c.cut.exact || c.road.copy) {
        EXPECT_LT(TailDifference(DecodedSamples(output), DecodedSamples(source), 960), 0.01);
    }
    bool said = false;
    for (const LoggedLine& line : log.Lines())
        said = said || line.text.find("repeated itself") != std::string::npos;
    EXPECT_TRUE(said);
}

INSTANTIATE_TEST_SUITE_P(Cuts, RepeatedSoundAtACut, testing::ValuesIn(Cases()), CaseName);

// The program streams the cuts were made of repeat nothing: copied or decoded, nothing is
// left out, no line says a repeat, and the sound ends where the source's does.
TEST_F(RepeatedSoundAtACut, WholeStreamsRepeatNothing) {
    for (const char* audio : {"mp2", "ac3"})
        for (const Road& road : kRoads) {
            SCOPED_TRACE(std::string(audio) + " " + road.name);
            const fs::path source = Root() / (std::string(audio) + ".whole.mpg");
            ScratchFolder folder;
            const fs::path output = folder / "out.mkv";
            RecordingLog log;
            ASSERT_TRUE(ConvertedToMkv(source, road, output));
            for (const LoggedLine& line : log.Lines())
                EXPECT_EQ(line.text.find("repeated itself"), std::string::npos) << line.text;
            const double sample_rate = SampleRate(source);
            EXPECT_NEAR(HeardSound(output, sample_rate).end_after_picture,
                        HeardSound(source, sample_rate).end_after_picture, 0.020);
        }
}

// Each cut starts inside a sound frame, whose remains FFmpeg's probe decodes first: for the MP2
// cut it states their 384 samples as the stream's frame size, where every frame holds 1152. The
// reader measures a packet by its codec, so it hands every sound packet on at the time and
// length the demuxer read (measured by that frame size, each looked three times too long and
// was moved 16 ms late).
TEST_F(RepeatedSoundAtACut, TheReaderKeepsEachSoundPacketWhereTheDemuxerReadIt) {
    for (const Cut& cut : kCuts) {
        SCOPED_TRACE(cut.audio);
        const fs::path source = CutPath(cut);
        // Times from the first sound packet: the reader's timeline starts where the file does.
        const auto records =
            ProbeRecords("packet=pts,duration", source, "-v quiet -select_streams a:0");
        ASSERT_FALSE(records.empty());
        const std::int64_t demuxed_first = std::llround(ProbeNumber(records.front().at("pts")));
        std::set<std::pair<std::int64_t, std::int64_t>> demuxed;
        for (const auto& record : records)
            demuxed.emplace(std::llround(ProbeNumber(record.at("pts"))) - demuxed_first,
                            std::llround(ProbeNumber(record.at("duration"))));
        TFFmpegInputFile input;
        input.set_filename(source.string());
        ASSERT_TRUE(input.open(0));
        TPacket packet;
        AVStream* record = nullptr;
        TFFmpegInputFile::StreamPtr stream;
        double offset = 0;
        std::optional<std::int64_t> first;
        int handed = 0;
        while (input.read_packet(packet, record, offset, stream)) {
            offset = 0;
            if (record->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
            ++handed;
            if (!first) first = packet->pts;
            EXPECT_TRUE(demuxed.contains({packet->pts - *first, packet->duration}))
                << "packet at " << packet->pts - *first << " lasting " << packet->duration;
        }
        EXPECT_GT(handed, 0);
    }
}

} // namespace repeated_sound_test
} // namespace pelvor::test
