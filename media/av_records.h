// Helpers over FFmpeg's own records: packets, metadata dictionaries, streams and frames.
//
// Every record comes from FFmpeg's *_alloc calls and is read through FFmpeg's public API;
// nothing here lays a structure of its own over FFmpeg's memory. Memory handed to FFmpeg
// comes from av_malloc and its kin (SharedStrDup, AllocPaddedBuffer).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "media/blank_packets.h"
#include "picture/core/av_owners.h"
#include "picture/core/av_records.h" // AllocPaddedBuffer

namespace pelvor {

// A zero-terminated copy from av_malloc; null for an empty text.
char* SharedStrDup(std::string_view text);

// One demuxed or encoded packet: a refcounted AVPacket from av_packet_alloc, with an
// optional block of private bytes that travels with it. Copies never share a buffer.
class TPacket {
public:
    TPacket();
    // The moved-from packet stays usable, blank as after av_init.
    TPacket(TPacket&& other);
    TPacket& operator=(TPacket&& other) noexcept;

    AVPacket* get() const { return FPacket.get(); }
    AVPacket* operator->() const { return FPacket.get(); }
    std::span<const std::uint8_t> priv() const { return FPriv; }

    // Drops data, side data and private bytes; pts and dts become kNoTimestamp, pos -1.
    void av_init();
    // A payload of `size` bytes for the caller to fill (plus FFmpeg's input padding, zeroed),
    // after av_init when `init`. A size below 1 leaves the packet without data and answers true;
    // otherwise the answer is whether the block was allocated.
    bool av_alloc(int size, bool init);
    // The source's fields with a copy of its bytes in a buffer of its own; side data is not
    // copied, and a source without bytes gives a packet without data. False when the copy
    // could not be allocated (the packet is then without data).
    bool Assign(const AVPacket& source);
    // As Assign, the bytes shared with the source where its buffer is reference-counted
    // (FFmpeg's readers hand out such buffers) instead of copied: a stream copy passes each
    // packet on as it is, and a copy of its bytes would cost more than the rest.
    bool Share(const AVPacket& source);
    // As Assign, carrying `priv` along when the source has bytes.
    bool Assign(const AVPacket& source, std::span<const std::uint8_t> priv);
    // Releases the bytes and the private block; the other fields stay.
    void av_free();
    // Skips n bytes of the payload (at most what is left); answers whether bytes remain.
    bool consume_bytes(int n);
    void free_side_data();
    // The first side data of that type; answers whether one was found.
    bool have_side(AVPacketSideDataType type, std::vector<std::uint8_t>& out) const;

private:
    // Given back to the thread's blank packets rather than freed.
    TAvOwner<AVPacket, GiveBackPacket> FPacket;
    std::vector<std::uint8_t> FPriv;
};

// Packet copies (TPacket::Assign) leave side data behind; where it matters (a FLAC encoder's
// final stream header, the samples a decoder trims at either end of a copied sound) this adds
// a copy of every side data of `from` to `to`; false when memory ran out.
bool CopyPacketSideData(const AVPacket& from, AVPacket& to);

// Metadata dictionaries. Flags are FFmpeg's: AV_DICT_MATCH_CASE (1), AV_DICT_IGNORE_SUFFIX
// (2: the key need only be a prefix) and, for metadata_set, AV_DICT_DONT_OVERWRITE (0x10).
// Without AV_DICT_MATCH_CASE keys compare regardless of case. The first match in entry
// order wins; a null dictionary is empty.
const AVDictionaryEntry* metadata_get(const AVDictionary* dict, const std::string& key, int flags);
bool metadata_get(const AVDictionary* dict, const std::string& key, std::string& value, int flags);
std::string metadata_getstring(const AVDictionary* dict, const std::string& key,
                               std::string_view default_value = {});
// Stores `value` under `key` (looked up regardless of case) and answers whether it stored
// it. An empty value removes the entry; an existing entry keeps its key and its place,
// and the entries after a removed one keep their order. A null *dict is created on need;
// a null `dict` or an empty key does nothing.
bool metadata_set(AVDictionary** dict, const std::string& key, std::string_view value, int flags);

// Writes every entry as a "key=value" line, replacing the value of a line with that name
// (compared regardless of case) or appending one.
void build_stringlist(const AVDictionary* dict, std::vector<std::string>& lines);
// The option lines as a dictionary, in line order: "name=value" gives an entry, a bare
// "name" one with an empty value; lines starting with "filter." (any case) belong to the
// filter chains and lines without a name are dropped. Null when nothing is kept; the
// caller frees it with av_dict_free.
AVDictionary* AVDictionaryFromStrings(const std::vector<std::string>& lines);

// How two streams relate, as stream lists compare a candidate with a stream they hold.
enum class TStreamMatch {
    Same = 0,         // same format and language
    SameLanguage = 1, // different format
    SameFormat = 2,   // different language
    Different = 3,    // both differ
    Incompatible = 4, // other media type, or no codec parameters
};
TStreamMatch Match(const AVStream* a, const AVStream* b);

// Appends a chapter (from av_mallocz, freed with the context) from `start` to `end` in
// `time_base`, an end before the start raised to it, with a "title" when one is given.
// False when it could not be allocated; the context is then unchanged.
bool AddChapter(AVFormatContext& context, std::int64_t id, ::AVRational time_base,
                std::int64_t start, std::int64_t end, std::string_view title);

// The streams of a format context in index order.
std::span<AVStream* const> Streams(const AVFormatContext* context);

// Sets the sample aspect ratio so that a frame of the context's size shows at `dar`; terms
// at most 255. Nothing when the width is 0.
void SetDisplayAspect(AVCodecContext* context, double dar);
// The display aspect of a frame: width/height scaled by its sample aspect ratio, plain
// width/height when the ratio is 0/0, else 0 when it cannot be told.
double FrameDisplayAspect(const AVFrame* frame);

} // namespace pelvor
