// Title sets of the authoring model built in code: files at positions and queues with the
// streams a demuxer would have given them.
#pragma once

#include <cstdint>
#include <string>

#include "dvd/authoring/input_titleset.h"

namespace pelvor::test {

// Video, Audio and Subtitle fill this struct by position, so a field added or moved in the middle
// shifts their values, and the compiler need not complain when the types still fit.
struct StreamSpec {
    std::int32_t type = kMediaVideo;
    TCodecID codec = kCodecMpeg2Video;
    std::int32_t channels = 0;
    std::int32_t sample_rate = 0;
    std::int32_t bit_rate = 0;
    std::string language;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

inline StreamSpec Video(int width = 720, int height = 576) {
    return {kMediaVideo, kCodecMpeg2Video, 0, 0, 6'000'000, "", width, height};
}
inline StreamSpec Audio(std::string language = "", TCodecID codec = kCodecAc3, int channels = 2,
                        int rate = 48'000, int bit_rate = 192'000) {
    return {kMediaAudio, codec, channels, rate, bit_rate, std::move(language), 0, 0};
}
inline StreamSpec Subtitle(std::string language = "") {
    return {kMediaSubtitle, kCodecDvdSubtitle, 0, 0, 0, std::move(language), 0, 0};
}

inline Tinput_stream& AddStream(Tinput_file& file, const StreamSpec& spec) {
    Tinput_stream& s = file.streams().Add();
    s.stream_type = spec.type;
    s.codec_id = spec.codec;
    s.Channels = spec.channels;
    s.SampleRate = spec.sample_rate;
    s.Bitrate = spec.bit_rate;
    s.language = spec.language;
    s.Width = spec.width;
    s.Height = spec.height;
    // Taken from the place the container has just given the stream, so the index a demuxer would
    // report matches the order of the AddStream calls.
    s.stream_index = s.Index();
    return s;
}

// Durations are in microseconds, so the default of 60'000'000 is one minute. Tests keep the
// returned reference while they add more files, which needs the set to leave earlier files at
// their addresses.
inline Tinput_file& AddFile(Tinput_titleset& set, int pos, int queue,
                            std::initializer_list<StreamSpec> streams,
                            std::int64_t duration = 60'000'000, EAVFileType type = AVF_AUDIOVIDEO) {
    Tinput_file& file = set.FileSet().Add();
    file.SetQueue_Pos(static_cast<std::uint16_t>(pos));
    file.Queue_ID = queue;
    file.av_file_type = type;
    file.duration_from_file = duration;
    // The count is read after Add, so the first file is "file1.mkv". The number follows the order
    // of adding, not the position or queue.
    file.file_name = "file" + std::to_string(set.FileSet().Count()) + ".mkv";
    for (const StreamSpec& spec : streams)
        AddStream(file, spec);
    return file;
}

} // namespace pelvor::test
