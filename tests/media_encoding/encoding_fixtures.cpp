/*
 * Makes the source media of the encode tests with ffmpeg and spumux, and reads files back through
 * ffprobe and ffmpeg. The first call of EncodeSources() fills in the paths and hands Make to
 * MakeOnceUnderLock; later calls in the process return the same struct. The probing and decoding
 * functions each run a tool on one file and turn its text or raw floats into containers, keeping
 * no results between calls. SoundSpanOf then works on such samples without running anything.
 */
#include "tests/media_encoding/encoding_fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/media_fixtures.h"

namespace pelvor::test {
namespace {

// Bump when the made content changes, so stale files are not reused.
constexpr const char* kEncodingFixtureVersion = "media-encoding-fixtures-v7";

// ffmpeg's sine source has the amplitude 1/8.
const std::string kToLevel = "volume=4";

// A 1 kHz tone at 0.5 as ffmpeg's input.
std::string Tone(int rate, double seconds) {
    // The trailing space lets callers append further arguments directly. std::to_string writes a
    // double with six decimals, so 1.5 s becomes "1.500000".
    return "-f lavfi -i sine=frequency=1000:sample_rate=" + std::to_string(rate) +
           ":duration=" + std::to_string(seconds) + " ";
}

// The output goes last because ffmpeg applies the options before a file name to that file. With -y
// a file left by an interrupted run is overwritten instead of stopping the command.
void RunFfmpegInto(const std::string& arguments, const fs::path& output) {
    PeerOutput("ffmpeg -nostdin -y -v error " + arguments + " " + Quote(output));
}

// The sub-pictures spumux muxes into a PAL DVD programme stream.
struct SubPicture {
    // The colour and size go to ffmpeg, which draws the image; the times and the offset go into
    // the XML for spumux.
    const char* colour;
    const char* size;
    const char* start;
    const char* end;
    int x, y;
};
// The first is shown from 0.5 s to 1.5 s, the second from 2 s to 3 s, so they never overlap and
// both end within the 4 s programme.
constexpr SubPicture kSubPictures[] = {{"red", "64x32", "00:00:00.50", "00:00:01.50", 100, 200},
                                       {"blue", "48x20", "00:00:02.00", "00:00:03.00", 40, 300}};

// Every command changes into root first, since the XML and the commands name their files without a
// folder. The order matters: spumux needs the images, subs.xml and plain.mpg to exist. The
// result's name has to match the path that EncodeSources() sets for subtitled.
void MakeSubtitled(const fs::path& root) {
    const std::string ffmpeg = "cd " + Quote(root) + " && ffmpeg -nostdin -y -v error ";
    std::ostringstream xml;
    xml << "<subpictures><stream>\n";
    for (std::size_t i = 0; i < std::size(kSubPictures); ++i) {
        const SubPicture& p = kSubPictures[i];
        const std::string image = "sub" + std::to_string(i) + ".png";
        // A single frame of plain colour becomes the PNG that the <spu> element below refers to by
        // the same name.
        PeerOutput(ffmpeg + "-f lavfi -i color=c=" + p.colour + ":s=" + p.size + " -frames:v 1 " +
                   image);
        xml << "<spu start=\"" << p.start << "\" end=\"" << p.end << "\" image=\"" << image
            << "\" xoffset=\"" << p.x << "\" yoffset=\"" << p.y << "\"/>\n";
    }
    xml << "</stream></subpictures>\n";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before spumux reads it.
    std::ofstream(root / "subs.xml") << xml.str();
    // The silent sound source has no end of its own, so -t 4 stops the output with the picture.
    PeerOutput(ffmpeg + "-f lavfi -i testsrc=size=720x576:rate=25:duration=4 -f lavfi -i "
                        "anullsrc=r=48000:cl=stereo -t 4 -target pal-dvd plain.mpg");
    // The programme passes through standard input and output, and spumux's own messages are
    // dropped.
    PeerOutput("cd " + Quote(root) +
               " && spumux -s0 subs.xml < plain.mpg > subtitled.mpg 2>/dev/null");
}

// The paths in f must already be set and lie in root: most files are written to f's paths, while
// the subtitled one is written by name in root.
void Make(const EncodingFixtures& f, const fs::path& root) {
    fs::create_directories(root);
    const std::string level = "-af " + kToLevel + " ";
    // The tone in every channel at full level (ffmpeg's own up-mix would lower it).
    const std::string stereo = "-af " + kToLevel + ",pan='stereo|c0=c0|c1=c0' ";
    // The sine source is mono, so each of the six output channels is a copy of its only channel,
    // c0.
    const std::string five_one =
        "-af " + kToLevel + ",pan='5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0' ";
    RunFfmpegInto(Tone(44100, 3) + stereo + "-c:a pcm_s16le", f.wav44);
    RunFfmpegInto(Tone(48000, 3) + five_one + "-c:a flac -sample_fmt s32", f.flac51);
    RunFfmpegInto(Tone(22050, 3) + level + "-ac 1 -c:a libvorbis", f.vorbis22);
    RunFfmpegInto(Tone(44100, 3) + stereo + "-c:a libmp3lame -b:a 192k", f.mp3);
    // aselect drops 2 s to 4 s; the blocks after it keep their times.
    RunFfmpegInto(Tone(44100, 6) + "-af '" + kToLevel +
                      ",aselect=not(between(t\\,2\\,4))' -ac 1 -c:a pcm_s16le -f matroska",
                  f.gap);
    RunFfmpegInto(Tone(8000, 120) + level + "-ac 1 -c:a flac", f.long_flac);
    // B-frames put the first video packet before the container's start.
    const std::string movie = "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 " +
                              Tone(48000, 2) + stereo +
                              "-c:v mpeg2video -c:a ac3 -metadata:s:v language=eng ";
    RunFfmpegInto(movie + "-metadata:s:a language=fre", f.movie);
    RunFfmpegInto(movie + "-metadata:s:a language=ger", f.movie_de);
    // -itsoffset applies to the input after it, the tone: 1.5 s of sound shifted by 0.5 s ends
    // together with the 2 s of picture.
    RunFfmpegInto("-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -itsoffset 0.5 " +
                      Tone(48000, 1.5) + stereo + "-c:v mpeg2video -c:a ac3",
                  f.delayed);
    MakeSubtitled(root);
    // Written last, so a run interrupted while making the files above leaves no such marker.
    std::ofstream(root / "complete") << kEncodingFixtureVersion << "\n";
}

std::string Probe(const std::string& arguments) {
    return PeerOutput("ffprobe -v error " + arguments);
}

} // namespace

// The static local is initialised once per process, even when threads call at the same time. The
// version is part of the folder name, so a bump makes a new set beside the old one.
const EncodingFixtures& EncodeSources() {
    static const EncodingFixtures fixtures = [] {
        const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / kEncodingFixtureVersion;
        EncodingFixtures f;
        f.wav44 = root / "tone44.wav";
        f.flac51 = root / "tone51.flac";
        f.vorbis22 = root / "tone22.ogg";
        f.mp3 = root / "tone.mp3";
        f.gap = root / "gap.mka";
        f.long_flac = root / "long.flac";
        f.movie = root / "movie.mkv";
        f.movie_de = root / "movie_de.mkv";
        f.delayed = root / "delayed.mkv";
        f.subtitled = root / "subtitled.mpg";
        // All paths are set before this call, because the lambda takes f by reference and Make
        // writes to them.
        MakeOnceUnderLock(root, [&](const fs::path& where) { Make(f, where); });
        return f;
    }();
    return fixtures;
}

std::map<std::string, std::string> ProbeStream(const fs::path& file, const std::string& type) {
    std::map<std::string, std::string> values;
    std::istringstream lines(Probe("-select_streams " + type +
                                   ":0 -show_streams -show_format -of default " + Quote(file)));
    bool in_format = false;
    for (std::string line; std::getline(lines, line);) {
        // The flag changes at the two format markers alone; other lines leave it as it is.
        if (line == "[FORMAT]" || line == "[/FORMAT]") in_format = line == "[FORMAT]";
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        // Only the first equals sign splits the line, so "TAG:title=a=b" keeps the value "a=b".
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        // emplace keeps the value that came first. ffprobe prints the stream before the format, so
        // "duration" stays the stream's and the format's is found under "format.duration".
        values.emplace(key, value);
        if (in_format) values.emplace("format." + key, value);
    }
    return values;
}

std::map<std::string, std::vector<std::string>> PacketHashesByType(const fs::path& file) {
    // A packet's side data ends its compact line; the rest of the packet follows on a line
    // of its own that starts with "|".
    std::vector<std::pair<std::string, ProbeRecord>> records;
    std::istringstream lines(Probe("-show_data_hash md5 -show_entries "
                                   "packet=stream_index,pts_time,data_hash:stream=index,codec_type "
                                   "-of compact " +
                                   Quote(file)));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string section, field;
        std::getline(fields, section, '|');
        // An empty section name marks a continuation, whose fields join the last record. The check
        // for an empty list makes sure that back() has a record even if such a line came first.
        if (!section.empty() || records.empty()) records.push_back({section, {}});
        while (std::getline(fields, field, '|'))
            if (const auto eq = field.find('='); eq != std::string::npos)
                records.back().second[field.substr(0, eq)] = field.substr(eq + 1);
    }
    // The first stream of each type, as -select_streams TYPE:0 picks it.
    static const std::map<std::string, std::string> kSpecifiers = {
        {"video", "v"}, {"audio", "a"}, {"subtitle", "s"}, {"data", "d"}, {"attachment", "t"}};
    std::map<std::string, std::string> first_of_type;
    // emplace ignores later streams of a type: with audio at the indexes 1 and 2, "a" stays "1".
    // Types without a specifier are left out.
    for (const auto& [section, record] : records)
        if (section == "stream" && record.count("index") && record.count("codec_type") &&
            kSpecifiers.count(record.at("codec_type")))
            first_of_type.emplace(kSpecifiers.at(record.at("codec_type")), record.at("index"));
    std::map<std::string, std::vector<std::string>> packets;
    // A second pass over the records is needed because ffprobe lists packets before streams, so a
    // packet's type is unknown when its line is read. A stream without packets still gets an
    // entry, with an empty list.
    for (const auto& [type, index] : first_of_type) {
        std::vector<std::string>& lines = packets[type];
        for (const auto& [section, record] : records)
            if (section == "packet" && record.count("stream_index") &&
                record.at("stream_index") == index)
                lines.push_back(record.at("pts_time") + "," + record.at("data_hash"));
    }
    return packets;
}

