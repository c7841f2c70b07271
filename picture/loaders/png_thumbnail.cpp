/*
 * Opens a PNG with libpng, turns its pixels into four-byte B, G, R, A rows written straight into
 * the result's bitmap, and gathers its text chunks. ReadPngThumbnail fills one TPngRead and hands
 * it to DecodePng; that object owns the file and the libpng structs, so an early return releases
 * whatever exists by then.
 */
#include "picture/loaders/png_thumbnail.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace pelvor {
namespace {

// Text chunks of thumbnails are a few short lines.
constexpr png_alloc_size_t kMaxChunkBytes = 1 << 20;

struct TPngRead {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop end = nullptr;
    // Kept here and not in DecodePng because a longjmp runs no destructors there.
    std::vector<png_bytep> rows;
    TPngThumbnail result;

    ~TPngRead() {
        png_destroy_read_struct(&png, info ? &info : nullptr, end ? &end : nullptr);
        if (file) std::fclose(file);
    }
};

// libpng's own handlers print to the standard error; a damaged thumbnail is only a miss.
void FailQuietly(png_structp png, png_const_charp) {
    // libpng requires that an error handler does not return; the 1 makes setjmp in DecodePng
    // report failure.
    png_longjmp(png, 1);
}
void IgnoreWarning(png_structp, png_const_charp) {}

void CollectTexts(TPngRead& read, png_infop info) {
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(read.png, info, &texts, &count);
    for (int i = 0; i < count; ++i)
        read.result.Texts.emplace_back(texts[i].key,
                                       std::string(texts[i].text, texts[i].text_length));
}

// Every step of libpng in one frame: its errors jump back here, and no object of this frame
// is made after the jump point.
bool DecodePng(TPngRead& read) {
    if (setjmp(png_jmpbuf(read.png))) return false;
    png_init_io(read.png, read.file);
    // Must precede png_read_info, which checks the header against these limits: a side of 2049
    // ends the read there.
    png_set_user_limits(read.png, kMaxThumbnailSide, kMaxThumbnailSide);
    png_set_chunk_malloc_max(read.png, kMaxChunkBytes);
    png_read_info(read.png, read.info);
    png_set_expand(read.png);
    png_set_strip_16(read.png);
    png_set_gray_to_rgb(read.png);
    png_set_bgr(read.png);
    png_set_filler(read.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(read.png);
    // Brings info up to date with the conversions requested above, so the row size below is that
    // of the converted pixels.
    png_read_update_info(read.png, read.info);
    const png_uint_32 width = png_get_image_width(read.png, read.info);
    const png_uint_32 height = png_get_image_height(read.png, read.info);
    // A width of 100 must give rows of 400 bytes, because libpng writes them unchecked into the
    // bitmap's lines.
    if (png_get_rowbytes(read.png, read.info) != std::size_t(width) * 4 ||
        !read.result.Bitmap.SetSize(std::int32_t(width), std::int32_t(height)))
        return false;
    read.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        read.rows[y] = reinterpret_cast<png_bytep>(read.result.Bitmap.ScanLine(std::int32_t(y)));
    png_read_image(read.png, read.rows.data());
    png_read_end(read.png, read.end);
    // Texts placed before the pixels are in info, later ones in end; this order lets Text find the
    // earlier one first.
    CollectTexts(read, read.info);
    CollectTexts(read, read.end);
    return true;
}

} // namespace

std::optional<std::string> TPngThumbnail::Text(const std::string& key) const {
    for (const auto& [name, value] : Texts)
        if (name == key) return value;
    return std::nullopt;
}

std::optional<TPngThumbnail> ReadPngThumbnail(const std::filesystem::path& file) {
    TPngRead read;
    read.file = std::fopen(file.c_str(), "rb");
    if (!read.file) return std::nullopt;
    read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, FailQuietly, IgnoreWarning);
    if (!read.png) return std::nullopt;
    read.info = png_create_info_struct(read.png);
    read.end = png_create_info_struct(read.png);
    if (!read.info || !read.end || !DecodePng(read)) return std::nullopt;
    return std::move(read.result);
}

} // namespace pelvor
