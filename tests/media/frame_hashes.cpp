/*
 * Hashes pictures so that they can be compared with ffmpeg's own decoding: PictureMd5 packs the
 * planes of one picture and hashes them through Md5, while PeerHashes runs ffmpeg and collects the
 * hash it prints for each frame.
 */
#include "tests/media/frame_hashes.h"

#include <sstream>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/md5.h>
}

#include "picture/core/picture_record.h"
#include "tests/media/media_fixtures.h"

namespace pelvor::test {

std::string Md5(const std::vector<std::uint8_t>& bytes) {
    std::uint8_t sum[16];
    av_md5_sum(sum, bytes.data(), int(bytes.size()));
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : sum)
        text += {digits[b >> 4], digits[b & 15]};
    return text;
}

std::string PictureMd5(const TZelPictureBase& picture) {
    AVFrame* frame = av_frame_alloc();
    picture.MapToAVFrame(*frame);
    const auto format = AVPixelFormat(frame->format);
    // Alignment 1 leaves out the padding at the ends of rows, which would otherwise enter the
    // hash.
    std::vector<std::uint8_t> bytes(
        std::size_t(av_image_get_buffer_size(format, frame->width, frame->height, 1)));
    av_image_copy_to_buffer(bytes.data(), int(bytes.size()), frame->data, frame->linesize, format,
                            frame->width, frame->height, 1);
    av_frame_free(&frame);
    return Md5(bytes);
}

std::vector<std::string> PeerHashes(const std::string& arguments) {
    std::istringstream in(PeerOutput("ffmpeg -nostdin -v error " + arguments + " -f framemd5 -"));
    std::vector<std::string> hashes;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        // The hash is the last column: a line ending in ", 115200, 9f3c" yields "9f3c".
        hashes.push_back(line.substr(line.rfind(' ') + 1));
    }
    return hashes;
}

} // namespace pelvor::test