// operator[] adds a missing type, so a file without such a stream gives an empty list and no
// exception.
std::vector<std::string> PacketHashes(const fs::path& file, const std::string& type) {
    auto packets = PacketHashesByType(file);
    return std::move(packets[type]);
}

std::string DecodeErrors(const fs::path& file) {
    return RunPeer("ffmpeg -nostdin -v error -i " + Quote(file) + " -f null -").Output;
}

namespace {

// ffmpeg's mono f32le output as samples.
std::vector<float> Samples(const std::string& raw) {
    // The division drops an incomplete sample at the end: 10 bytes give 2 floats, and the copy
    // below takes 8 bytes. Copying avoids reading floats through a char pointer that may not be
    // aligned for them.
    std::vector<float> samples(raw.size() / sizeof(float));
    std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
    return samples;
}

// Output options to be placed between the input and the output name, hence the spaces at both
// ends. The quotes keep the shell from taking the bar as a pipe.
const std::string kFirstChannelAsFloats = " -af 'pan=mono|c0=c0' -f f32le -c:a pcm_f32le ";

} // namespace

std::vector<float> DecodeFirstChannel(const fs::path& file) {
    return Samples(
        PeerOutput("ffmpeg -nostdin -v error -i " + Quote(file) + kFirstChannelAsFloats + "-"));
}

