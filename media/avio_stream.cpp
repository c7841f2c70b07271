/*
 * Bridges FFmpeg's C callbacks to TStream objects. CreateStreamAvio hands a stream to an
 * AVIOContext as its opaque pointer; the Avio callbacks turn that pointer back into the stream and
 * go through ReadStream, WriteStream and SeekStream, which the Vevavu functions share. The context
 * owns the stream until TakeStreamAvio gives it back or FreeStreamAvio destroys it. The functions
 * for format contexts build on these and keep apart the I/O made here, which they must free, from
 * FFmpeg's own.
 */
#include "media/avio_stream.h"

#include <cstdio>
#include <exception>

extern "C" {
#include <libavutil/mem.h>
}

#include "media/av_records.h"

namespace pelvor {

namespace {

// Seeks as FFmpeg's seek callbacks do: the new position, or for AVSEEK_SIZE the size.
std::int64_t SeekStream(TStream& stream, std::int64_t offset, int whence) {
    // Exceptions end here, since the callers of the callbacks are C code that cannot unwind them.
    try {
        // AVSEEK_FORCE is a flag that may be added to any whence, so it is masked off before the
        // comparison.
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            return stream.Seek(offset, TSeekOrigin::soBeginning);
        case SEEK_CUR:
            return stream.Seek(offset, TSeekOrigin::soCurrent);
        case SEEK_END:
            return stream.Seek(offset, TSeekOrigin::soEnd);
        case AVSEEK_SIZE:
            return stream.GetSize();
        default:
            return -1;
        }
    } catch (const std::exception&) {
        return AVERROR(EIO);
    }
}

// FFmpeg wants AVERROR_EOF at the end of the data and an error, never a short count, for a
// failed write.
int ReadStream(TStream& stream, std::uint8_t* buffer, int size) {
    try {
        const std::int32_t got = stream.Read(buffer, size);
        if (got < 0) return AVERROR(EIO);
        return got == 0 ? AVERROR_EOF : got;
    } catch (const std::exception&) {
        return AVERROR(EIO);
    }
}

int WriteStream(TStream& stream, const std::uint8_t* buffer, int size) {
    try {
        // A partial write, say 100 of 4096 bytes, is reported as EIO.
        return stream.Write(buffer, size) == size ? size : AVERROR(EIO);
    } catch (const std::exception&) {
        return AVERROR(EIO);
    }
}

TStream& StreamOf(void* opaque) {
    return *static_cast<TStream*>(opaque);
}

int AvioRead(void* opaque, std::uint8_t* buffer, int size) {
    return ReadStream(StreamOf(opaque), buffer, size);
}

int AvioWrite(void* opaque, std::uint8_t* buffer, int size) {
    return WriteStream(StreamOf(opaque), buffer, size);
}

std::int64_t AvioSeek(void* opaque, std::int64_t offset, int whence) {
    return SeekStream(StreamOf(opaque), offset, whence);
}

} // namespace

AVIOContext* CreateStreamAvio(std::unique_ptr<TStream> stream, bool write, int buffer_size) {
    if (!stream || buffer_size < 1) return nullptr;
    // The buffer must come from av_malloc because FFmpeg may free or reallocate it.
    auto* buffer = static_cast<unsigned char*>(av_malloc(static_cast<std::size_t>(buffer_size)));
    if (!buffer) return nullptr;
    // The context gets only a raw pointer, so until the release below the unique_ptr still
    // destroys the stream on each failing path.
    AVIOContext* pb = avio_alloc_context(buffer, buffer_size, write ? 1 : 0, stream.get(), AvioRead,
                                         AvioWrite, AvioSeek);
    if (!pb) {
        av_free(buffer);
        return nullptr;
    }
    stream.release();
    pb->seekable = AVIO_SEEKABLE_NORMAL;
    return pb;
}

bool IsStreamAvio(const AVIOContext* pb) {
    // The seek callback serves as the mark of origin: AvioSeek is local to this translation unit,
    // so a context opened by FFmpeg has another one.
    return pb && pb->seek == AvioSeek;
}

void FreeStreamAvio(AVIOContext*& pb) {
    if (!IsStreamAvio(pb)) return;
    // The flush calls AvioWrite, so it has to run while the stream is still alive.
    if (pb->write_flag) avio_flush(pb);
    // The returned unique_ptr is dropped at once, which destroys the stream.
    TakeStreamAvio(pb);
}

bool ReplaceContextStream(AVFormatContext& context, std::unique_ptr<TStream> stream) {
    // The new I/O is made before the old one is freed, so a failure leaves the context as it was;
    // the stream passed in is consumed either way.
    AVIOContext* pb = CreateStreamAvio(std::move(stream), false);
    if (!pb) return false;
    FreeStreamAvio(context.pb);
    context.pb = pb;
    return true;
}

