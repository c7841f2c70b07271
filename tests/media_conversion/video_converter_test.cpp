// Conversion jobs: the MP3 road of ffmpeg-made sources, output names that never replace a
// file, jobs on the job queue (progress, pause, resume, cancel, thumbnails), input names,
// stream choice and a remux that keeps every packet.
#include "media/conversion/video_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "foundation/generic_thread_queuer.h"
#include "media/input/ffmpeg_input_file.h"
#include "media/input/media_probe.h"
#include "media/input/section_side_file.h"
#include "tests/common/healthy_run_lines.h"
#include "tests/common/recording_log.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/audio_chain_tone_fit.h"
#include "tests/media/input_test_support.h"
#include "tests/media_encoding/encoding_fixtures.h"

namespace pelvor::test {
namespace video_converter_test {

namespace fs = std::filesystem;

// The profile the MP3 conversion of a project builds.
std::unique_ptr<TZELEncoderContext> Mp3Profile(int kbits) {
    auto profile = std::make_unique<TZELEncoderContext>();
    profile->SetContextName("MP3");
    profile->SetDefaultFileExtension(".mp3");
    std::string text;
    for (const std::string& line : OptionLinesFromDelimitedText(
             "ar=44100,sample_fmt=s16,ac=2,codec=CODEC_ID_MP3,ab=" + std::to_string(kbits * 1000) +
                 ",threads=1",
             ','))
        text += line + "\n";
    profile->SetAudioProfile(text);
    return profile;
}

fs::path CopyInto(const fs::path& source, const fs::path& folder, const std::string& name) {
    fs::create_directories(folder);
    fs::copy_file(source, folder / name, fs::copy_options::overwrite_existing);
    return folder / name;
}

// A converter initialised for one input writing `output`.
std::unique_ptr<TVideoConverter> Prepared(const std::string& input, const fs::path& output,
                                          const TZELEncoderContext& profile) {
    auto converter = std::make_unique<TVideoConverter>();
    TOptionLines output_options{"output_filename=" + output.string()};
    EXPECT_TRUE(converter->Init(std::vector<std::string>{input}, output_options, profile));
    EXPECT_TRUE(output_options.empty());
    return converter;
}

// Asks `done` until it answers true, yielding between the questions.
template <typename Done> void PollUntil(Done done) {
    while (!done())
        std::this_thread::yield();
}

// Posts a conversion job the way the MP3 conversion does; the future answers Encode.
std::future<bool> PostJob(TGenericThreadQueuerContainer& queue,
                          const std::shared_ptr<TVideoConverter>& job) {
    auto ended = std::make_shared<std::promise<bool>>();
    std::future<bool> answer = ended->get_future();
    TGenericThreadEventRec record;
    record.Init(
        job, true, nullptr,
        [job, ended] {
            const bool done = job->Encode();
            ended->set_value(done);
            return done;
        },
        [job] { return job->Cancel(); }, [job] { return job->Pause(); },
        [job] { return job->Resume(); }, [job] { return job->Progress(); });
    EXPECT_TRUE(queue.Post(record));
    return answer;
}

bool Logged(const RecordingLog& log, TLog_Kind kind, const std::string& part) {
    for (const LoggedLine& line : log.Lines())
        if (line.kind == kind && line.text.find(part) != std::string::npos) return true;
    return false;
}

// A 4 s mkv with MPEG-2 video, two audio streams (English MP2, French AC-3) and SRT subtitles.
fs::path MovieWithSubtitles(const ScratchFolder& folder) {
    const fs::path srt = folder.Write("subs.srt", "1\n00:00:00,500 --> 00:00:01,500\nOne\n\n"
                                                  "2\n00:00:02,000 --> 00:00:03,000\nTwo\n");
    return MakeMedia("-f lavfi -i testsrc=size=160x120:rate=25:duration=4 "
                     "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=4 "
                     "-f lavfi -i sine=frequency=500:sample_rate=48000:duration=4 -i " +
                         Quoted(srt) +
                         " -map 0 -map 1 -map 2 -map 3 -c:v mpeg2video -c:a:0 mp2 -c:a:1 ac3 "
                         "-c:s srt -metadata:s:a:0 language=eng -metadata:s:a:1 language=fre",
                     folder / "movie.mkv");
}

TEST(VideoConverter, Mp3RoadConvertsEverySourceAtTheRateAsked) {
    ScratchDataFolder data;
    // Every source holds 1 kHz at 0.5 in each channel; the chain's 5.1-to-stereo formula
    // (front and centre at 1/3, surround and low frequency at 1/6) never exceeds full scale,
    // so six equal channels mix to their own level. The rate asked is the encoder's alone,
    // the source's layout and rate the decoding and mixing's alone: each source is converted
    // once, and each rate is asked of one of them.
    const struct {
        const char* name;
        fs::path EncodingFixtures::*source;
        double level;
        int kbits;
    } sources[] = {{"a.wav", &EncodingFixtures::wav44, 0.5, 128},
                   {"a.flac", &EncodingFixtures::flac51, 0.5, 192},
                   {"b.ogg", &EncodingFixtures::vorbis22, 0.5, 320},
                   {"c.mp3", &EncodingFixtures::mp3, 0.5, 320}};
    for (const auto& s : sources) {
        SCOPED_TRACE(std::string(s.name) + " at " + std::to_string(s.kbits));
        ScratchFolder folder;
        const fs::path input = CopyInto(EncodeSources().*s.source, folder / "in", s.name);
        const fs::path wanted = folder / "out" / fs::path(s.name).replace_extension(".mp3");
        fs::create_directories(wanted.parent_path());
        const auto profile = Mp3Profile(s.kbits);
        const auto converter = Prepared(input.string(), wanted, *profile);
        ASSERT_TRUE(converter->Encode());
        EXPECT_EQ(converter->OutputFilePath(), wanted.string());

        const auto probed = ProbeStream(wanted, "a");
        EXPECT_EQ(probed.at("codec_name"), "mp3");
        EXPECT_EQ(std::stoi(probed.at("sample_rate")), 44100);
        EXPECT_EQ(std::stoi(probed.at("channels")), 2);
        EXPECT_EQ(std::stoll(probed.at("bit_rate")), s.kbits * 1000);
        const auto input_probed = ProbeStream(input, "a");
        // One frame, and LAME's delay that the container counts.
        EXPECT_NEAR(ProbeNumber(probed.at("format.duration")),
                    ProbeNumber(input_probed.at("format.duration")), (1152.0 + 1105) / 44100);
        const CheckedDecode decode = DecodeWithErrors(wanted);
        EXPECT_EQ(decode.errors, "");
        const std::vector<float>& decoded = decode.first_channel;
        const ToneFit tone = FitTone(decoded, 44100, 1000, 1.0, 2048);
        EXPECT_NEAR(tone.amplitude, s.level, 0.06);
        EXPECT_GT(tone.snr_db, 25);
        // The sound lies where the source has it: no silence ahead of it, nothing lost
        // at its end.
        const SoundSpan source_sound =
            SoundSpanOf(DecodeFirstChannel(input), std::stoi(input_probed.at("sample_rate")));
        const SoundSpan sound = SoundSpanOf(decoded, 44100);
        EXPECT_NEAR(sound.start, source_sound.start, 1152.0 / 44100);
        EXPECT_NEAR(sound.end, source_sound.end, 1152.0 / 44100);
    }
}

TEST(VideoConverter, JobsAtOnceNeverShareOrReplaceAnOutput) {
    ScratchDataFolder data;
    ScratchFolder folder;
    const fs::path wav = CopyInto(EncodeSources().wav44, folder.path(), "a.wav");
    const fs::path flac = CopyInto(EncodeSources().flac51, folder.path(), "a.flac");
    const fs::path taken = folder.Write("a.mp3", "someone else's");
    const auto profile = Mp3Profile(192);
    std::shared_ptr<TVideoConverter> jobs[] = {Prepared(wav.string(), taken, *profile),
                                               Prepared(flac.string(), taken, *profile)};

    {
        TGenericThreadQueuerContainer queue;
        queue.SetSimultaneousThreads(2);
        std::vector<std::future<bool>> ends;
        for (const auto& job : jobs)
            ends.push_back(PostJob(queue, job));
        for (auto& end : ends)
            EXPECT_TRUE(end.get());
    }
    const std::string first = jobs[0]->OutputFilePath(), second = jobs[1]->OutputFilePath();
    EXPECT_NE(first, second);
    for (const std::string& written : {first, second}) {
        EXPECT_NE(written, taken.string());
        EXPECT_EQ(fs::path(written).parent_path(), folder.path());
        EXPECT_EQ(ProbeStream(written, "a").at("codec_name"), "mp3") << written;
    }
    std::ifstream kept(taken);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "someone else's");
}

TEST(VideoConverter, InputNamesAndPlayIndices) {
    ScratchFolder folder;
    const fs::path file = folder.Write("in.wav", "x");
    const auto profile = Mp3Profile(128);
    const struct {
        std::string line;
        bool accepted;
    } cases[] = {
        {file.string(), true},
        {"#2#" + file.string(), true},
        {"#12345#" + file.string(), true},
        {"#123456#" + file.string(), false}, // six digits
        {"##" + file.string(), false},
        {"#2x#" + file.string(), false},
        {"#2#" + (folder / "missing.wav").string(), false},
        {(folder / "missing.wav").string(), false},
        {folder.path().string(), false}, // a folder
        {"", false},
    };
    for (const auto& c : cases) {
        TVideoConverter converter;
        TOptionLines output{"output_filename=" + (folder / "out.mp3").string(), "id3v2_version=3"};
        EXPECT_EQ(converter.Init(std::vector<std::string>{c.line}, output, *profile), c.accepted)
            << c.line;
        if (c.accepted) {
            EXPECT_EQ(output, TOptionLines{"id3v2_version=3"});
            EXPECT_EQ(converter.OutputFilePath(), (folder / "out.mp3").string());
            EXPECT_EQ(converter.Context()->ContextName(), "MP3");
        }
    }
}

TEST(VideoConverter, UnreadableInputFailsWithoutResultLine) {
    ScratchDataFolder data;
    ScratchFolder folder;
    const fs::path input = folder.Write("broken.wav", "RIFF and nothing else");
    RecordingLog log;
    const auto converter = Prepared(input.string(), folder / "out.mp3", *Mp3Profile(128));
    EXPECT_FALSE(converter->Encode());
    EXPECT_FALSE(Logged(log, LK_ERROR, "***"));
    EXPECT_FALSE(Logged(log, LK_DECORATION, "***"));
    EXPECT_FALSE(fs::exists(folder / "out.mp3"));
    EXPECT_EQ(converter->OutputFilePath(), "");
}

TEST(VideoConverter, SummaryAndResultLines) {
    ScratchDataFolder data;
    ScratchFolder folder;
    const fs::path input = CopyInto(EncodeSources().wav44, folder.path(), "a.wav");
    auto profile = Mp3Profile(192);
    RecordingLog log;
    const auto converter = Prepared(input.string(), folder / "a.mp3", *profile);
    ASSERT_TRUE(converter->Encode());
    std::vector<std::string> decorations;
    for (const LoggedLine& line : log.Lines())
        if (line.kind == LK_DECORATION) decorations.push_back(line.text);
    ASSERT_EQ(decorations.size(), 5u);
    EXPECT_EQ(decorations[0], "*************  a.mp3:  - MP3  *************");
    EXPECT_EQ(decorations[1].rfind("╚══ [audio ", 0), 0u) << decorations[1];
    EXPECT_EQ(decorations[2], "╔═> [audio #1 - mp3 audio, 44100Hz, 2 Ch., 192 Kbps]");
    EXPECT_EQ(decorations[3], std::string(decorations[0].size(), '*'));
    EXPECT_EQ(decorations[4], "*** File encoded successfully: a.mp3 -  MP3 ***");
}

TEST(VideoConverter, IncreasingPlayIndicesPlayOneAfterAnother) {
    ScratchDataFolder data;
    ScratchFolder folder;
    const fs::path first = CopyInto(EncodeSources().wav44, folder.path(), "first.wav");
    const fs::path second = CopyInto(EncodeSources().mp3, folder.path(), "second.mp3");
    TVideoConverter converter;
    TOptionLines output{"output_filename=" + (folder / "joined.mp3").string()};
    ASSERT_TRUE(converter.Init(std::vector<std::string>{first.string(), "#1#" + second.string()},
                               output, *Mp3Profile(192)));
    ASSERT_TRUE(converter.Encode());
    const auto joined = ProbeRecords("stream=codec_type:format=duration", folder / "joined.mp3");
    EXPECT_EQ(std::count_if(joined.begin(), joined.end(),
                            [](const auto& record) { return record.count("codec_type") != 0; }),
              1);
    const auto format = std::find_if(joined.begin(), joined.end(),
                                     [](const auto& record) { return record.count("duration"); });
    ASSERT_NE(format, joined.end());
    EXPECT_NEAR(ProbeNumber(format->at("duration")), PeerDuration(first) + PeerDuration(second),
                0.1);
}

TEST(VideoConverter, WithoutOutputNameTheEncodeCannotStart) {
    ScratchDataFolder data;
    ScratchFolder folder;
    const fs::path input = CopyInto(EncodeSources().wav44, folder.path(), "a.wav");
    RecordingLog log;
    TVideoConverter converter;
    TOptionLines output;
    ASSERT_TRUE(converter.Init(std::vector<std::string>{input.string()}, output, *Mp3Profile(128)));
    EXPECT_EQ(converter.OutputFilePath(), "");
    EXPECT_FALSE(converter.Encode());
    EXPECT_EQ(converter.EncodeResult(), ENCRES_INITFAILURE);
    EXPECT_TRUE(Logged(log, LK_ERROR, "Error while initializing file"));
}

TEST(VideoConverter, AudioOnlyProfileTakesEachAudioStreamOrOne) {
    ScratchDataFolder data;
    ScratchFolder folder;
    const fs::path movie = MovieWithSubtitles(folder);
    for (const bool single : {false, true}) {
        TZELEncoderContext profile;
        profile.SetDefaultFileExtension("mka");
        profile.SetAudioProfile(std::string("codec=mp2\nab=128000\n") +
                                (single ? "single_track_container=1\n" : ""));
        const fs::path output = folder / (single ? "single.mka" : "all.mka");
        ASSERT_TRUE(Prepared(movie.string(), output, profile)->Encode()) << single;
        const auto streams = ProbeRecords("stream=codec_type,codec_name", output);
        ASSERT_EQ(streams.size(), single ? 1u : 2u);
        for (const auto& stream : streams)
            EXPECT_EQ(stream.at("codec_name"), "mp2");
    }
}

// The end of an encode is where the source's packets end, not where a duration estimated
// from the first frames' bit rate puts it.
TEST(VideoConverter, SourcesWithAnEstimatedDurationConvertToTheirEnd) {
    ScratchDataFolder data;
    ScratchFolder folder;
    for (const char* extension : {"mp3", "aac"}) {
        SCOPED_TRACE(extension);
        const fs::path input = MakeNoiseThenSilence(folder.path(), extension);
        const fs::path output = folder / (std::string(extension) + " converted.mp3");
        ASSERT_TRUE(Prepared(input.string(), output, *Mp3Profile(128))->Encode());
        EXPECT_NEAR(PeerDecodedAudioSeconds(output), PeerDecodedAudioSeconds(input),
                    2 * 1152.0 / 44100);
    }
}

// A length a probe measured guides progress only: the conversion runs to the decoder's end.
// RealAudio 14.4 packets carry one time and no duration, which measures no length and keeps
// no side file; a side file that measured too short a length does not cut either.
TEST(VideoConverter, AProbedLengthNeverEndsAConversion) {
    ScratchDataFolder data;
    ScratchFolder folder;
    const fs::path real =
        MakeMedia("-f lavfi -i sine=f=440:r=8000:d=10 -ac 1 -c:a real_144", folder / "a.rm");
    const fs::path mp3 = MakeMedia("-f lavfi -i sine=f=440:d=10 -c:a libmp3lame", folder / "b.mp3");
    TMediaProbeResult probed;
    ProbeMediaFile(real.string(), probed);
    EXPECT_FALSE(fs::exists(PrimarySideFile(real.string())));
    TMonotonizer short_length;
    short_length.avinit(0, 0, static_cast<std::int64_t>(fs::file_size(mp3)), false);
    for (const double ts : {0.0, 0.5})
        short_length.update_ts(0, true, ts, 0.5, 0, 0);
    short_length.mark_complete();
    ASSERT_TRUE(
        SaveSideFile(PrimarySideFile(mp3.string()), short_length, *StampHostFile(mp3.string())));
    TFFmpegInputFile reopened;
    reopened.set_filename(mp3.string());
    ASSERT_TRUE(reopened.open(0));
    ASSERT_NEAR(reopened.duration(), 1.0, 1e-9) << "the side file is no longer read";
    reopened.close();
    for (const fs::path& input : {real, mp3}) {
        SCOPED_TRACE(input.string());
        const fs::path output = folder / "out" / input.filename().replace_extension(".mp3");
        fs::create_directories(output.parent_path());
        ASSERT_TRUE(Prepared(input.string(), output, *Mp3Profile(192))->Encode());
        EXPECT_NEAR(PeerDecodedAudioSeconds(output), 10, 2 * 1152.0 / 44100);
    }
}

// An MP3 file holds one audio stream: of a source with two, the default-flagged one, else
// the first.
TEST(VideoConverter, OneAudioStreamOutputTakesTheDefaultOrFirstStream) {
    ScratchDataFolder data;
    ScratchFolder folder;
    const std::string tones = "-f lavfi -i sine=frequency=440:duration=2 "
                              "-f lavfi -i sine=frequency=880:duration=2 -map 0 -map 1 ";
    const struct {
        const char* name;
        const char* flags;
        double frequency;
    } cases[] = {
        {"two.m4a", "-c:a aac -disposition:a:0 0 -disposition:a:1 0", 440},
        {"languages.mkv", "-c:a mp2 -disposition:a:0 0 -disposition:a:1 default", 880},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path input = MakeMedia(tones + c.flags, folder / c.name);
        const fs::path output = folder / (std::string(c.name) + ".mp3");
        ASSERT_TRUE(Prepared(input.string(), output, *Mp3Profile(128))->Encode());
        EXPECT_EQ(ProbeRecords("stream=codec_type", output).size(), 1u);
        const ToneFit tone = FitTone(DecodeFirstChannel(output), 44100, c.frequency, 1.0, 4096);
        EXPECT_GT(tone.snr_db, 20);
    }
}

// Nothing decodes: the job fails with a line that names the file and the cause, and leaves
// no output. Random bytes do not open; zeros open as MP3 and give no sample.
TEST(VideoConverter, UndecodableSourcesFailAndLeaveNoOutput) {
    ScratchDataFolder data;
    ScratchFolder folder;
    std::mt19937 random(66);
    std::string noise(1 << 16, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(random());
    const struct {
        const char* name;
        std::string content;
        const char* cause;
    } cases[] = {
        {"noise.mp3", noise, "can't be read"},
        {"zeros.mp3", std::string(1 << 18, '\0'), "Nothing could be decoded for the output file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path input = folder.Write(c.name, c.content);
        const fs::path output = folder / "out" / c.name;
        fs::create_directories(output.parent_path());
        RecordingLog log;
        EXPECT_FALSE(Prepared(input.string(), output, *Mp3Profile(128))->Encode());
        EXPECT_TRUE(fs::is_empty(output.parent_path()));
        EXPECT_TRUE(Logged(log, LK_ERROR, c.cause));
        EXPECT_TRUE(Logged(log, LK_ERROR, c.name));
    }
}

TEST(VideoConverter, ACodecNameNothingAnswersToFailsTheJobNamingIt) {
    ScratchDataFolder data;
    ScratchFolder folder;
    const fs::path input = MovieWithSubtitles(folder);
    for (const char* list : {"video", "audio"}) {
        SCOPED_TRACE(list);
        TZELEncoderContext profile;
        profile.SetVideoProfile("codec=ffv1\n");
        profile.SetAudioProfile("codec=flac\n");
        if (std::string(list) == "video")
            profile.SetVideoProfile("codec=nonsense\n");
        else
            profile.SetAudioProfile("codec=mpeg4\n"); // a codec, but not of sound
        const fs::path output = folder / "out" / "movie.mkv";
        fs::create_directories(output.parent_path());
        RecordingLog log;
        EXPECT_FALSE(Prepared(input.string(), output, profile)->Encode());
        EXPECT_TRUE(fs::is_empty(output.parent_path()));
        EXPECT_TRUE(Logged(log, LK_ERROR, std::string("The ") + list + " codec"));
    }
}

// A transport stream writes a codec it has no stream type for as data no player decodes: such
// a stream, copied or encoded, refuses the job before anything is written, naming the stream
// and the containers that carry it. Codecs it carries copy as they are.
TEST(VideoConverter, AStreamTheContainerCannotCarryRefusesTheJob) {
    ScratchDataFolder data;
    ScratchFolder folder;
    const std::string pictures = " -f lavfi -i testsrc=size=64x36:rate=25:d=1 ";
    const std::string sound = " -f lavfi -i sine=r=48000:d=1 ";
    const struct {
        const char* source;
        const char* making;  // ffmpeg's codec options; null: made for a row before
        const char* audio;   // the profile's audio list
        const char* refused; // the codec named, or null: written
    } cases[] = {
        {"vorbis.avi", "-c:v mpeg4 -c:a libvorbis", "codec=raw", "vorbis"},
        {"flac.mkv", "-c:v libx264 -c:a flac", "codec=raw", "flac"},
        {"theora.ogv", "-c:v libtheora -c:a libvorbis", "codec=raw", "theora"},
        {"pcm.avi", "-c:v mpeg4 -c:a pcm_s16le", "codec=raw", "pcm_s16le"},
        {"aac.mp4", "-c:v libx264 -c:a aac", "codec=raw", nullptr},
        {"aac.mp4", nullptr, "codec=flac", "flac"}, // the sound encoded
        {"mp2.mpg", "-c:v mpeg2video -c:a mp2", "codec=raw", nullptr},
        {"ac3.mkv", "-c:v mpeg2video -c:a ac3", "codec=raw", nullptr},
    };
    std::string outputs;
    for (const auto& c : cases)
        if (c.making)
            outputs +=
                std::string(" -map 0:v -map 1:a ") + c.making + " " + Quote(folder / c.source);
    RunPeerOrThrow("ffmpeg -nostdin -v error -y" + pictures + sound + outputs);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + c.audio);
        TZELEncoderContext profile;
        profile.SetDefaultFileExtension("ts");
        profile.SetVideoProfile("codec=raw\n");
        profile.SetAudioProfile(std::string(c.audio) + "\n");
        const fs::path output = folder / "out" / "copy.ts";
        fs::create_directories(output.parent_path());
        RecordingLog log;
        const bool written = Prepared((folder / c.source).string(), output, profile)->Encode();
        EXPECT_EQ(written, !c.refused);
        if (c.refused) {
            EXPECT_TRUE(fs::is_empty(output.parent_path()));
            EXPECT_TRUE(
                Logged(log, LK_ERROR, std::string("is ") + c.refused + ", which a TS file"));
            EXPECT_TRUE(Logged(log, LK_ERROR, "MKV"));
        } else {
            // Nothing turned into data ffprobe cannot name (the program lists streams again).
            std::set<std::string> types;
            for (const ProbeRecord& stream : ProbeRecords("stream=codec_type", output))
                types.insert(stream.at("codec_type"));
            EXPECT_EQ(types, (std::set<std::string>{"audio", "video"}));
        }
        fs::remove_all(output.parent_path());
    }
}

// An MPEG-2 program stream whose first sound packet keeps its header alone and whose other
// sound packets turn into padding: the stream is declared, yet carries nothing.
void EmptySoundPackets(const fs::path& file) {
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto at = [&](std::size_t i) { return std::size_t(std::uint8_t(bytes[i])); };
    bool header_kept = false;
    for (std::size_t i = 0; i + 14 <= bytes.size();) {
        const std::size_t id = at(i + 3);
        if (id == 0xBA) {
            i += 14 + (at(i + 13) & 7);
            continue;
        }
        const std::size_t end = i + 6 + (at(i + 4) << 8 | at(i + 5));
        if (id == 0xB9 || end > bytes.size()) break;
        if (id == 0xC0) {
            const std::size_t header = 3 + at(i + 8);
            const std::size_t padding = end - i - 6 - header;
            const bool keep = !header_kept && padding >= 6;
            std::fill(bytes.begin() + std::ptrdiff_t(i + 6 + (keep ? header : 0)),
                      bytes.begin() + std::ptrdiff_t(end), '\xff');
            if (keep) {
                bytes[i + 4] = char(header >> 8);
                bytes[i + 5] = char(header & 0xFF);
                const std::string start{
                    '\0', '\0', '\1', '\xbe', char((padding - 6) >> 8), char((padding - 6) & 0xFF)};
                bytes.replace(i + 6 + header, start.size(), start);
            } else {
                bytes[i + 3] = '\xbe';
            }
            header_kept = true;
        }
        i = end;
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

double StartTime(const fs::path& file, const std::string& type) {
    return ProbeNumber(ProbeStream(file, type).at("start_time"));
}

// A transport or program stream that declares a sound stream but sends none of it: the copy
// leaves the stream out, said once, and writes the pictures; the encode keeps an empty track.
// A sound that starts late is no such stream: copied, it stays at its time.
TEST(VideoConverter, ADeclaredStreamWithoutDataIsLeftOutOfACopy) {
    ScratchDataFolder data;
    ScratchFolder folder;
    const std::string pictures = "-f lavfi -i testsrc2=size=160x120:rate=25:duration=4 ";
    const std::string codecs = " -map 0 -map 1 -c:v mpeg2video ";
    const fs::path mp2_ts = MakeMedia(
        pictures + "-f lavfi -i sine=d=4" + codecs + "-c:a mp2 -frames:a 0", folder / "mp2.ts");
    const fs::path ac3_ts = MakeMedia(
        pictures + "-f lavfi -i sine=d=4" + codecs + "-c:a ac3 -frames:a 0", folder / "ac3.ts");
    const fs::path mp2_ps = MakeMedia(
        pictures + "-f lavfi -i sine=d=4" + codecs + "-c:a mp2 -f vob", folder / "mp2.mpg");
    EmptySoundPackets(mp2_ps);
    const fs::path late_ts = MakeMedia(
        pictures + "-itsoffset 3 -f lavfi -i sine=d=1" + codecs + "-c:a mp2", folder / "late.ts");
    const struct {
        fs::path source;
        const char* output;
        const char* audio; // the profile's audio list
        const char* said;  // the one line expected, or null: none
    } cases[] = {
        {.source = mp2_ts, .output = "mkv", .audio = "codec=raw", .said = "has no data to copy"},
        {.source = mp2_ts, .output = "mp4", .audio = "codec=raw", .said = "has no data to copy"},
        {.source = mp2_ts, .output = "ts", .audio = "codec=raw", .said = "has no data to copy"},
        {.source = ac3_ts, .output = "mkv", .audio = "codec=raw", .said = "has no data to copy"},
        {.source = mp2_ps, .output = "mkv", .audio = "codec=raw", .said = "has no data to copy"},
        {.source = mp2_ps, .output = "mp4", .audio = "codec=raw", .said = "has no data to copy"},
        {.source = mp2_ps, .output = "ts", .audio = "codec=raw", .said = "has no data to copy"},
        {.source = mp2_ts, .output = "mkv", .audio = "codec=ac3", .said = "its track is empty"},
        {.source = late_ts, .output = "mkv", .audio = "codec=raw", .said = nullptr},
        {.source = late_ts, .output = "mp4", .audio = "codec=raw", .said = nullptr},
        {.source = late_ts, .output = "ts", .audio = "codec=raw", .said = nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.filename().string() + " -> " + c.output + " " + c.audio);
        TZELEncoderContext profile;
        profile.SetVideoProfile("codec=raw\n");
        profile.SetAudioProfile(std::string(c.audio) + "\n");
        const fs::path output = folder / "out" / (std::string("copy.") + c.output);
        fs::create_directories(output.parent_path());
        RecordingLog log;
        ASSERT_TRUE(Prepared(c.source.string(), output, profile)->Encode());
        const std::vector<LoggedLine> lines = log.Lines();
        const auto said = std::count_if(lines.begin(), lines.end(), [&](const LoggedLine& line) {
            return c.said && line.kind == LK_WARNING && line.text.find(c.said) != std::string::npos;
        });
        EXPECT_EQ(said, c.said ? 1 : 0);
        EXPECT_EQ(UnexpectedLines(lines, c.said ? std::vector<std::string>{c.said}
                                                : std::vector<std::string>{}),
                  "");
        const bool left_out = c.said && std::string(c.audio) == "codec=raw";
        std::set<std::string> types;
        for (const ProbeRecord& stream : ProbeRecords("stream=codec_type", output))
            types.insert(stream.at("codec_type"));
        const std::set<std::string> kept =
            left_out ? std::set<std::string>{"video"} : std::set<std::string>{"audio", "video"};
        EXPECT_EQ(types, kept);
        EXPECT_EQ(PacketHashes(output, "v").size(), PacketHashes(c.source, "v").size());
        if (c.source == late_ts) {
            EXPECT_NEAR(StartTime(output, "a") - StartTime(output, "v"),
                        StartTime(c.source, "a") - StartTime(c.source, "v"), 0.03);
        }
        fs::remove_all(output.parent_path());
    }
}

// An output of one sound stream takes a source's sound that carries data over a declared one
// that carries none, on both roads, though the empty one comes first.
TEST(VideoConverter, AnOutputOfOneSoundStreamPassesOverADeclaredEmptyOne) {
    ScratchDataFolder data;
    ScratchFolder folder;
    const fs::path source =
        MakeMedia("-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -f lavfi -i sine=d=2 "
                  "-f lavfi -i sine=f=880:d=2 -map 0 -map 1 -map 2 -c:v mpeg2video -c:a mp2 "
                  "-frames:a:0 0",
                  folder / "two.ts");
    for (const char* audio : {"codec=raw", "codec=ac3"}) {
        SCOPED_TRACE(audio);
        TZELEncoderContext profile;
        profile.SetVideoProfile("codec=raw\n");
        profile.SetAudioProfile(std::string(audio) + "\nsingle_track_container=1\n");
        const fs::path output = folder / "out" / "one.mkv";
        fs::create_directories(output.parent_path());
        ASSERT_TRUE(Prepared(source.string(), output, profile)->Encode());
        std::multiset<std::string> types;
        for (const ProbeRecord& stream : ProbeRecords("stream=codec_type", output))
            types.insert(stream.at("codec_type"));
        ASSERT_EQ(types, (std::multiset<std::string>{"audio", "video"}));
        EXPECT_NEAR(PeerDecodedAudioSeconds(output), 2.0, 0.1);
        fs::remove_all(output.parent_path());
    }
}

// A 29.97 fps H.264 and AAC film made lossless (FFV1 and FLAC): every picture of the source
// is in the output, none lost or held over another, and the output keeps the source's rate.
TEST(VideoConverter, ALosslessConversionOfANtscRateFilmKeepsEveryPictureAndTheRate) {
    ScratchDataFolder data;
    ScratchFolder folder;
    const fs::path input =
        MakeMedia("-f lavfi -i testsrc=size=320x240:rate=30000/1001:duration=3 -f lavfi -i "
                  "sine=frequency=440:sample_rate=48000:duration=3 -c:v libx264 -bf 2 -g 30 "
                  "-c:a aac",
                  folder / "film.mkv");
    TZELEncoderContext profile;
    profile.SetVideoProfile("codec=ffv1\n");
    profile.SetAudioProfile("codec=flac\n");
    const fs::path output = folder / "out" / "film.mkv";
    fs::create_directories(output.parent_path());
    ASSERT_TRUE(Prepared(input.string(), output, profile)->Encode());
    // The pictures ffmpeg decodes, by their hashes: the input's as stream 0, the output's as
    // stream 1 of one run.
    std::set<std::string> pictures[2];
    std::istringstream lines(PeerOutput("ffmpeg -nostdin -v error -i " + Quoted(input) + " -i " +
                                        Quoted(output) +
                                        " -map 0:v -map 1:v -fps_mode passthrough -f framemd5 -"));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#')
            pictures[std::stoi(line)].insert(line.substr(line.rfind(',') + 1));
    const std::set<std::string>& source = pictures[0];
    ASSERT_EQ(source.size(), 90u);
    EXPECT_EQ(pictures[1], source);
    EXPECT_EQ(ProbeStream(output, "v").at("r_frame_rate"), "30000/1001");
}

// Whether an MP3 file takes a second audio stream is asked of FFmpeg's muxer by trying: its
// refusal is the answer and never reaches the terminal.
TEST(VideoConverter, AskingTheMuxerPrintsNoRefusal) {
    ScratchDataFolder data;
    ScratchFolder folder;
    const fs::path input = CopyInto(EncodeSources().wav44, folder.path(), "a.wav");
    fs::create_directories(folder / "out");
    for (const char* name : {"a.mp3", "a.wav"}) {
        SCOPED_TRACE(name);
        testing::internal::CaptureStderr();
        const bool done =
            Prepared(input.string(), folder / "out" / name, *Mp3Profile(128))->Encode();
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(done);
        EXPECT_EQ(printed.find("xactly one"), std::string::npos) << printed;
    }
}

TEST(VideoConverter, AMissingOutputFolderIsNamed) {
    ScratchDataFolder data;
    ScratchFolder folder;
    const fs::path input = CopyInto(EncodeSources().wav44, folder.path(), "a.wav");
    const fs::path output = folder / "missing" / "a.mp3";
    RecordingLog log;
    EXPECT_FALSE(Prepared(input.string(), output, *Mp3Profile(128))->Encode());
    EXPECT_TRUE(Logged(log, LK_ERROR, "Output file \"" + output.string() + "\" can't be created"));
}

TEST(VideoConverter, RemuxKeepsEveryPacket) {
    ScratchDataFolder data;
    ScratchFolder folder;
    const fs::path movie = MovieWithSubtitles(folder);
    TZELEncoderContext profile;
    profile.SetDefaultFileExtension("mkv");
    profile.SetVideoProfile("codec=raw\n");
    profile.SetAudioProfile("codec=raw\n");
    profile.SetSubtitleProfile("codec=raw\n");
    const fs::path output = folder / "copy.mkv";
    ASSERT_TRUE(Prepared(movie.string(), output, profile)->Encode());
    // Every packet's data, in order; the times may all move by the same amount (the output
    // starts at the first packet).
    std::optional<double> shift;
    auto output_packets = PacketHashesByType(output), source_packets = PacketHashesByType(movie);
    for (const char* type : {"v", "a", "s"}) {
        const auto &copied = output_packets[type], &source = source_packets[type];
        ASSERT_EQ(copied.size(), source.size()) << type;
        ASSERT_FALSE(copied.empty()) << type;
        for (std::size_t i = 0; i < copied.size(); ++i) {
            const std::size_t comma = copied[i].find(',');
            EXPECT_EQ(copied[i].substr(comma), source[i].substr(source[i].find(',')))
                << type << " packet " << i;
            const double moved = std::stod(copied[i]) - std::stod(source[i]);
            if (!shift) shift = moved;
            EXPECT_NEAR(moved, *shift, 0.0015) << type << " packet " << i;
        }
    }
    EXPECT_EQ(ProbeRecords("stream=codec_type", output).size(), 4u);
}

// An authoring extension that takes the audio of the inputs it is given and counts its calls;
// its menus may instead run until the job's cancel reaches them.
class TFakeAuthoring : public IConverterAuthoring {
public:
    bool SelectStreams(TVideoConverter& converter, const TConverterInputLine&,
                       TFFmpegInputFile& file, int play_index) override {
        ++selections;
        bool taken = false;
        for (const auto& stream : file.streams()->Streams())
            if (stream->codec_type() == AVMEDIA_TYPE_AUDIO)
                taken = converter.AddOutputStream(stream, play_index, file) || taken;
        return taken;
    }
    bool EncodeMenus(TVideoConverter& converter, const std::vector<TConverterInputLine>&) override {
        ++menus;
        if (!menus_wait_for_cancel) return menus_succeed;
        const TVideoConverter::TCancelRoute route(&converter, [this] { menus_cancelled = true; });
        menus_running = true;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!menus_cancelled && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        menus_running = false;
        return false;
    }
    int selections = 0, menus = 0;
    bool menus_succeed = true;
    bool menus_wait_for_cancel = false;
    std::atomic<bool> menus_running{false}, menus_cancelled{false};
};

// An input line the fake authoring takes.
TConverterInputLine AuthoringLine(const fs::path& input) {
    return {input.string(), nullptr, std::make_shared<int>(8)};
}

TEST(VideoConverter, InputsOfTheAuthoringGoThroughItsExtension) {
    ScratchDataFolder data;
    ScratchFolder folder;
    const fs::path input = CopyInto(EncodeSources().wav44, folder.path(), "a.wav");
    const TConverterInputLine line = AuthoringLine(input);
    const auto run = [&](const std::string& name) {
        TVideoConverter converter;
        TOptionLines output{"output_filename=" + (folder / name).string()};
        EXPECT_TRUE(
            converter.Init(std::vector<TConverterInputLine>{line}, output, *Mp3Profile(128)));
        return converter.Encode();
    };
    // Nothing registered: such an input is refused.
    EXPECT_FALSE(run("none.mp3"));
    EXPECT_FALSE(fs::exists(folder / "none.mp3"));

    auto authoring = std::make_shared<TFakeAuthoring>();
    RegisterConverterAuthoring(authoring);
    EXPECT_TRUE(run("taken.mp3"));
    EXPECT_EQ(authoring->selections, 1);
    EXPECT_EQ(authoring->menus, 1);
    EXPECT_EQ(ProbeStream(folder / "taken.mp3", "a").at("codec_name"), "mp3");
    // Failing menus fail the job.
    authoring->menus_succeed = false;
    EXPECT_FALSE(run("menus.mp3"));
    RegisterConverterAuthoring(nullptr);
}

// Jobs on the queue, watched from the test's thread as from the user-interface thread.
class ConverterJobs : public testing::Test {
protected:
    bool Ended() { return end_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

    ScratchDataFolder data_;
    ScratchFolder folder_;
    TGenericThreadQueuerContainer queue_;
    std::future<bool> end_;
};

TEST_F(ConverterJobs, ProgressRisesPauseHoldsAndCancelWaitsForTheEnd) {
    const fs::path input = CopyInto(EncodeSources().long_flac, folder_.path(), "long.flac");
    RecordingLog log;
    const auto job = std::shared_ptr<TVideoConverter>(
        Prepared(input.string(), folder_ / "long.mp3", *Mp3Profile(128)));
    end_ = PostJob(queue_, job);
    // Progress rises while the job runs.
    double last = 0;
    PollUntil([&] {
        const double now = job->Progress();
        EXPECT_GE(now, last);
        last = std::max(last, now);
        return last > 0.05 || Ended();
    });
    ASSERT_FALSE(Ended());
    ASSERT_TRUE(job->Pause());
    const double paused = job->Progress();
    EXPECT_FALSE(job->Pause());
    EXPECT_TRUE(job->Cancel()); // resumes, cancels, waits
    EXPECT_EQ(job->Progress(), 0);
    EXPECT_FALSE(end_.get());
    EXPECT_GE(paused, last);
    EXPECT_EQ(job->EncodeResult(), ENCRES_USERCANCEL);
    EXPECT_TRUE(Logged(log, LK_WARNING, "File encoding cancelled by user"));
    EXPECT_FALSE(fs::exists(folder_ / "long.mp3"));
    EXPECT_EQ(job->OutputFilePath(), "");
    EXPECT_TRUE(job->Cancel()); // nothing runs: at once
}

// The authoring's menus after the encode are still the job: its cancel, from another thread,
// reaches them and waits for their end, and the job answers a cancel.
TEST_F(ConverterJobs, MenusAfterTheEncodeEndOnACancelFromOtherThreads) {
    const fs::path input = CopyInto(EncodeSources().wav44, folder_.path(), "a.wav");
    auto authoring = std::make_shared<TFakeAuthoring>();
    authoring->menus_wait_for_cancel = true;
    RegisterConverterAuthoring(authoring);
    const auto job = std::make_shared<TVideoConverter>();
    TOptionLines output{"output_filename=" + (folder_ / "menus.mp3").string()};
    EXPECT_TRUE(job->Init(std::vector<TConverterInputLine>{AuthoringLine(input)}, output,
                          *Mp3Profile(128)));
    end_ = PostJob(queue_, job);
    PollUntil([&] { return authoring->menus_running.load() || Ended(); });
    EXPECT_TRUE(job->Cancel());
    EXPECT_TRUE(authoring->menus_cancelled);
    EXPECT_FALSE(authoring->menus_running);
    EXPECT_FALSE(end_.get());
    EXPECT_EQ(job->EncodeResult(), ENCRES_USERCANCEL);
    RegisterConverterAuthoring(nullptr);
}

TEST_F(ConverterJobs, PausedJobResumesToTheEnd) {
    const fs::path input = CopyInto(EncodeSources().long_flac, folder_.path(), "long.flac");
    const auto job = std::shared_ptr<TVideoConverter>(
        Prepared(input.string(), folder_ / "long.mp3", *Mp3Profile(128)));
    end_ = PostJob(queue_, job);
    PollUntil([&] { return job->Progress() > 0 || Ended(); });
    ASSERT_TRUE(job->Pause());
    ASSERT_TRUE(job->Resume());
    EXPECT_TRUE(end_.get());
    EXPECT_EQ(job->EncodeResult(), ENCRES_SUCCESS);
    EXPECT_NEAR(PeerDuration(folder_ / "long.mp3"), 120, 0.1);
}

// 30 s of one smooth picture (luma rising to the right, blue difference downwards, red
// difference falling to the right), lossless, so every frame decodes alike and the picture
// on show is known; with a tone beside it.
fs::path StillPicture(const ScratchFolder& folder) {
    return MakeMedia("-f lavfi -i \"color=c=black:s=320x180:r=5:d=30,format=yuv420p,"
                     "geq=lum='40+150*X/W':cb='60+120*Y/H':cr='200-120*X/W'\" "
                     "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=30 "
                     "-c:v ffv1 -c:a flac",
                     folder / "still.mkv");
}

// The largest difference between a YUV 4:2:0 picture and ffmpeg's scaling of the first
// frame of `source` to the picture's size; -1 when the sizes or formats differ.
int DifferenceFromPeerScaling(const TZelPicture& picture, const fs::path& source,
                              const ScratchFolder& folder) {
    const std::string size =
        std::to_string(picture.width()) + ":" + std::to_string(picture.height());
    const fs::path raw = folder / ("peer_" + std::to_string(picture.width()) + ".yuv");
    PeerOutput("ffmpeg -nostdin -y -v error -i " + Quoted(source) + " -vf scale=" + size +
               " -frames:v 1 -f rawvideo -pix_fmt yuv420p " + Quoted(raw));
    std::ifstream in(raw, std::ios::binary);
    const std::vector<std::uint8_t> peer(std::istreambuf_iterator<char>(in), {});
    const TZelPictureBase& ours = *picture.picture();
    if (ours.pixel_format != PFMT_YUV420P || ours.has_alpha()) return -1;
    std::size_t at = 0;
    int largest = 0;
    for (int plane = 0; plane < 3; ++plane) {
        const std::int32_t width = ours.PlaneWidth(plane), height = ours.PlaneHeight(plane);
        if (at + std::size_t(width) * height > peer.size()) return -1;
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x, ++at)
                largest =
                    std::max(largest, std::abs(int(ours.data[plane][y * ours.linesize[plane] + x]) -
                                               int(peer[at])));
    }
    return at == peer.size() ? largest : -1;
}

TEST_F(ConverterJobs, ThumbnailsFollowTheSizeAskedAndStayWhileHeld) {
    const fs::path source = StillPicture(folder_);
    TZELEncoderContext profile;
    profile.SetDefaultFileExtension("mkv");
    profile.SetVideoProfile("codec=mpeg2video\ntime_base=1/25\nb=2000000\n");
    const auto job =
        std::shared_ptr<TVideoConverter>(Prepared(source.string(), folder_ / "out.mkv", profile));
    end_ = PostJob(queue_, job);
    PollUntil([&] { return job->Progress() > 0 || Ended(); });
    ASSERT_FALSE(Ended());
    ASSERT_TRUE(job->Pause());

    // Each size asked for is made by the next Progress and matches ffmpeg's scaling of the
    // picture on show; a size change replaces the thumbnail, but not the one a caller holds.
    std::shared_ptr<const TZelPicture> held[2];
    const std::pair<int, int> sizes[] = {{160, 90}, {81, 45}};
    for (int i = 0; i < 2; ++i) {
        const auto [width, height] = sizes[i];
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        EXPECT_EQ(job->GetThumb(width, height), nullptr) << "first ask";
        job->Progress();
        held[i] = job->GetThumb(width, height);
        ASSERT_NE(held[i], nullptr);
        EXPECT_EQ(held[i]->width(), width);
        EXPECT_EQ(held[i]->height(), height);
        const int difference = DifferenceFromPeerScaling(*held[i], source, folder_);
        EXPECT_GE(difference, 0);
        EXPECT_LE(difference, 3);
        // Asked again without a Progress between: the same one.
        EXPECT_EQ(job->GetThumb(width, height), held[i]);
    }
    // A newer picture while the caller holds the thumbnail goes into another one.
    job->Progress();
    const auto newer = job->GetThumb(81, 45);
    ASSERT_NE(newer, nullptr);
    EXPECT_NE(newer, held[1]);

    // Size zero frees it and stops thumbnails: Progress makes none until a size is asked.
    EXPECT_EQ(job->GetThumb(0, 0), nullptr);
    job->Progress();
    EXPECT_EQ(job->GetThumb(81, 45), nullptr);
    job->Progress();
    EXPECT_NE(job->GetThumb(81, 45), nullptr);

    EXPECT_TRUE(job->Cancel());
    EXPECT_FALSE(end_.get());
    EXPECT_EQ(job->GetThumb(81, 45), nullptr) << "after the encode";
    // What a caller holds outlives the job's thumbnails.
    EXPECT_LE(DifferenceFromPeerScaling(*held[0], source, folder_), 3);
}

TEST_F(ConverterJobs, CopiedVideoGivesNoThumbnail) {
    const fs::path source = StillPicture(folder_);
    TZELEncoderContext profile;
    profile.SetDefaultFileExtension("mkv");
    profile.SetVideoProfile("codec=raw\n");
    // The encoded sound keeps the job running while it is watched.
    profile.SetAudioProfile("codec=mp2\nab=128000\n");
    const auto job =
        std::shared_ptr<TVideoConverter>(Prepared(source.string(), folder_ / "copy.mkv", profile));
    EXPECT_EQ(job->GetThumb(160, 90), nullptr);
    end_ = PostJob(queue_, job);
    PollUntil([&] { return job->Progress() > 0 || Ended(); });
    ASSERT_FALSE(Ended());
    ASSERT_TRUE(job->Pause());
    job->Progress();
    EXPECT_EQ(job->GetThumb(160, 90), nullptr);
    ASSERT_TRUE(job->Resume());
    EXPECT_TRUE(end_.get());
}

} // namespace video_converter_test
} // namespace pelvor::test
