/*
 * Decodes a media file's best video and sound streams and records what a player would show and
 * sound: each picture's bar number, time and hashes, and where the sound starts, falls quiet and
 * ends. ReadShownPictures is the way in; it either runs ReadFromFile, which feeds packets through
 * a Reader, or takes a kept reading back from text, so ReadingText and ReadingFromText must agree
 * field for field. Numbers, times and both hash lists grow together, one entry per picture.
 * MisplacedPictures then compares two such readings by picture number and time, without touching
 * the files.
 */
#include "tests/media_conversion/numbered_pictures.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

#include "media/av_owners.h"
#include "tests/common/kept_peer_answers.h"
#include "tests/common/peer_result.h"
#include "tests/media/stream_decoding.h"

namespace pelvor::test {
namespace numbered_pictures {

// Must match the 16 bars NumberBarsFilter draws; 16 bits number the pictures from 0 to 65535,
// after which the bars repeat.
constexpr int kBars = 16;
// Sound below -40 dB for 5 ms is heard as a silent run.
constexpr double kQuietLevel = 0.01;
constexpr double kQuietRunSeconds = 0.005;

// Null when FFmpeg has no decoder for the stream or any setup step fails. The stream's parameters
// and packet time base go in before avcodec_open2, because the decoder sets itself up from them
// there.
TAvCodecContextPtr OpenDecoderOf(const AVStream& st) {
    const AVCodec* codec = avcodec_find_decoder(st.codecpar->codec_id);
    if (!codec) return nullptr;
    TAvCodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), st.codecpar) < 0) return nullptr;
    decoder->pkt_timebase = st.time_base;
    decoder->thread_count = 1;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return nullptr;
    return decoder;
}

// The bars are sampled along the middle row, each at its centre: in the luma of a YUV
// picture, in the green of an RGB one (packed or planar); samples deeper than a byte are
// little-endian words.
int ReadNumber(const AVFrame& frame) {
    const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(AVPixelFormat(frame.format));
    // Without a descriptor or with samples shallower than a byte the bars cannot be read, and -1
    // is a number no bars can spell.
    if (!format || format->comp[0].depth < 8) return -1;
    const AVComponentDescriptor& c = format->comp[(format->flags & AV_PIX_FMT_FLAG_RGB) ? 1 : 0];
    // The middle row lies inside the third that carries the bars: in a picture 72 high it is row
    // 36, and the bars span rows 24 to 48.
    const std::uint8_t* row =
        frame.data[c.plane] + std::ptrdiff_t(frame.height / 2) * frame.linesize[c.plane];
    const int wide = c.depth > 8 ? 1 : 0;
    int number = 0;
    for (int bar = 0; bar < kBars; ++bar) {
        // The division comes before the multiplication by the step, so the offset lands on a whole
        // sample. In a picture 96 wide the bars are read at columns 3, 9, 15 and so on to 93.
        const std::uint8_t* at =
            row + (2 * bar + 1) * frame.width / (2 * kBars) * c.step + c.offset;
        const int value = (at[0] | (wide ? at[1] << 8 : 0)) >> c.shift;
        // The leftmost bar is the highest bit, so number 5 has only bars 13 and 15 white. The
        // threshold grows with the depth: 128 at 8 bits, 512 at 10.
        number = number * 2 + (value > (128 << (c.depth - 8)) ? 1 : 0);
    }
    return number;
}

// The pixels of a picture as framemd5 hashes them, less the fourth byte of packed RGB formats
// that leave it unused (bgr0, rgb0, ...): decoders fill it as they like (huffyuv 255, FFV1 0).
// Written over `bytes`, whose memory serves picture after picture (FrameBytesInto).
void PictureBytes(const AVFrame& frame, std::vector<std::uint8_t>& bytes) {
    FrameBytesInto(frame, AVMEDIA_TYPE_VIDEO, bytes);
    const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(AVPixelFormat(frame.format));
    // Only packed formats of three components in four-byte pixels have the spare byte; where there
    // is alpha the fourth byte is picture content and stays in the hash.
    if (!format || format->nb_components != 3 || format->comp[0].step != 4 ||
        (format->flags & (AV_PIX_FMT_FLAG_PLANAR | AV_PIX_FMT_FLAG_ALPHA)))
        return;
    // The offsets 0 to 3 add up to 6, so taking away the three used ones leaves the unused one:
    // rgb0 uses 0, 1 and 2, which leaves 3; 0rgb uses 1, 2 and 3, which leaves 0.
    int unused = 0 + 1 + 2 + 3;
    for (int c = 0; c < 3; ++c)
        unused -= format->comp[c].offset;
    for (std::size_t i = std::size_t(unused); i < bytes.size(); i += 4)
        bytes[i] = 0;
}

