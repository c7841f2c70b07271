/*
 * Wraps FFmpeg's packets, dictionaries, streams, chapters and aspect ratios in helpers that settle
 * ownership and failure in one place. A packet object keeps one AVPacket for its whole life and
 * only swaps what it holds, with av_init as the common way back to blank. Dictionary changes are
 * built in a second dictionary and put in place once complete. Stream matching reuses the
 * dictionary lookup and the case-blind comparison for languages.
 */
#include "media/av_records.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/mem.h>
}

#include "media/rational.h"

namespace pelvor {

namespace {

// The length test comes first because std::equal reads as many characters of `text` as the prefix
// has. av_tolower folds only ASCII letters, whatever the locale.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return av_tolower(static_cast<unsigned char>(a)) ==
                      av_tolower(static_cast<unsigned char>(b));
           });
}

bool SameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

// Without a '=' the whole line is the name; a line starting with '=' has an empty one.
std::string_view LineName(std::string_view line) {
    return line.substr(0, std::min(line.find('='), line.size()));
}

} // namespace

// Null stands for an empty text as well as for a failed allocation, so the answer alone does not
// tell them apart.
char* SharedStrDup(std::string_view text) {
    if (text.empty()) return nullptr;
    auto* copy = static_cast<char*>(av_malloc(text.size() + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

// ---- TPacket -----------------------------------------------------------------------------

TPacket::TPacket() : FPacket(TakeBlankPacket()) {
    // The other methods use the packet without a null check and rely on this.
    if (!FPacket) throw std::bad_alloc();
}

// Takes a blank packet of its own first, which is what leaves `other` with a usable one; that step
// can throw, hence no noexcept.
TPacket::TPacket(TPacket&& other) : TPacket() {
    *this = std::move(other);
}

TPacket& TPacket::operator=(TPacket&& other) noexcept {
    if (this != &other) {
        // av_packet_move_ref overwrites its target without releasing it, so the old contents must
        // go first.
        av_packet_unref(FPacket.get());
        av_packet_move_ref(FPacket.get(), other.FPacket.get());
        FPriv = std::move(other.FPriv);
        other.FPriv.clear();
    }
    return *this;
}

void TPacket::av_init() {
    av_packet_unref(FPacket.get());
    FPriv.clear();
}

bool TPacket::av_alloc(int size, bool init) {
    if (init) av_init();
    if (size < 1) return true;
    // Keeps size plus padding within an int.
    if (size > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE) return false;
    AVBufferRef* buffer =
        av_buffer_alloc(static_cast<std::size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE);
    if (!buffer) return false;
    std::memset(buffer->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    // The old buffer goes only once the new one exists, so with `init` false a failed allocation
    // leaves the previous payload in place.
    av_buffer_unref(&FPacket->buf);
    FPacket->buf = buffer;
    FPacket->data = buffer->data;
    FPacket->size = size;
    return true;
}

bool TPacket::Assign(const AVPacket& source) {
    // `source` must not be this object's own packet, which would be emptied here before it is
    // copied.
    av_init();
    if (av_packet_copy_props(FPacket.get(), &source) < 0) return false;
    // av_packet_copy_props brings the side data along with the timestamps and flags.
    av_packet_free_side_data(FPacket.get());
    if (!source.data || source.size < 1) return true;
    if (!av_alloc(source.size, false)) return false;
    std::memcpy(FPacket->data, source.data, static_cast<std::size_t>(source.size));
    return true;
}

bool CopyPacketSideData(const AVPacket& from, AVPacket& to) {
    for (int i = 0; i < from.side_data_elems; ++i) {
        const AVPacketSideData& side = from.side_data[i];
        std::uint8_t* copy = av_packet_new_side_data(&to, side.type, side.size);
        // Entries copied before a failure stay in `to`.
        if (!copy) return false;
        std::memcpy(copy, side.data, side.size);
    }
    return true;
}

bool TPacket::Share(const AVPacket& source) {
    // Without a reference-counted buffer there is nothing to share, so the bytes are copied.
    if (!source.buf || !source.data || source.size < 1) return Assign(source);
    av_init();
    // Both packets now point at the same bytes, so a write through one would show in the other.
    if (av_packet_ref(FPacket.get(), &source) < 0) return false;
    av_packet_free_side_data(FPacket.get());
    return true;
}

bool TPacket::Assign(const AVPacket& source, std::span<const std::uint8_t> priv) {
    // Assign clears FPriv, so `priv` must not be a view of this packet's own private block.
    if (!Assign(source)) return false;
    if (FPacket->data) FPriv.assign(priv.begin(), priv.end());
    return true;
}

void TPacket::av_free() {
    av_buffer_unref(&FPacket->buf);
    // Both fields would otherwise still describe the released buffer.
    FPacket->data = nullptr;
    FPacket->size = 0;
    FPriv.clear();
}

bool TPacket::consume_bytes(int n) {
    if (n > 0) {
        // With 10 bytes left, n = 4 leaves 6 and n = 20 leaves none. Only the data pointer moves;
        // the buffer reference still covers the whole block, so it is released correctly later.
        n = std::min(n, FPacket->size);
        FPacket->data += n;
        FPacket->size -= n;
    }
    return FPacket->size > 0;
}

void TPacket::free_side_data() {
    av_packet_free_side_data(FPacket.get());
}

bool TPacket::have_side(AVPacketSideDataType type, std::vector<std::uint8_t>& out) const {
    std::size_t size = 0;
    const std::uint8_t* data = av_packet_get_side_data(FPacket.get(), type, &size);
    if (!data) return false;
    out.assign(data, data + size);
    return true;
}

// ---- Dictionaries ------------------------------------------------------------------------

const AVDictionaryEntry* metadata_get(const AVDictionary* dict, const std::string& key, int flags) {
    // Other bits are masked out, so flags meant for metadata_set can be passed on: 0x12 searches
    // with 2.
    return av_dict_get(dict, key.c_str(), nullptr,
                       flags & (AV_DICT_MATCH_CASE | AV_DICT_IGNORE_SUFFIX));
}

bool metadata_get(const AVDictionary* dict, const std::string& key, std::string& value, int flags) {
    const AVDictionaryEntry* entry = metadata_get(dict, key, flags);
    if (!entry) return false;
    value = entry->value ? entry->value : "";
    return true;
}

std::string metadata_getstring(const AVDictionary* dict, const std::string& key,
                               std::string_view default_value) {
    std::string value;
    // An entry that exists with an empty value gives the empty text, not the default.
    return metadata_get(dict, key, value, 0) ? value : std::string(default_value);
}

// With a=1, b=2, c=3, setting b to 9 gives a=1, b=9, c=3 and answers true; setting b to an empty
// value leaves a=1, c=3 and answers false although the dictionary changed. AV_DICT_DONT_OVERWRITE
// does not prevent a removal.
bool metadata_set(AVDictionary** dict, const std::string& key, std::string_view value, int flags) {
    if (!dict || key.empty()) return false;
    const AVDictionaryEntry* found = metadata_get(*dict, key, 0);
    if (!found && value.empty()) return false;
    if (found && !value.empty() && (flags & AV_DICT_DONT_OVERWRITE)) return false;
    // FFmpeg fills a removed entry's place with the last entry and moves a replaced one to
    // the end; rebuilding keeps every other entry where it stood.
    const std::string text(value);
    AVDictionary* rebuilt = nullptr;
    // AV_DICT_MULTIKEY appends without looking for an equal key, so repeated keys survive the
    // rebuild.
    auto add = [&](const char* k, const char* v) {
        return av_dict_set(&rebuilt, k, v, AV_DICT_MULTIKEY) >= 0;
    };
    bool ok = true;
    const AVDictionaryEntry* entry = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, which makes this a walk in
    // order.
    while (ok && (entry = av_dict_get(*dict, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        // Compared by address, so only the first match changes and later entries with the same key
        // are kept.
        if (entry != found)
            ok = add(entry->key, entry->value);
        else if (!text.empty())
            ok = add(entry->key, text.c_str());
    }
    if (ok && !found) ok = add(key.c_str(), text.c_str());
    if (!ok) {
        av_dict_free(&rebuilt);
        return false;
    }
    // `found` and entry pointers obtained earlier by callers are invalid from here on.
    av_dict_free(dict);
    *dict = rebuilt;
    return !text.empty();
}

void build_stringlist(const AVDictionary* dict, std::vector<std::string>& lines) {
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(dict, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        std::string line = std::string(entry->key) + "=" + (entry->value ? entry->value : "");
        // When the dictionary repeats a key, its later entry overwrites the line of the earlier
        // one, so the last value remains.
        auto same_name = [&](const std::string& l) { return SameNoCase(LineName(l), entry->key); };
        if (auto it = std::find_if(lines.begin(), lines.end(), same_name); it != lines.end())
            *it = std::move(line);
        else
            lines.push_back(std::move(line));
    }
}

AVDictionary* AVDictionaryFromStrings(const std::vector<std::string>& lines) {
    AVDictionary* dict = nullptr;
    for (const std::string& line : lines) {
        if (StartsWithNoCase(line, "filter.")) continue;
        const std::string name(LineName(line));
        if (name.empty()) continue;
        // Only the first '=' separates: "x=1=2" gives the name "x" and the value "1=2".
        const std::string value = name.size() < line.size() ? line.substr(name.size() + 1) : "";
        if (av_dict_set(&dict, name.c_str(), value.c_str(), AV_DICT_MULTIKEY) < 0) {
            av_dict_free(&dict);
            return nullptr;
        }
    }
    return dict;
}

// ---- Streams -----------------------------------------------------------------------------

namespace {

int AudioServiceType(const AVStream* stream) {
    std::size_t size = 0;
    const std::uint8_t* data =
        av_stream_get_side_data(stream, AV_PKT_DATA_AUDIO_SERVICE_TYPE, &size);
    // Missing or too short side data counts as the main service.
    std::int32_t type = AV_AUDIO_SERVICE_TYPE_MAIN;
    if (data && size >= sizeof type) std::memcpy(&type, data, sizeof type);
    return type;
}

bool SameLanguage(const AVStream* a, const AVStream* b) {
    const AVDictionaryEntry* la = metadata_get(a->metadata, "language", 0);
    const AVDictionaryEntry* lb = metadata_get(b->metadata, "language", 0);
    // Two streams without a language tag agree; a tag on one side only is a difference.
    if (!la || !lb) return !la && !lb;
    return SameNoCase(la->value, lb->value);
}

bool SameRational(::AVRational a, ::AVRational b) {
    // Terms are compared, not values, so 1/1 and 2/2 differ.
    return a.num == b.num && a.den == b.den;
}

} // namespace

TStreamMatch Match(const AVStream* a, const AVStream* b) {
    // Comes before the null and codecpar checks, so two null pointers also answer Same.
    if (a == b) return TStreamMatch::Same;
    if (!a || !b || !a->codecpar || !b->codecpar) return TStreamMatch::Incompatible;
    const AVCodecParameters& pa = *a->codecpar;
    const AVCodecParameters& pb = *b->codecpar;
    if (pa.codec_type != pb.codec_type) return TStreamMatch::Incompatible;
    bool language = SameLanguage(a, b);
    bool format = false;
    switch (pa.codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        format = pa.width == pb.width && pa.height == pb.height && pa.format == pb.format &&
                 SameRational(pa.sample_aspect_ratio, pb.sample_aspect_ratio);
        break;
    case AVMEDIA_TYPE_AUDIO:
        format = pa.sample_rate == pb.sample_rate && pa.format == pb.format &&
                 av_channel_layout_compare(&pa.ch_layout, &pb.ch_layout) == 0;
        // A different service type, such as commentary beside main, counts as a different
        // language.
        language = language && AudioServiceType(a) == AudioServiceType(b);
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        format = pa.codec_id == pb.codec_id && pa.width == pb.width && pa.height == pb.height;
        break;
    default:
        // Data, attachment and other streams never match unless they are the same object.
        return TStreamMatch::Incompatible;
    }
    if (format) return language ? TStreamMatch::Same : TStreamMatch::SameFormat;
    return language ? TStreamMatch::SameLanguage : TStreamMatch::Different;
}

bool AddChapter(AVFormatContext& context, std::int64_t id, ::AVRational time_base,
                std::int64_t start, std::int64_t end, std::string_view title) {
    auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    if (!chapter) return false;
    chapter->id = id;
    chapter->time_base = time_base;
    chapter->start = start;
    chapter->end = std::max(end, start);
    if (!title.empty()) av_dict_set(&chapter->metadata, "title", std::string(title).c_str(), 0);
    int count = int(context.nb_chapters);
    // The nofree variant leaves the existing chapters intact on failure, where av_dynarray_add
    // would free the array; only the new chapter has to be released here.
    if (av_dynarray_add_nofree(&context.chapters, &count, chapter) < 0) {
        av_dict_free(&chapter->metadata);
        av_free(chapter);
        return false;
    }
    context.nb_chapters = unsigned(count);
    return true;
}

std::span<AVStream* const> Streams(const AVFormatContext* context) {
    if (!context || !context->streams) return {};
    // A view of the context's own array, which adding a stream may move; fetch it again
    // afterwards.
    return {context->streams, context->nb_streams};
}

// ---- Aspect ratios -----------------------------------------------------------------------

void SetDisplayAspect(AVCodecContext* context, double dar) {
    if (!context || context->width == 0) return;
    // For 720x576 shown at 16:9 the sample ratio is 576 * 1.7778 / 720 = 1.4222, or 64/45.
    const AVRational sar = RationalFromDouble(255, context->height * dar / context->width);
    context->sample_aspect_ratio = {sar.num, sar.den};
}

double FrameDisplayAspect(const AVFrame* frame) {
    if (!frame || frame->width == 0 || frame->height == 0) return 0;
    const ::AVRational sar = frame->sample_aspect_ratio;
    if (sar.num == 0 && sar.den == 0) return static_cast<double>(frame->width) / frame->height;
    // FFmpeg's usual "unknown" ratio 0/1 ends here, so callers must expect 0 for ordinary frames.
    if (sar.num == 0 || sar.den == 0) return 0;
    // 720x576 at 64/45 gives 46080 / 25920 = 1.7778; the casts keep the products out of int range
    // limits.
    return (static_cast<double>(sar.num) * frame->width) /
           (static_cast<double>(sar.den) * frame->height);
}

} // namespace pelvor
