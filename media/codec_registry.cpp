/*
 * Keeps one process-wide table of our own input formats, parsers and codecs, and merges it with
 * FFmpeg's lists whenever something is looked up. Registration changes the table under a mutex. A
 * look-up first copies the matching pointers out under that mutex and then works on its copy, so
 * probe functions and FFmpeg calls run without the lock, and a later registration does not touch a
 * search already under way. Plain codec searches stop at the first fit, while the searches that
 * must look past it build a full candidate list first.
 */
#include "media/codec_registry.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>

namespace pelvor {

namespace {

// A function-local static is built on first use, so items can be registered during static
// initialization in whatever order the modules start. The mutex is not recursive: code that holds
// it must not call a function here that locks it again.
std::mutex& TableLock() {
    static std::mutex lock;
    return lock;
}

// Hands out the table itself, so the caller must hold TableLock() for as long as it uses the
// reference.
std::vector<TRegistrableItem>& Table() {
    static std::vector<TRegistrableItem> table;
    return table;
}

// The own items of a kind in look-up order, split at FFmpeg's place.
template <typename T> struct OrderedItems {
    std::vector<const T*> first;
    std::vector<const T*> appended;
};

// T must be the type that belongs to `kind`, because the cast from void* below is unchecked.
template <typename T> OrderedItems<T> ItemsOfKind(EFFMPEG_REGISTER_TYPE kind) {
    OrderedItems<T> items;
    const std::lock_guard lock(TableLock());
    for (const TRegistrableItem& entry : Table()) {
        if (entry.format_type != kind) continue;
        auto* item = static_cast<const T*>(entry.item);
        // Inserting at the front reverses the registration order: A then B, both First, come out
        // as B, A. Appended items C then D stay C, D.
        if (entry.First)
            items.first.insert(items.first.begin(), item);
        else
            items.appended.push_back(item);
    }
    return items;
}

// FFmpeg's codecs of an id in avcodec_find_* order: experimental ones only after the rest.
std::vector<TCodecRef> FFmpegCodecs(AVCodecID id, bool decoders) {
    std::vector<TCodecRef> codecs;
    std::vector<TCodecRef> experimental;
    // The iteration state must start as null; av_codec_iterate advances it and answers null after
    // the last codec.
    void* state = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&state)) {
        if (codec->id != id ||
            (decoders ? !av_codec_is_decoder(codec) : !av_codec_is_encoder(codec)))
            continue;
        (codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL ? experimental : codecs).push_back(codec);
    }
    codecs.insert(codecs.end(), experimental.begin(), experimental.end());
    return codecs;
}

// Every codec of an id in look-up order, own and FFmpeg's, decoders and encoders alike.
std::vector<TCodecRef> CodecsInOrder(AVCodecID id) {
    const auto own = ItemsOfKind<TOwnCodec>(FFRT_CODEC);
    std::vector<TCodecRef> codecs;
    auto add_own = [&](const std::vector<const TOwnCodec*>& list) {
        for (const TOwnCodec* codec : list)
            if (codec->id == id) codecs.emplace_back(codec);
    };
    add_own(own.first);
    void* state = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&state))
        if (codec->id == id) codecs.emplace_back(codec);
    add_own(own.appended);
    return codecs;
}

// `ffmpeg_find` runs only when no First item fits, so such an item hides FFmpeg's codec, while an
// appended one is reached only when FFmpeg has no answer.
template <typename Predicate>
TCodecRef FindCodec(const Predicate& own_fits, const auto& ffmpeg_find) {
    const auto own = ItemsOfKind<TOwnCodec>(FFRT_CODEC);
    for (const TOwnCodec* codec : own.first)
        if (own_fits(*codec)) return codec;
    if (const AVCodec* codec = ffmpeg_find()) return codec;
    for (const TOwnCodec* codec : own.appended)
        if (own_fits(*codec)) return codec;
    return {};
}

// `list` must not be null and must finish with `end`. Looking for `end` itself answers false,
// since the loop stops before comparing it.
template <typename Format> bool InList(const Format* list, Format end, Format fmt) {
    for (; *list != end; ++list)
        if (*list == fmt) return true;
    return false;
}

// Lower-casing comes before the prefix test, so "CODEC_ID_AAC" also loses its prefix and becomes
// "aac". The unsigned char parameter matters because std::tolower is undefined for negative
// values.
std::string EncoderSearchName(std::string_view name) {
    std::string text(name);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    constexpr std::string_view prefix = "codec_id_";
    if (text.starts_with(prefix)) text.erase(0, prefix.size());
    return text;
}

// A format's own probe has the last word, even when it answers 0. The file extension counts only
// for formats without a probe.
int OwnProbeScore(const TOwnInputFormat& format, const AVProbeData& data) {
    if (format.probe) return format.probe(&data);
    return format.extensions && data.filename && av_match_ext(data.filename, format.extensions)
               ? AVPROBE_SCORE_EXTENSION
               : 0;
}

} // namespace