// The even lines of every plane of the picture `bytes` holds as PictureBytes lays it out,
// written over `even` (all of `bytes` where the format has no line sizes).
void EvenLines(const AVFrame& frame, const std::vector<std::uint8_t>& bytes,
               std::vector<std::uint8_t>& even) {
    const auto format = AVPixelFormat(frame.format);
    int line_bytes[4] = {};
    even.clear();
    if (av_image_fill_linesizes(line_bytes, format, frame.width) < 0) {
        even = bytes;
        return;
    }
    std::size_t at = 0;
    for (int plane = 0; plane < av_pix_fmt_count_planes(format); ++plane) {
        // Planes 0 and 3 (luma and alpha) have full height, the chroma planes theirs rounded up: a
        // 4:2:0 picture 5 lines high has 3 chroma lines. Line counting restarts in each plane, so
        // its first line is always an even one.
        const int lines =
            plane == 0 || plane == 3
                ? frame.height
                : AV_CEIL_RSHIFT(frame.height, av_pix_fmt_desc_get(format)->log2_chroma_h);
        const auto width = std::size_t(line_bytes[plane]);
        // The position moves on for odd lines too, and the size check keeps the copy within the
        // bytes given.
        for (int line = 0; line < lines && at + width <= bytes.size(); ++line, at += width)
            if (line % 2 == 0)
                even.insert(even.end(), bytes.begin() + std::ptrdiff_t(at),
                            bytes.begin() + std::ptrdiff_t(at + width));
    }
}

// The container's sample aspect where it has one (WebM's display size; VP8 has none), as a
// player takes it.
double DisplayAspect(AVFormatContext& input, AVStream& st, AVFrame& frame) {
    const AVRational sar = av_guess_sample_aspect_ratio(&input, &st, &frame);
    // An unknown aspect (0/1) counts as square pixels. A 720x576 picture with 16:15 pixels gives
    // 1.333.
    const double pixel = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
    return pixel * frame.width / frame.height;
}

// Sample `i` of the frame's first channel, full scale 1.
double FirstChannelSample(const AVFrame& frame, int i) {
    const auto format = AVSampleFormat(frame.format);
    // Planar sound has a plane per channel, so the index is the sample itself; interleaved sound
    // steps over the other channels, so sample 10 of stereo is at 20.
    const int at = av_sample_fmt_is_planar(format) ? i : i * frame.ch_layout.nb_channels;
    const std::uint8_t* plane = frame.extended_data[0];
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
        return (plane[at] - 128) / 128.0;
    case AV_SAMPLE_FMT_S16:
        return reinterpret_cast<const std::int16_t*>(plane)[at] / 32768.0;
    case AV_SAMPLE_FMT_S32:
        return reinterpret_cast<const std::int32_t*>(plane)[at] / 2147483648.0;
    case AV_SAMPLE_FMT_FLT:
        return reinterpret_cast<const float*>(plane)[at];
    case AV_SAMPLE_FMT_DBL:
        return reinterpret_cast<const double*>(plane)[at];
    // Sample formats not listed read as 0, which Listen counts as quiet.
    default:
        return 0;
    }
}

// The state of one pass through a file. Send passes a packet on and Receive takes out what it
// yields; the quiet count lasts from one sound frame to the next, so a silence across a frame's
// edge is one run.
struct Reader {
    ShownPictures shown;
    AVFormatContext* input = nullptr;
    AVStream* video = nullptr;
    AVStream* audio = nullptr;
    TAvCodecContextPtr video_decoder;
    TAvCodecContextPtr audio_decoder;
    TAvFramePtr frame{av_frame_alloc()};
    // A picture's bytes and its even lines, their memory kept from picture to picture.
    std::vector<std::uint8_t> picture_bytes;
    std::vector<std::uint8_t> even_lines;
    std::int64_t quiet_samples = 0; // since the last sample heard
    double quiet_since = 0;

