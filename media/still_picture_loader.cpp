/*
 * Turns a still picture file into a BGRA bitmap with FFmpeg. The file name only decides whether
 * the loader accepts a file; the codec is then picked from the first bytes, so a BMP named ".png"
 * still decodes. The bytes go to the decoder as one packet, and the first frame is converted by
 * swscale at its own size. A failure at any stage ends in LOAD_ERROR, and the caller's bitmap is
 * replaced only after the last stage succeeded.
 */
#include "media/still_picture_loader.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <typeinfo>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "foundation/path_names.h"
#include "foundation/unicode_text.h"
#include "picture/core/av_owners.h"
#include "picture/core/bitmap32.h"
#include "picture/loaders/image_loaders.h"
#include "picture/loaders/jpeg_loader.h"

namespace pelvor {
namespace {

// Upper case and with the dot, because IsValidFormat compares them with an upper-cased extension.
constexpr std::string_view kStillPictureExtensions[] = {".PNG",  ".BMP", ".TIF",
                                                        ".TIFF", ".GIF", ".WEBP"};

// A file matches when `bytes` stands at `offset`. WebP needs the offset: its tag follows "RIFF"
// and a four-byte size. The TIFF entries give their length because a plain literal would end at
// its zero byte.
struct TPictureSignature {
    AVCodecID codec;
    std::size_t offset;
    std::string_view bytes;
};

// TIFF has one per byte order, GIF one per version.
constexpr TPictureSignature kPictureSignatures[] = {
    {AV_CODEC_ID_PNG, 0, "\x89PNG\r\n\x1A\n"},
    {AV_CODEC_ID_BMP, 0, "BM"},
    {AV_CODEC_ID_TIFF, 0, std::string_view("II*\0", 4)},
    {AV_CODEC_ID_TIFF, 0, std::string_view("MM\0*", 4)},
    {AV_CODEC_ID_GIF, 0, "GIF87a"},
    {AV_CODEC_ID_GIF, 0, "GIF89a"},
    {AV_CODEC_ID_WEBP, 8, "WEBP"},
};

std::optional<AVCodecID> CodecBySignature(std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The length test comes first, so short input simply fails to match: WebP needs 8 + 4 = 12
    // bytes, and substr would throw on an offset past the end.
    for (const TPictureSignature& s : kPictureSignatures)
        if (text.size() >= s.offset + s.bytes.size() &&
            text.substr(s.offset, s.bytes.size()) == s.bytes)
            return s.codec;
    return std::nullopt;
}

// The first frame the decoder gives for the whole file as one packet.
TAvFramePtr DecodeFirstFrame(AVCodecID codec_id, std::span<const std::uint8_t> bytes,
                             std::int64_t max_pixels) {
    const AVCodec* codec = avcodec_find_decoder(codec_id);
    if (!codec) return nullptr;
    TAvCodecContextPtr context(avcodec_alloc_context3(codec));
    TAvPacketPtr packet(av_packet_alloc());
    TAvFramePtr frame(av_frame_alloc());
    if (!context || !packet || !frame) return nullptr;
    // Must be set before decoding starts, since the decoder checks the header's dimensions against
    // it before it allocates the picture.
    context->max_pixels = max_pixels;
    context->thread_count = 1;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return nullptr;
    // The cast to int holds because DecodeStillPicture has refused anything above 256 MiB.
    // av_new_packet also adds the zeroed padding that decoders may read past the data.
    if (av_new_packet(packet.get(), static_cast<int>(bytes.size())) < 0) return nullptr;
    std::copy(bytes.begin(), bytes.end(), packet->data);
    if (avcodec_send_packet(context.get(), packet.get()) < 0) return nullptr;
    // The null packet starts draining, so a decoder that holds its frame back gives it out now.
    // Its result is not needed: receiving the frame tells the outcome.
    avcodec_send_packet(context.get(), nullptr);
    if (avcodec_receive_frame(context.get(), frame.get()) < 0) return nullptr;
    if (frame->width <= 0 || frame->height <= 0) return nullptr;
    return frame;
}

// The frame in BGRA, converted as FFmpeg's own tools convert it.
bool FrameToBitmap(const AVFrame& frame, TBitmap32& bitmap) {
    // Both sizes are equal, so only the pixel format changes.
    TSwsContextPtr scaler(sws_getContext(
        frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width,
        frame.height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler || !bitmap.SetSize(frame.width, frame.height)) return false;
    std::uint8_t* destination[4] = {reinterpret_cast<std::uint8_t*>(bitmap.Bits()), nullptr,
                                    nullptr, nullptr};
    // Rows are written without padding, four bytes per pixel: a width of 100 gives a stride of
    // 400.
    const int destination_stride[4] = {frame.width * 4, 0, 0, 0};
    return sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, destination,
                     destination_stride) == frame.height;
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& filename) {
    // Opened at the end, so that tellg gives the size before anything is allocated.
    std::ifstream in(filename, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<std::uint64_t>(size) > kMaxStillPictureFileBytes)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    // Reading fewer bytes than the measured size counts as failure. An empty file passes here and
    // is refused later, as no signature matches it.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
    return bytes;
}

// Registered once however often asked: every loader in the list is tried in turn.
template <class Loader> void RegisterPictureLoaderOnce() {
    for (const auto& loader : ImageLoaders())
        if (typeid(*loader) == typeid(Loader)) return;
    RegisterImageLoader(std::make_unique<Loader>());
}

} // namespace

E_LOAD_RESULT DecodeStillPicture(std::span<const std::uint8_t> bytes, TBitmap32& bitmap,
                                 std::int64_t max_pixels) {
    // Checked again here because callers can pass bytes that did not come through ReadWholeFile.
    if (bytes.size() > kMaxStillPictureFileBytes) return LOAD_ERROR;
    const std::optional<AVCodecID> codec = CodecBySignature(bytes);
    if (!codec) return LOAD_ERROR;
    const auto frame = DecodeFirstFrame(*codec, bytes, max_pixels);
    // Decoded into a local bitmap and moved out only on success, which keeps `bitmap` as it was on
    // failure.
    TBitmap32 decoded;
    if (!frame || !FrameToBitmap(*frame, decoded)) return LOAD_ERROR;
    bitmap = std::move(decoded);
    return LOAD_SUCCESS;
}

bool TZELStillPictureLoader::IsValidFormat(const std::string& filename) {
    const std::string extension = Utf8UpperCase(FileExtPart(filename));
    return std::find(std::begin(kStillPictureExtensions), std::end(kStillPictureExtensions),
                     extension) != std::end(kStillPictureExtensions);
}

E_LOAD_RESULT TZELStillPictureLoader::LoadFromValidFile(TBitmap32& bitmap,
                                                        const std::string& filename, E_LOAD_MODE) {
    const auto bytes = ReadWholeFile(filename);
    return bytes ? DecodeStillPicture(*bytes, bitmap) : LOAD_ERROR;
}

void RegisterPictureLoaders() {
    RegisterPictureLoaderOnce<TZELIJL2Loader>();
    RegisterPictureLoaderOnce<TZELStillPictureLoader>();
}

} // namespace pelvor