void RegisterOwnFFmpegItem(EFFMPEG_REGISTER_TYPE kind, const void* item, bool First) {
    if (!item) return;
    const std::lock_guard lock(TableLock());
    auto& table = Table();
    // An item is recognized by its address alone, so two items of the same name can both be
    // listed. Registering one again keeps its place: with A then B both First, registering A once
    // more still leaves B ahead.
    auto same = [item](const TRegistrableItem& entry) { return entry.item == item; };
    if (auto it = std::find_if(table.begin(), table.end(), same); it != table.end())
        it->First = First;
    else
        table.push_back({First, kind, item});
}

void RegisterInputFormat(const TOwnInputFormat* format, bool First) {
    RegisterOwnFFmpegItem(FFRT_INPUT_FORMAT, format, First);
}

void RegisterParser(const TOwnParser* parser, bool First) {
    RegisterOwnFFmpegItem(FFRT_PARSER, parser, First);
}

void RegisterCodec(const TOwnCodec* codec, bool First) {
    RegisterOwnFFmpegItem(FFRT_CODEC, codec, First);
}

// The copy is made before the guard releases the lock, so the caller can walk it while others
// register.
std::vector<TRegistrableItem> RegisteredOwnItems() {
    const std::lock_guard lock(TableLock());
    return Table();
}

// Only the pointers are dropped; references handed out earlier still point to their static items.
void ClearOwnFFmpegItems() {
    const std::lock_guard lock(TableLock());
    Table().clear();
}

// ---- TCodecRef ---------------------------------------------------------------------------

std::string_view TCodecRef::name() const {
    // The null test also covers a codec whose name is null, as building a string_view from a null
    // pointer is undefined. An empty reference gives an empty name.
    const char* text = FOwn ? FOwn->name : FFFmpeg ? FFFmpeg->name : nullptr;
    return text ? text : "";
}

AVMediaType TCodecRef::type() const {
    return FOwn ? FOwn->type : FFFmpeg ? FFFmpeg->type : AVMEDIA_TYPE_UNKNOWN;
}

AVCodecID TCodecRef::id() const {
    return FOwn ? FOwn->id : FFFmpeg ? FFFmpeg->id : AV_CODEC_ID_NONE;
}

// For our own codecs the presence of the create function decides, so one item can be decoder and
// encoder at once.
bool TCodecRef::IsDecoder() const {
    return FOwn ? FOwn->create_decoder != nullptr : FFFmpeg && av_codec_is_decoder(FFFmpeg);
}

bool TCodecRef::IsEncoder() const {
    return FOwn ? FOwn->create_encoder != nullptr : FFFmpeg && av_codec_is_encoder(FFFmpeg);
}

bool TCodecRef::support_pixfmt(AVPixelFormat fmt) const {
    const AVPixelFormat* list = FOwn ? FOwn->pix_fmts : FFFmpeg ? FFFmpeg->pix_fmts : nullptr;
    return !list || InList(list, AV_PIX_FMT_NONE, fmt);
}

bool TCodecRef::support_samplefmt(AVSampleFormat fmt) const {
    // This test has to come first: AV_SAMPLE_FMT_NONE ends the lists, so InList would never find
    // it.
    if (fmt == AV_SAMPLE_FMT_NONE) return true;
    const AVSampleFormat* list = FOwn      ? FOwn->sample_fmts
                                 : FFFmpeg ? FFFmpeg->sample_fmts
                                           : nullptr;
    return list && InList(list, AV_SAMPLE_FMT_NONE, fmt);
}

// ---- Look-ups ----------------------------------------------------------------------------

TCodecRef FindEncoderByName(std::string_view name) {
    const std::string text = EncoderSearchName(name);
    // A bare "codec_id_" is empty by now and must not match an own codec with an empty name.
    if (text.empty()) return {};
    return FindCodec(
        [&](const TOwnCodec& codec) {
            return codec.create_encoder && codec.name && EncoderSearchName(codec.name) == text;
        },
        [&] { return avcodec_find_encoder_by_name(text.c_str()); });
}

TCodecRef FindEncoderById(AVCodecID id) {
    return FindCodec(
        [id](const TOwnCodec& codec) { return codec.create_encoder && codec.id == id; },
        [id] { return avcodec_find_encoder(id); });
}

TCodecRef FindDecoderById(AVCodecID id) {
    return FindCodec(
        [id](const TOwnCodec& codec) { return codec.create_decoder && codec.id == id; },
        [id] { return avcodec_find_decoder(id); });
}