    // Runs of quiet are counted in samples, as they are played one after another: times
    // that step between packets (Ogg's) open no silence a player would play.
    void Listen(const AVFrame& sound, double time) {
        const double rate = sound.sample_rate;
        for (int i = 0; i < sound.nb_samples; ++i) {
            const double at = time + i / rate;
            if (std::abs(FirstChannelSample(sound, i)) < kQuietLevel) {
                // Only the first quiet sample of a run sets where the run began.
                if (quiet_samples++ == 0) quiet_since = at;
                continue;
            }
            // A run is judged when a loud sample ends it, so quiet before the first sound or after
            // the last is not listed. At 44100 Hz it takes 221 samples to reach 5 ms, which keeps
            // a tone's brief crossings of zero out.
            if (std::isnan(shown.first_heard))
                shown.first_heard = at;
            else if (quiet_samples >= kQuietRunSeconds * rate)
                shown.quiet_runs.push_back(quiet_since);
            quiet_samples = 0;
            shown.last_heard = at + 1 / rate;
        }
        // Counts every sample played, quiet or not, whatever the timestamps say.
        shown.sound_seconds += sound.nb_samples / rate;
    }

    void Receive(AVCodecContext* decoder, const AVStream& st) {
        while (avcodec_receive_frame(decoder, frame.get()) >= 0) {
            double time = double(frame->best_effort_timestamp) * av_q2d(st.time_base);
            if (&st == video) {
                // A reordered AVI picture may come without any time: the one after the last.
                if (frame->best_effort_timestamp == AV_NOPTS_VALUE && !shown.times.empty())
                    time = shown.times.back() + LastStep();
                // Taken from the first picture alone, so this has to run before that picture's
                // number is added below.
                if (shown.numbers.empty()) {
                    shown.display_aspect = DisplayAspect(*input, *video, *frame);
                    shown.pixel_format = frame->format;
                    shown.interlaced = frame->interlaced_frame != 0;
                }
                shown.numbers.push_back(ReadNumber(*frame));
                PictureBytes(*frame, picture_bytes);
                EvenLines(*frame, picture_bytes, even_lines);
                shown.hashes.push_back(Md5(picture_bytes));
                shown.field_hashes.push_back(Md5(even_lines));
                shown.times.push_back(time);
            } else {
                if (std::isnan(shown.sound_start)) shown.sound_start = time;
                if (frame->sample_rate > 0) {
                    // The furthest end reached by any frame, not simply the last frame's.
                    shown.sound_end = std::max(shown.sound_end, time + double(frame->nb_samples) /
                                                                           frame->sample_rate);
                    Listen(*frame, time);
                }
            }
            av_frame_unref(frame.get());
        }
    }
    // The gap between the last two pictures, or 0 while there are fewer than two to measure.
    double LastStep() const {
        const std::size_t n = shown.times.size();
        return n > 1 ? shown.times[n - 1] - shown.times[n - 2] : 0;
    }
    // False when the decoder refused the packet.
    bool Send(AVCodecContext* decoder, const AVStream& st, const AVPacket* packet) {
        if (!decoder) return false;
        // The decoder is emptied after each packet, even a refused one, so waiting frames do not
        // block the next packet. A null packet tells it that the stream has ended and brings out
        // the frames it still holds.
        const bool taken = avcodec_send_packet(decoder, packet) >= 0;
        Receive(decoder, st);
        return taken;
    }
};

} // namespace numbered_pictures

std::string ListedNumbers(const std::vector<int>& numbers) {
    std::ostringstream text;
    for (const int number : numbers)
        text << number << ' ';
    return text.str();
}