CheckedDecode DecodeWithErrors(const fs::path& file) {
    // One decode feeds both outputs: everything ffmpeg picks by itself into the null muxer,
    // the first channel into a scratch file (standard output carries the messages).
    ScratchFolder folder;
    const fs::path raw = folder / "first_channel.f32";
    CheckedDecode decoded;
    decoded.errors = RunPeer("ffmpeg -nostdin -v error -i " + Quote(file) + " -f null -" +
                             kFirstChannelAsFloats + Quote(raw))
                         .Output;
    // The file is read while folder is still in scope. If ffmpeg wrote none, the stream yields
    // nothing and first_channel is empty.
    std::ifstream in(raw, std::ios::binary);
    decoded.first_channel = Samples(std::string(std::istreambuf_iterator<char>(in), {}));
    return decoded;
}

// At a rate of 1, the samples {0, 0, 0.5, 0.5, 0} give first at index 2 and one quiet sample
// skipped from the back, so the span is 2 to 5 - 1 = 4. The end is thus just past the last loud
// sample.
SoundSpan SoundSpanOf(const std::vector<float>& samples, int rate) {
    const auto loud = [](float sample) { return std::abs(sample) > 0.1f; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    // Leaving here on silence also guarantees that the search from the back finds a sample.
    if (first == samples.end()) return {};
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud);
    return {double(first - samples.begin()) / rate, double(samples.rend() - last) / rate};
}

} // namespace pelvor::test