TCodecRef FindDecoderForContext(const AVCodecContext& context) {
    // Only audio weighs the requested sample format, which may mean passing over the first
    // decoder; the other media take the first one.
    if (context.codec_type != AVMEDIA_TYPE_AUDIO) return FindDecoderById(context.codec_id);
    std::vector<TCodecRef> candidates;
    const auto own = ItemsOfKind<TOwnCodec>(FFRT_CODEC);
    auto add_own = [&](const std::vector<const TOwnCodec*>& list) {
        for (const TOwnCodec* codec : list)
            if (codec->create_decoder && codec->id == context.codec_id)
                candidates.emplace_back(codec);
    };
    add_own(own.first);
    const auto ffmpeg = FFmpegCodecs(context.codec_id, true);
    candidates.insert(candidates.end(), ffmpeg.begin(), ffmpeg.end());
    add_own(own.appended);

    TCodecRef kept;
    // The first candidate is kept as a fallback until one takes the wished format. With A offering
    // s16, B and C offering fltp and a wish for fltp, A is kept, B replaces it and the loop ends.
    // Without a wish A ends it at once; if nobody offers the format, A remains.
    for (const TCodecRef& codec : candidates) {
        if (!kept || codec.support_samplefmt(context.request_sample_fmt)) kept = codec;
        if (kept.support_samplefmt(context.request_sample_fmt)) break;
    }
    return kept;
}

TCodecRef CodecAlternative(const TCodecRef& codec) {
    if (!codec) return {};
    const auto codecs = CodecsInOrder(codec.id());
    // Equality compares both pointers, so this finds the very same codec, not one of the same
    // name. An own codec that is no longer in the table has no alternative.
    auto it = std::find(codecs.begin(), codecs.end(), codec);
    if (it == codecs.end()) return {};
    auto alike = [&](const TCodecRef& other) {
        return other.IsDecoder() == codec.IsDecoder() && other.IsEncoder() == codec.IsEncoder();
    };
    // The search starts behind `codec`, so feeding each answer back in walks down the list and
    // ends, provided the table does not change meanwhile.
    auto next = std::find_if(it + 1, codecs.end(), alike);
    return next != codecs.end() ? *next : TCodecRef{};
}

// ---- Input formats and parsers -----------------------------------------------------------

std::string_view TInputFormatRef::name() const {
    const char* text = own ? own->name : ffmpeg ? ffmpeg->name : nullptr;
    return text ? text : "";
}

TInputFormatRef ProbeInputFormat(const AVProbeData& data, bool is_opened, int& score) {
    const auto own = ItemsOfKind<TOwnInputFormat>(FFRT_INPUT_FORMAT);
    TInputFormatRef best;
    score = 0;
    auto consider = [&](TInputFormatRef format, int format_score) {
        // Strictly greater, from a start of 0: a score of 0 never wins and a tie keeps the earlier
        // format. If a First format scores 50, FFmpeg's needs 51 to replace it.
        if (format_score > score) {
            best = format;
            score = format_score;
        }
    };
    for (const TOwnInputFormat* format : own.first)
        consider({.own = format}, OwnProbeScore(*format, data));
    int ffmpeg_score = 0;
    // FFmpeg's score counts only together with a format; when the answer is null, `ffmpeg_score`
    // is ignored.
    if (const AVInputFormat* format = av_probe_input_format3(&data, is_opened, &ffmpeg_score))
        consider({.ffmpeg = format}, ffmpeg_score);
    for (const TOwnInputFormat* format : own.appended)
        consider({.own = format}, OwnProbeScore(*format, data));
    return best;
}

TInputFormatRef FindInputFormat(std::string_view name) {
    // The copy supplies the terminating null that FFmpeg's C function needs and a string_view does
    // not promise.
    const std::string text(name);
    const auto own = ItemsOfKind<TOwnInputFormat>(FFRT_INPUT_FORMAT);
    // Our own formats match on the whole name, with case counting.
    auto named = [&](const TOwnInputFormat* format) {
        return format->name && text == format->name;
    };
    if (auto it = std::find_if(own.first.begin(), own.first.end(), named); it != own.first.end())
        return {.own = *it};
    if (const AVInputFormat* format = av_find_input_format(text.c_str())) return {.ffmpeg = format};
    if (auto it = std::find_if(own.appended.begin(), own.appended.end(), named);
        it != own.appended.end())
        return {.own = *it};
    return {};
}

TOwnParsers OwnParsersFor(AVCodecID id) {
    const auto own = ItemsOfKind<TOwnParser>(FFRT_PARSER);
    // AV_CODEC_ID_NONE is refused outright, so a stream of unknown codec gets no parser even if a
    // parser's list holds that value.
    auto serves = [id](const TOwnParser* parser) {
        return id != AV_CODEC_ID_NONE &&
               std::find(parser->codec_ids.begin(), parser->codec_ids.end(), id) !=
                   parser->codec_ids.end();
    };
    // The two lists stay apart because FFmpeg's parser is not looked up here; its place between
    // them is left to the caller.
    TOwnParsers parsers;
    std::copy_if(own.first.begin(), own.first.end(), std::back_inserter(parsers.first), serves);
    std::copy_if(own.appended.begin(), own.appended.end(), std::back_inserter(parsers.appended),
                 serves);
    return parsers;
}

} // namespace pelvor
