// Sources for the encode tests, made by ffmpeg once per build tree, and what ffprobe and
// ffmpeg tell about an encoded output.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace pelvor::test {

struct EncodingFixtures {
    std::filesystem::path wav44;     // 3 s, 44.1 kHz s16 stereo, 1 kHz at 0.5
    std::filesystem::path flac51;    // 3 s, 48 kHz 24-bit 5.1, 1 kHz at 0.5 in every channel
    std::filesystem::path vorbis22;  // 3 s, 22.05 kHz mono Vorbis, 1 kHz at 0.5
    std::filesystem::path mp3;       // 3 s, 44.1 kHz stereo MP3, 1 kHz at 0.5
    std::filesystem::path gap;       // 6 s of 1 kHz at 0.5 in PCM, 2 s to 4 s missing
    std::filesystem::path long_flac; // 120 s, 8 kHz mono
    std::filesystem::path movie;     // mkv: mpeg2video ("eng") and ac3 ("fre"), 2 s
    std::filesystem::path movie_de;  // the same with the audio in "ger"
    std::filesystem::path delayed;   // the movie's picture with its ac3 sound from 0.5 s on
    std::filesystem::path subtitled; // PAL DVD programme stream with two dvd_subtitle pictures
};

const EncodingFixtures& EncodeSources();

// ffprobe's "key=value" lines for the first stream of a type ("a", "v", "s") and the format;
// a key both have is the stream's, and the format's keys are also there as "format.KEY".
std::map<std::string, std::string> ProbeStream(const std::filesystem::path& file,
                                               const std::string& type);
// Every packet of the first stream of each type ("v", "a", "s", ...) as "pts_time,data_hash"
// lines in file order, from one ffprobe run.
std::map<std::string, std::vector<std::string>>
PacketHashesByType(const std::filesystem::path& file);
// Those of one type.
std::vector<std::string> PacketHashes(const std::filesystem::path& file, const std::string& type);
// What `ffmpeg -v error -i FILE -f null -` prints.
std::string DecodeErrors(const std::filesystem::path& file);
// The first channel of the first audio stream, decoded by ffmpeg as floats at its own rate.
std::vector<float> DecodeFirstChannel(const std::filesystem::path& file);
// Both of the above from one ffmpeg run.
struct CheckedDecode {
    std::string errors;
    std::vector<float> first_channel;
};
CheckedDecode DecodeWithErrors(const std::filesystem::path& file);

// Where the sound lies in decoded samples, in seconds from the first sample: from the first
// to past the last sample above a tenth of full scale (both 0 in silence).
struct SoundSpan {
    double start = 0;
    double end = 0;
};
SoundSpan SoundSpanOf(const std::vector<float>& samples, int rate);

} // namespace pelvor::test