namespace numbered_pictures {

// The reading counts as opened only once the whole file has been gone through. It stops early when
// the file or its stream information cannot be read, when it has neither pictures nor sound, or
// when its video has no working decoder; sound that cannot be decoded does not stop it.
ShownPictures ReadFromFile(const std::filesystem::path& file) {
    av_log_set_level(AV_LOG_QUIET);
    Reader reader;
    // NaN stands for "not met yet"; the first value found replaces it, which 0 could not signal,
    // being a real time.
    reader.shown.sound_start = reader.shown.sound_packets_start = reader.shown.first_heard =
        reader.shown.last_heard = std::numeric_limits<double>::quiet_NaN();
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, file.c_str(), nullptr, nullptr) < 0) return reader.shown;
    const TAvInputContextPtr input(opened);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) return reader.shown;
    const int video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (video < 0 && audio < 0) return reader.shown;
    reader.input = input.get();
    if (video >= 0) {
        reader.video = input->streams[video];
        reader.video_decoder = OpenDecoderOf(*reader.video);
        if (!reader.video_decoder) return reader.shown;
    }
    if (audio >= 0) {
        reader.audio = input->streams[audio];
        reader.audio_decoder = OpenDecoderOf(*reader.audio);
    }
    const TAvPacketPtr packet(av_packet_alloc());
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (reader.video && packet->stream_index == video)
            reader.Send(reader.video_decoder.get(), *reader.video, packet.get());
        else if (packet->stream_index == audio) {
            const double time = packet->pts != AV_NOPTS_VALUE
                                    ? double(packet->pts) * av_q2d(reader.audio->time_base)
                                    : std::numeric_limits<double>::quiet_NaN();
            // The time of the first sound packet the decoder accepts; a packet without a time
            // leaves NaN, so the next accepted one may still fill it.
            if (reader.Send(reader.audio_decoder.get(), *reader.audio, packet.get()) &&
                std::isnan(reader.shown.sound_packets_start))
                reader.shown.sound_packets_start = time;
        }
        av_packet_unref(packet.get());
    }
    // Pictures held back for reordering come out only at this flush; without it the last ones of a
    // clip with B pictures could be missing.
    if (reader.video) reader.Send(reader.video_decoder.get(), *reader.video, nullptr);
    if (reader.audio) reader.Send(reader.audio_decoder.get(), *reader.audio, nullptr);
    reader.shown.opened = true;
    return reader.shown;
}

// A reading as text, every field in one order, each time exact (in hexadecimal).
std::string ReadingText(const ShownPictures& shown) {
    // Words are parted by spaces and each list is preceded by its length, which is how
    // ReadingFromText finds its way; a field added or moved here must be changed there too.
    std::ostringstream text;
    const auto exact = [&text](double value) {
        char written[64];
        // Hexadecimal gives back the same double: 0.04 is written as 0x1.47ae147ae147bp-5. NaN is
        // written as a word that strtod also reads.
        std::snprintf(written, sizeof written, "%a ", value);
        text << written;
    };
    text << shown.pixel_format << ' ' << shown.interlaced << ' ';
    for (const double value :
         {shown.sound_start, shown.sound_end, shown.sound_packets_start, shown.display_aspect,
          shown.sound_seconds, shown.first_heard, shown.last_heard})
        exact(value);
    text << shown.numbers.size() << ' ';
    for (std::size_t i = 0; i < shown.numbers.size(); ++i) {
        text << shown.numbers[i] << ' ';
        exact(shown.times[i]);
        text << shown.hashes[i] << ' ' << shown.field_hashes[i] << ' ';
    }
    text << shown.quiet_runs.size() << ' ';
    for (const double start : shown.quiet_runs)
        exact(start);
    return text.str();
}

ShownPictures ReadingFromText(const std::string& kept) {
    std::istringstream text(kept);
    // Read as a word and handed to strtod, since stream extraction into a double cannot be relied
    // on for hexadecimal or NaN.
    const auto exact = [&text] {
        std::string word;
        text >> word;
        return std::strtod(word.c_str(), nullptr);
    };
    ShownPictures shown;
    // Not part of the text: ReadShownPictures makes text only of readings that opened.
    shown.opened = true;
    text >> shown.pixel_format >> shown.interlaced;
    for (double* value :
         {&shown.sound_start, &shown.sound_end, &shown.sound_packets_start, &shown.display_aspect,
          &shown.sound_seconds, &shown.first_heard, &shown.last_heard})
        *value = exact();
    std::size_t pictures = 0;
    text >> pictures;
    // The stream's state is checked as well, so text that ends early stops the loop whatever count
    // it gave.
    for (std::size_t i = 0; i < pictures && text; ++i) {
        shown.numbers.emplace_back();
        text >> shown.numbers.back();
        shown.times.push_back(exact());
        shown.hashes.emplace_back();
        shown.field_hashes.emplace_back();
        text >> shown.hashes.back() >> shown.field_hashes.back();
    }
    std::size_t quiet_runs = 0;
    text >> quiet_runs;
    for (std::size_t i = 0; i < quiet_runs && text; ++i)
        shown.quiet_runs.push_back(exact());
    return shown;
}