std::unique_ptr<TStream> TakeStreamAvio(AVIOContext*& pb) {
    if (!IsStreamAvio(pb)) return nullptr;
    // The stream is picked up before the context holding its pointer goes. Nothing is flushed
    // here, so a writing context must be flushed first if its buffered bytes are to reach the
    // stream.
    std::unique_ptr<TStream> stream(&StreamOf(pb->opaque));
    // avio_context_free does not free the buffer, so the one the context holds now is freed
    // separately.
    av_freep(&pb->buffer);
    avio_context_free(&pb);
    return stream;
}

int OpenInputWithStream(AVFormatContext*& context, const std::string& file_name,
                        const AVInputFormat* format, std::vector<std::string>* remaining_options,
                        const std::vector<std::string>& options, std::unique_ptr<TStream> stream) {
    if (!context && !(context = avformat_alloc_context())) return AVERROR(ENOMEM);
    AVIOContext* pb = nullptr;
    if (stream) {
        pb = CreateStreamAvio(std::move(stream), false);
        if (!pb) {
            avformat_free_context(context);
            context = nullptr;
            return AVERROR(EIO);
        }
        context->pb = pb;
        // What the bytes name (playlists, references) may be opened only as local files,
        // never fetched from the network.
        if (!context->protocol_whitelist) context->protocol_whitelist = av_strdup("file");
    }
    AVDictionary* dict = AVDictionaryFromStrings(options);
    // FFmpeg leaves in dict the options it did not take, which are listed below. An empty name is
    // passed as null.
    const int result = avformat_open_input(
        &context, file_name.empty() ? nullptr : file_name.c_str(), format, &dict);
    // On failure FFmpeg has freed the format context but leaves a caller's I/O to the caller.
    if (result < 0) FreeStreamAvio(pb);
    if (remaining_options) {
        remaining_options->clear();
        build_stringlist(dict, *remaining_options);
    }
    av_dict_free(&dict);
    return result;
}

void FreeFormatContext(AVFormatContext*& context) {
    if (!context) return;
    // Our I/O is detached first, so that avformat_close_input cannot close it as one of FFmpeg's
    // own; it is freed last, after the format context.
    AVIOContext* pb = IsStreamAvio(context->pb) ? context->pb : nullptr;
    if (pb) context->pb = nullptr;
    // Only an opened input has an iformat; other contexts are just freed.
    if (context->iformat)
        avformat_close_input(&context);
    else
        avformat_free_context(context);
    context = nullptr;
    FreeStreamAvio(pb);
}

std::int64_t AvioTell(AVIOContext* pb) {
    // A relative seek by 0 moves nothing. The answer allows for what FFmpeg has buffered, so it
    // can differ from the stream's own position.
    return avio_seek(pb, 0, SEEK_CUR);
}

// ---- "vevavu:" ---------------------------------------------------------------------------

std::string_view StripVevavuPrefix(std::string_view name) {
    if (name.starts_with(kVevavuPrefix)) name.remove_prefix(kVevavuPrefix.size());
    return name;
}

int VevavuOpen(TVevavuFile& file, std::string_view url, int flags) {
    // A file still open in this record is closed first, and a failed open leaves the record
    // closed.
    file.stream.reset();
    const std::string path(StripVevavuPrefix(url));
    try {
        auto stream = (flags & AVIO_FLAG_WRITE) ? TZelFileStream::Create_to_write(path)
                                                : TZelFileStream::Create_to_read(path);
        if (!stream || !stream->Opened()) return AVERROR(ENOENT);
        file.stream = std::move(stream);
        return 0;
    } catch (const std::exception&) {
        return AVERROR(EIO);
    }
}

int VevavuRead(TVevavuFile& file, std::uint8_t* buffer, int size) {
    if (!file.stream) return AVERROR(EINVAL);
    const int got = ReadStream(*file.stream, buffer, size);
    // ReadStream's end-of-data code becomes the 0 that callers of this function expect; other
    // errors pass through.
    return got == AVERROR_EOF ? 0 : got;
}

int VevavuWrite(TVevavuFile& file, const std::uint8_t* buffer, int size) {
    if (!file.stream) return AVERROR(EINVAL);
    return WriteStream(*file.stream, buffer, size);
}

std::int64_t VevavuSeek(TVevavuFile& file, std::int64_t position, int whence) {
    if (!file.stream) return -1;
    return SeekStream(*file.stream, position, whence);
}

int VevavuClose(TVevavuFile& file) {
    if (!file.stream) return AVERROR(EINVAL);
    file.stream.reset();
    return 0;
}

} // namespace pelvor
