// FFmpeg's I/O over our streams: an AVIOContext reading or writing a TStream (a file, a
// file cluster, a stream inside an image), opening a format context over one, and the
// "vevavu:" names that carry a UTF-8 path to our file stream.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage/stream.h"
#include "storage/zel_file_stream.h"

namespace pelvor {

inline constexpr int kStreamAvioBufferSize = 0x8000;

// An AVIOContext from avio_alloc_context over `stream`, which it owns, with a buffer of
// `buffer_size` bytes from av_malloc; seekable. Null when it cannot be made.
AVIOContext* CreateStreamAvio(std::unique_ptr<TStream> stream, bool write,
                              int buffer_size = kStreamAvioBufferSize);
// Whether `pb` was made by CreateStreamAvio.
bool IsStreamAvio(const AVIOContext* pb);
// Frees the stream, the buffer (FFmpeg may have replaced the one we gave) and the context,
// and clears `pb`. Nothing for a null or foreign context.
void FreeStreamAvio(AVIOContext*& pb);

// Puts the context's I/O over `stream` (an own demuxer's clip or file cluster), freeing
// the I/O it had. False, with the old I/O kept, when the new one cannot be made.
bool ReplaceContextStream(AVFormatContext& context, std::unique_ptr<TStream> stream);
// The stream under a CreateStreamAvio context, taken back; the context is freed and `pb`
// cleared. Null (and nothing freed) for a null or foreign context.
std::unique_ptr<TStream> TakeStreamAvio(AVIOContext*& pb);

// Opens `context` (allocated when null) for reading. With a stream the context reads it
// through CreateStreamAvio and `file_name` only names it, and files the demuxer opens beside
// it (playlist entries) must be local; without, FFmpeg opens the name.
// `format` null lets FFmpeg probe. The option lines go to FFmpeg as a dictionary; the lines
// it did not take are written to `remaining_options` when given. Answers FFmpeg's result;
// on failure the context is freed, with its stream, and `context` is null.
int OpenInputWithStream(AVFormatContext*& context, const std::string& file_name,
                        const AVInputFormat* format, std::vector<std::string>* remaining_options,
                        const std::vector<std::string>& options, std::unique_ptr<TStream> stream);
// Closes an input context, or frees an output context, together with a stream-backed
// AVIOContext; clears `context`.
void FreeFormatContext(AVFormatContext*& context);
// The current position of `pb`.
std::int64_t AvioTell(AVIOContext* pb);

// "vevavu:" names: the prefix followed by a UTF-8 path, opened as our file stream.
inline constexpr std::string_view kVevavuPrefix = "vevavu:";
// The path of a "vevavu:" name; other names as they are.
std::string_view StripVevavuPrefix(std::string_view name);

// One open "vevavu:" file, as FFmpeg's URL operations see it.
struct TVevavuFile {
    std::unique_ptr<TZelFileStream> stream;
};
// AVIO_FLAG_WRITE in `flags` opens or creates the file for reading and writing, creating
// missing folders; otherwise an existing file is opened read-only and nothing is created.
// 0, AVERROR(ENOENT) when no file could be opened, AVERROR(EIO) when the open failed.
int VevavuOpen(TVevavuFile& file, std::string_view url, int flags);
// Bytes transferred, 0 at the end, or an FFmpeg error.
int VevavuRead(TVevavuFile& file, std::uint8_t* buffer, int size);
int VevavuWrite(TVevavuFile& file, const std::uint8_t* buffer, int size);
// SEEK_SET, SEEK_CUR and SEEK_END answer the new position, AVSEEK_SIZE the size without
// moving; other values and a closed file answer -1.
std::int64_t VevavuSeek(TVevavuFile& file, std::int64_t position, int whence);
// 0, or AVERROR(EINVAL) when the file is not open.
int VevavuClose(TVevavuFile& file);

} // namespace pelvor