// This executable, whose code makes the reading: another build reads afresh.
std::string ReaderIdentity() {
    struct stat status {};
    stat("/proc/self/exe", &status);
    return std::to_string(status.st_size) + " " + std::to_string(status.st_mtim.tv_sec) + "." +
           std::to_string(status.st_mtim.tv_nsec);
}

bool IsMadeOncePerTree(const std::filesystem::path& file) {
    const std::string fixtures = (std::filesystem::path(PELVOR_BINARY_DIR) / "tests/").string();
    // A match at position 0 means the path starts with the folder. The closing slash in the prefix
    // keeps out a neighbour whose name merely begins with "tests".
    return file.string().rfind(fixtures, 0) == 0;
}

} // namespace numbered_pictures

ShownPictures ReadShownPictures(const std::filesystem::path& file) {
    using namespace numbered_pictures;
    // Set here as well, because a kept reading never reaches ReadFromFile; the level holds for the
    // whole process.
    av_log_set_level(AV_LOG_QUIET);
    // A fixture made once per build tree is read by many tests in several shards: its reading
    // is kept beside it, under the digest of its bytes, the libraries and this executable.
    if (!IsMadeOncePerTree(file)) return ReadFromFile(file);
    std::optional<ShownPictures> fresh;
    const std::string kept = KeptPeerAnswer(
        "ffmpeg", "shown pictures of " + file.string() + " read by " + ReaderIdentity(), {file},
        [&] {
            fresh = ReadFromFile(file);
            return Result{fresh->opened ? 0 : 1, fresh->opened ? ReadingText(*fresh) : ""};
        });
    // If the callback ran, its own reading is returned, also when the file did not open and there
    // is no text to parse.
    return fresh ? *fresh : ReadingFromText(kept);
}

// Answers one line per fault, or an empty string when there is none. Pictures before shown_from
// are skipped, and times are compared after each side's anchor is taken off. Source pictures
// missing from the output are not reported.
std::string MisplacedPictures(const ShownPictures& source, const ShownPictures& output,
                              std::size_t shown_from, double source_anchor, double output_anchor,
                              double sound_lead) {
    std::map<int, double> source_time;
    for (std::size_t i = 0; i < source.numbers.size(); ++i)
        source_time.emplace(source.numbers[i], source.times[i] - source_anchor);
    double longest_step = 0;
    for (std::size_t i = 1; i < source.times.size(); ++i)
        longest_step = std::max(longest_step, source.times[i] - source.times[i - 1]);
    // A picture may be off by the source's longest step plus a millisecond: 0.041 s at a steady 25
    // pictures a second.
    const double frame = longest_step + 0.001;
    std::ostringstream faults;
    int count = 0;
    const auto fault = [&](const std::string& text) {
        if (count++ < 8) faults << text << "\n";
    };
    for (std::size_t i = shown_from; i < output.numbers.size(); ++i) {
        const double time = output.times[i] - output_anchor;
        // Written as a negation so that equal times are faults too, and so is a NaN.
        if (i > shown_from && !(output.times[i] > output.times[i - 1]))
            fault("picture " + std::to_string(output.numbers[i]) + " at " +
                  std::to_string(output.times[i]) + " s, not after the one before it");
        const auto expected = source_time.find(output.numbers[i]);
        if (expected == source_time.end()) {
            fault("picture " + std::to_string(output.numbers[i]) + " is not the source's");
            continue;
        }
        // Only the source's first picture may come earlier still, by the sound's lead: with a step
        // of 0.04 s and a lead of 0.023 s, one due at 0 passes from -0.064 to 0.041 s. An empty
        // source never gets here, since no number is found in the map.
        const double earliest = expected->second - frame -
                                (output.numbers[i] == source.numbers.front() ? sound_lead : 0);
        if (time < earliest || time > expected->second + frame)
            fault("picture " + std::to_string(output.numbers[i]) + " at " + std::to_string(time) +
                  " s, shown in the source at " + std::to_string(expected->second) + " s");
    }
    // All faults are counted but eight are written: eleven give eight lines and "and 3 more".
    if (count > 8) faults << "and " << count - 8 << " more\n";
    return faults.str();
}

} // namespace pelvor::test
