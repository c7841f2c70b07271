/*
 * Joins one or more FFmpeg streams into one logical stream, decodes its packets into a single
 * preview record and keeps recent packets in a cache. process() takes a packet through the switch
 * of the current stream, the cache, the observers and, if wanted, the decoder for its codec type;
 * decode_internal() can later decode the last cached packet that was skipped. Each entry of
 * FAVStreams has its own decoder, opened when first needed. Fzerobased_ts, the stream time, stamps
 * the packets that enter the cache. FCs guards the shared state, and methods holding it call
 * others that lock it, so it must stay recursive.
 */
#include "media/streams/multimedia_stream.h"

#include <algorithm>
#include <cmath>
#include <limits>

extern "C" {
#include <libavutil/frame.h>
}

#include "foundation/iso639_table.h"
#include "foundation/locale_info.h"
#include "media/codec_registry.h"
#include "media/forgotten_time.h"
#include "media/rational.h"
#include "media/streams/ass_dialogue.h"
#include "media/streams/multimedia_stream_list.h"

namespace pelvor {
namespace {

// Seconds per tick; a null stream gives 0, so any tick count times it becomes 0 seconds.
double TimeBase(const AVStream* st) {
    return st ? av_q2d(st->time_base) : 0.0;
}

// A packet that fails this test is the request to drain: process() hands it to the decoders as
// null.
bool HasData(const AVPacket& pkt) {
    return pkt.data && pkt.size > 0;
}

// The decoder of a stream in registry order; for audio the first that gives float samples.
TCodecRef DecoderFor(const AVCodecParameters& parameters) {
    // The probe context is never opened. It only carries the stream's parameters to the registry
    // lookup, and a failure to fill it gives an empty reference, which OpenEntry answers with
    // false.
    TAvCodecContextPtr probe(avcodec_alloc_context3(nullptr));
    if (!probe || avcodec_parameters_to_context(probe.get(), &parameters) < 0) return {};
    if (probe->codec_type == AVMEDIA_TYPE_AUDIO) probe->request_sample_fmt = AV_SAMPLE_FMT_FLT;
    return FindDecoderForContext(*probe);
}

} // namespace

// With a null St the stream starts without entries and with an empty preview record; add() or
// SwitchCurrent() can bring entries in later.
TMultimediaStream::TMultimediaStream(const TExtAvStream& avs) : FFrame(av_frame_alloc()) {
    if (avs.St) {
        FPreviewParam.Init(*avs.St);
        FAVStreams.push_back({avs, nullptr, nullptr, false});
        if (avs.St->codecpar) CreateTextTrack(*avs.St->codecpar);
    }
    FCurrent = avs;
}

// Text subtitles become events of a track: plain texts in the script's own code page, SRT in
// the system's, SSA/ASS with the codec header as their script.
void TMultimediaStream::CreateTextTrack(const AVCodecParameters& parameters) {
    switch (parameters.codec_id) {
    case AV_CODEC_ID_TEXT:
    case AV_CODEC_ID_MOV_TEXT:
        Fass_track = std::make_unique<Tass_track>(GlobalAssLib());
        Fass_track->prepare_srt(0);
        break;
    case AV_CODEC_ID_SUBRIP:
    case AV_CODEC_ID_SRT:
        Fass_track = std::make_unique<Tass_track>(GlobalAssLib());
        Fass_track->prepare_srt(kSystemAnsiCodePage);
        break;
    case AV_CODEC_ID_SSA:
    case AV_CODEC_ID_ASS:
        Fass_track = std::make_unique<Tass_track>(GlobalAssLib());
        // Missing extradata becomes an empty view, because a view over a null pointer with a
        // length is invalid. A negative size counts as 0, since the cast to size_t would turn it
        // into a huge length.
        Fass_track->process_extradata(
            parameters.extradata
                ? std::string_view(reinterpret_cast<const char*>(parameters.extradata),
                                   std::size_t(std::max(parameters.extradata_size, 0)))
                : std::string_view());
        break;
    default:
        return;
    }
    Fass_track->get_styles(FMeta, -1);
}

// Starts from a preview record alone: there is no entry, no current stream and no text track until
// a packet or add() names a stream.
TMultimediaStream::TMultimediaStream(const TPreviewParam& pp) : FFrame(av_frame_alloc()) {
    FPreviewParam.assign(pp);
}

TMultimediaStream::~TMultimediaStream() {
    FAVStreams.clear();
    FPreviewParam.frame_free();
}

// ---- description --------------------------------------------------------------------

std::size_t TMultimediaStream::av_stream_count() const {
    std::lock_guard guard(FCs);
    return FAVStreams.size();
}

std::string TMultimediaStream::desc() const {
    std::lock_guard guard(FCs);
    return FPreviewParam.description();
}

// Tests only the part of the preview record that belongs to the codec type. decode_internal() uses
// the answer to choose between DATA and READY when there is nothing left to decode.
bool TMultimediaStream::have_data() const {
    std::lock_guard guard(FCs);
    switch (FPreviewParam.codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        return !FPreviewParam.pict.is_empty();
    case AVMEDIA_TYPE_AUDIO:
        return FPreviewParam.aud.sample_count() > 0;
    case AVMEDIA_TYPE_SUBTITLE:
        return FPreviewParam.stt.num_rects > 0;
    default:
        return FPreviewParam.dat_buffer_size > 0;
    }
}

// The member pointer selects the column of the language table; a language without a table record
// answers with its plain text instead.
std::string TMultimediaStream::LanguageField(const char* TISO639_Table::*field) const {
    std::lock_guard guard(FCs);
    return FPreviewParam.lang_rec ? FPreviewParam.lang_rec->*field : FPreviewParam.lang_text();
}

void TMultimediaStream::set_language(const std::string& value) {
    std::lock_guard guard(FCs);
    FPreviewParam.set_lang_name(value);
}

// ---- plain properties ---------------------------------------------------------------

void TMultimediaStream::set_selected(bool value) {
    std::lock_guard guard(FCs);
    if (FSelected == value) return;
    FSelected = value;
    NotifyOperation(STREAMOP_SELECTED, FSelected);
}
// The value goes to two places: process() reads the preview record to skip decoding, and FFmpeg's
// demuxer reads each AVStream to drop packets early.
void TMultimediaStream::set_Discard(AVDiscard value) {
    std::lock_guard guard(FCs);
    FPreviewParam.Discard = value;
    for (TEntry& entry : FAVStreams)
        if (entry.avs.St) entry.avs.St->discard = value;
}
void TMultimediaStream::notify_seek_request() {
    std::lock_guard guard(FCs);
    // Stays set until process() decodes data or store_packet() brings a known time. Meanwhile
    // UpdateVideo accepts a decoding time behind the last picture, as a jump backwards needs.
    FSeek_pending = true;
    // Pictures a decoder still holds (reordering, frame threads) lie before the seek.
    for (TEntry& entry : FAVStreams)
        if (entry.decoder && entry.avs.St && entry.avs.St->discard != AVDISCARD_ALL) {
            // A flushed decoder accepts packets again, so its draining mark has to go with it;
            // otherwise the next end of stream would not be signalled to it.
            entry.decoder->Flush();
            entry.draining = false;
        }
}

void TMultimediaStream::set_options(const std::vector<std::string>& lines) {
    std::lock_guard guard(FCs);
    // Decoders read these lines when they open, so one already open keeps its old options until it
    // is closed and opened again. The text track takes them at once.
    FOptions = lines;
    if (Fass_track) Fass_track->apply_overrides(FOptions);
}

std::vector<std::string> TMultimediaStream::metadata() const {
    std::lock_guard guard(FCs);
    std::vector<std::string> lines = FMeta;
    for (const TEntry& entry : FAVStreams)
        if (entry.avs.St) build_stringlist(entry.avs.St->metadata, lines);
    return lines;
}

bool TMultimediaStream::read_metadata(const std::string& key, std::string& value) const {
    std::lock_guard guard(FCs);
    // The first entry that knows the key wins, in the order the streams were added. FMeta, which
    // metadata() lists ahead of the streams' tags, is not searched.
    for (const TEntry& entry : FAVStreams)
        if (entry.avs.St && metadata_get(entry.avs.St->metadata, key, value, 0)) return true;
    return false;
}

TMultimediaStreamList& TMultimediaStream::related_streams() {
    std::lock_guard guard(FCs);
    // The list is made on the first request and belongs to this stream, so the reference must not
    // outlive it.
    if (!Frelated_streams) Frelated_streams = std::make_unique<TMultimediaStreamList>();
    return *Frelated_streams;
}

// ---- membership ---------------------------------------------------------------------

bool TMultimediaStream::add(const TExtAvStream& avs, TStreamMatch req_match) {
    std::lock_guard guard(FCs);
    // The candidate is compared with the last entry only, and an empty list counts as Same. A
    // required match of Incompatible switches the test off, so any stream is taken.
    if (req_match != TStreamMatch::Incompatible && match(avs.St) > req_match) return false;
    FAVStreams.push_back({avs, nullptr, nullptr, false});
    return true;
}

bool TMultimediaStream::contains(const AVStream* st) const {
    std::lock_guard guard(FCs);
    return std::any_of(FAVStreams.begin(), FAVStreams.end(),
                       [&](const TEntry& e) { return e.avs.St == st; });
}
bool TMultimediaStream::contains(const IFFmpegInputFile* file) const {
    std::lock_guard guard(FCs);
    return std::any_of(FAVStreams.begin(), FAVStreams.end(),
                       [&](const TEntry& e) { return e.avs.owner == file; });
}
bool TMultimediaStream::contains(const TExtAvStream& avs) const {
    std::lock_guard guard(FCs);
    return std::any_of(FAVStreams.begin(), FAVStreams.end(),
                       [&](const TEntry& e) { return e.avs == avs; });
}

namespace {
// Takes out one entry per call, the first that fits, so a file with three streams here needs three
// calls to remove(). The entry's decoder goes with it. FCurrent is not touched: if it named the
// erased entry, CurrentEntry() finds nothing until a stream is switched in.
template <typename Predicate> bool EraseFirst(auto& entries, Predicate predicate) {
    auto found = std::find_if(entries.begin(), entries.end(), predicate);
    if (found == entries.end()) return false;
    entries.erase(found);
    return true;
}
} // namespace

bool TMultimediaStream::remove(const AVStream* st) {
    std::lock_guard guard(FCs);
    return EraseFirst(FAVStreams, [&](const TEntry& e) { return e.avs.St == st; });
}
bool TMultimediaStream::remove(const IFFmpegInputFile* file) {
    std::lock_guard guard(FCs);
    return EraseFirst(FAVStreams, [&](const TEntry& e) { return e.avs.owner == file; });
}
bool TMultimediaStream::remove(const TExtAvStream& avs) {
    std::lock_guard guard(FCs);
    return EraseFirst(FAVStreams, [&](const TEntry& e) { return e.avs == avs; });
}

TStreamMatch TMultimediaStream::match(const AVStream* st) const {
    std::lock_guard guard(FCs);
    if (FAVStreams.empty()) return TStreamMatch::Same;
    return Match(FAVStreams.back().avs.St, st);
}

// Judges the whole list by its neighbouring pairs and joins their differences. If one pair differs
// in format and another in language, the result is Different although no single pair was. One
// Incompatible pair decides at once, and fewer than two entries give Same.
TStreamMatch TMultimediaStream::match() const {
    std::lock_guard guard(FCs);
    bool format_differs = false, language_differs = false;
    for (std::size_t i = 0; i + 1 < FAVStreams.size(); ++i) {
        switch (Match(FAVStreams[i].avs.St, FAVStreams[i + 1].avs.St)) {
        case TStreamMatch::Incompatible:
            return TStreamMatch::Incompatible;
        case TStreamMatch::SameLanguage:
            format_differs = true;
            break;
        case TStreamMatch::SameFormat:
            language_differs = true;
            break;
        case TStreamMatch::Different:
            format_differs = language_differs = true;
            break;
        case TStreamMatch::Same:
            break;
        }
    }
    if (format_differs && language_differs) return TStreamMatch::Different;
    if (format_differs) return TStreamMatch::SameLanguage;
    return language_differs ? TStreamMatch::SameFormat : TStreamMatch::Same;
}

std::vector<TExtAvStream> TMultimediaStream::entries() const {
    std::lock_guard guard(FCs);
    std::vector<TExtAvStream> list;
    for (const TEntry& entry : FAVStreams)
        list.push_back(entry.avs);
    return list;
}

void TMultimediaStream::clear() {
    std::lock_guard guard(FCs);
    FAVStreams.clear();
    // FCurrent is a copy of an entry, so it has to be reset by hand. The preview record and the
    // packet cache stay as they are.
    FCurrent = {};
}

// ---- observers ----------------------------------------------------------------------

bool TMultimediaStream::AddOperationNotifier(const std::shared_ptr<IMMStreamOperationNotify>& n) {
    std::lock_guard guard(FCs);
    // A null observer or one already listed is refused, so each is told once per operation.
    if (!n || std::find(FNotifiers.begin(), FNotifiers.end(), n) != FNotifiers.end()) return false;
    FNotifiers.push_back(n);
    bool value = true;
    // Only the new observer hears of its registration, while FCs is held; what it writes to value
    // is ignored.
    n->StreamOperation(*this, STREAMOP_REGISTERED, value, FCurrent.St);
    return true;
}

bool TMultimediaStream::RemoveOperationNotifier(
    const std::shared_ptr<IMMStreamOperationNotify>& n) {
    std::lock_guard guard(FCs);
    auto found = std::find(FNotifiers.begin(), FNotifiers.end(), n);
    if (found == FNotifiers.end()) return false;
    // The observer leaves the list before it is told, so a notification it sets off in turn no
    // longer reaches it.
    FNotifiers.erase(found);
    bool value = false;
    n->StreamOperation(*this, STREAMOP_REMOVED, value, FCurrent.St);
    return true;
}

void TMultimediaStream::NotifyOperation(EStreamOperation code, bool& value) {
    // A copy: an observer may register or remove observers while it is told.
    std::unique_lock guard(FCs);
    const auto notifiers = FNotifiers;
    // Releases only the lock taken here. process() calls without holding FCs, but set_selected()
    // and store_packet() hold it, so under them observers run with the stream locked and must not
    // wait for another thread that needs it.
    guard.unlock();
    // Observers are told in order of registration and share one value: each sees what the one
    // before wrote, and the last has the final word.
    for (const auto& notifier : notifiers)
        notifier->StreamOperation(*this, code, value, FCurrent.St);
}

// ---- preview record and cache -------------------------------------------------------

TPreviewParam& TMultimediaStream::lock_params() {
    // The lock stays held after the return. The same thread must call unlock_params() once for
    // each call and must not use the reference afterwards; lock_do() does both by itself, even
    // when the callback throws.
    FCs.lock();
    return FPreviewParam;
}
void TMultimediaStream::unlock_params() {
    FCs.unlock();
}

void TMultimediaStream::lock_do(const TPreviewParamProcessProc& proc) {
    std::lock_guard guard(FCs);
    proc(FPreviewParam);
}

void TMultimediaStream::read_params(TPreviewParam& copy) const {
    std::lock_guard guard(FCs);
    copy.assign(FPreviewParam);
}

std::int32_t TMultimediaStream::cache_send(double from) {
    std::lock_guard guard(FCs);
    // The media source is held weakly, so once it is gone nothing is sent and the answer is 0.
    // Packets sent stay in the cache, and only accepted ones are counted.
    const auto owner = FMedia.lock();
    if (!owner) return 0;
    std::int32_t accepted = 0;
    for (const auto& cached : Fpacket_cache)
        if (cached->timestamp >= from && owner->insert_packet(*cached)) ++accepted;
    return accepted;
}

std::int32_t TMultimediaStream::cache_get(const TCachedEnumProc& proc, double from) {
    std::lock_guard guard(FCs);
    std::int32_t passed = 0;
    for (auto it = Fpacket_cache.begin(); it != Fpacket_cache.end();) {
        if ((*it)->timestamp < from) {
            ++it;
            continue;
        }
        // Removal is the default, so a callback that only wants to look must set remove to false.
        // The count covers every packet shown, kept or not.
        bool remove = true;
        proc(**it, remove);
        ++passed;
        if (!remove) {
            ++it;
            continue;
        }
        // cached_pkt points into the cache without owning, so it is cleared before its entry is
        // freed. TrimAndCache() and cache_clear() keep the same rule; decode_internal() would
        // otherwise read freed memory.
        if (FPreviewParam.cached_pkt == it->get()) FPreviewParam.cached_pkt = nullptr;
        it = Fpacket_cache.erase(it);
    }
    return passed;
}

void TMultimediaStream::cache_clear() {
    std::lock_guard guard(FCs);
    FPreviewParam.cached_pkt = nullptr;
    Fpacket_cache.clear();
}

std::size_t TMultimediaStream::cache_count() const {
    std::lock_guard guard(FCs);
    return Fpacket_cache.size();
}

// Replayed packets are known by address, so a copy of a cached packet counts as new and may be
// cached again. The observers are asked after the lock is released and may overrule the stream's
// own wish in either direction.
bool TMultimediaStream::CacheDecision(const AVPacket& pkt) {
    if (!HasData(pkt)) return false;
    bool cache;
    {
        std::lock_guard guard(FCs);
        // A packet replayed from the cache is one of its entries.
        const bool replayed =
            std::any_of(Fpacket_cache.begin(), Fpacket_cache.end(),
                        [&](const auto& cached) { return cached->av_pkt.get() == &pkt; });
        if (replayed) return false;
        cache = Fneed_copy || Fcache_duration > 0;
    }
    NotifyOperation(STREAMOP_CACHE, cache);
    return cache;
}

void TMultimediaStream::TrimAndCache(const AVPacket& pkt, bool cache) {
    std::lock_guard guard(FCs);
    // With the stream time at 20 s and a cache of 5 s, the threshold is 15: an entry stamped 14.9
    // goes and one stamped 15.0 stays. Trimming also runs when the packet itself is not cached.
    const double threshold = Fzerobased_ts - Fcache_duration;
    while (!Fpacket_cache.empty() && Fpacket_cache.front()->timestamp < threshold) {
        if (FPreviewParam.cached_pkt == Fpacket_cache.front().get())
            FPreviewParam.cached_pkt = nullptr;
        Fpacket_cache.pop_front();
    }
    if (!cache) return;
    auto entry = std::make_unique<Tcached_AVpacket>();
    // A copy hands the packet on, its bytes shared, with what its decoder would be told (the
    // samples to trim).
    if (!entry->av_pkt.Share(pkt) || !CopyPacketSideData(pkt, *entry->av_pkt.get())) return;
    // The stamp is the stream time before this packet is decoded, not the packet's own pts. The
    // stream is noted so that decode_internal() can switch back to it.
    entry->stream_ref = FCurrent.St;
    entry->timestamp = Fzerobased_ts;
    FPreviewParam.cached_pkt = entry.get();
    Fpacket_cache.push_back(std::move(entry));
}

// ---- decoding -----------------------------------------------------------------------

bool TMultimediaStream::SwitchCurrent(AVStream* st) {
    if (!st) return false;
    std::lock_guard guard(FCs);
    for (const TEntry& entry : FAVStreams) {
        if (entry.avs.St != st) continue;
        const bool changed = !(FCurrent == entry.avs);
        FCurrent = entry.avs;
        return changed;
    }
    FAVStreams.push_back({{nullptr, st}, nullptr, nullptr, false});
    FCurrent = FAVStreams.back().avs;
    return true;
}

bool TMultimediaStream::DecoderOpenFor(const AVStream* st) const {
    std::lock_guard guard(FCs);
    // Null stands for the current stream, as in SwitchCurrent().
    const AVStream* wanted = st ? st : FCurrent.St;
    return std::any_of(FAVStreams.begin(), FAVStreams.end(),
                       [&](const TEntry& e) { return e.avs.St == wanted && e.open(); });
}

// Looks the entry up anew each time, because adding or erasing entries can move them. The pointer
// is good only until FAVStreams changes, and the caller must hold FCs.
TMultimediaStream::TEntry* TMultimediaStream::CurrentEntry() {
    for (TEntry& entry : FAVStreams)
        if (entry.avs == FCurrent) return &entry;
    return nullptr;
}

// Answers true at once for an open entry, which lets process() call it for each packet. An entry
// that failed to open is tried again with the next packet. Subtitles get a plain FFmpeg context,
// everything else an IDecoder, so at most one of the two is set.
bool TMultimediaStream::OpenEntry(TEntry& entry) {
    if (entry.open()) return true;
    if (!entry.avs.St || !entry.avs.St->codecpar) return false;
    const TCodecRef codec = DecoderFor(*entry.avs.St->codecpar);
    if (!codec) return false;
    try {
        Flast_error = entry.avs.St->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE
                          ? OpenSubtitleDecoder(codec, entry)
                          : OpenDecoder(codec, *entry.avs.St->codecpar, entry.avs.St->time_base,
                                        FOptions, entry.decoder);
    } catch (...) {
        Flast_error = AVERROR_BUG;
    }
    // Drops whatever a failed opening left behind, so that open() cannot take a half-made decoder
    // for a working one.
    if (Flast_error < 0) {
        entry.decoder.reset();
        entry.subtitle.reset();
    }
    entry.draining = false;
    return entry.open();
}

int TMultimediaStream::OpenSubtitleDecoder(const TCodecRef& codec, TEntry& entry) {
    if (!codec.ffmpeg()) return AVERROR(ENOSYS);
    TAvCodecContextPtr context(avcodec_alloc_context3(codec.ffmpeg()));
    if (!context) return AVERROR(ENOMEM);
    int result = avcodec_parameters_to_context(context.get(), entry.avs.St->codecpar);
    if (result < 0) return result;
    // FFmpeg converts a subtitle packet's pts with this time base, so it has to be set before
    // decoding.
    context->pkt_timebase = entry.avs.St->time_base;
    AVDictionary* options = AVDictionaryFromStrings(FOptions);
    result = avcodec_open2(context.get(), codec.ffmpeg(), &options);
    // avcodec_open2 takes out the options it used and leaves the rest in the dictionary, which is
    // therefore freed on success and failure alike.
    av_dict_free(&options);
    if (result >= 0) entry.subtitle = std::move(context);
    return result;
}

bool TMultimediaStream::open_decoders() {
    std::lock_guard guard(FCs);
    const auto open = [](const TEntry& e) { return e.open(); };
    if (std::all_of(FAVStreams.begin(), FAVStreams.end(), open)) return true;
    // The counters start again only when no decoder is open; opening a further one beside a
    // running one continues the count.
    if (std::none_of(FAVStreams.begin(), FAVStreams.end(), open)) Fnb_submit = Fnb_decoded = 0;
    bool result = false;
    for (TEntry& entry : FAVStreams)
        if (!entry.open()) result = OpenEntry(entry) || result;
    return result;
}

bool TMultimediaStream::close_decoders() {
    std::lock_guard guard(FCs);
    bool any_open = false;
    for (TEntry& entry : FAVStreams) {
        any_open = any_open || entry.open();
        entry.decoder.reset();
        entry.subtitle.reset();
        entry.draining = false;
    }
    // The rectangles shown came from the decoder now closed, so they go too; if nothing was open,
    // the preview is left alone.
    if (any_open && FPreviewParam.codec_type == AVMEDIA_TYPE_SUBTITLE)
        FPreviewParam.stt.free_rect();
    return true;
}

// Takes one packet, or a drain request when it has no data; a null st means the current stream.
// FCs is taken in stages and released in between, so that the cache and decode observers are asked
// without this method's lock.
EDecoderStatus TMultimediaStream::process(const AVPacket& pkt, AVStream* st) {
    if (HasData(pkt)) {
        std::lock_guard guard(FCs);
        ++Fnb_submit;
    } else if (!DecoderOpenFor(st)) {
        return DECSTAT_READY; // nothing to drain
    }
    if (SwitchCurrent(st)) {
        bool value = true;
        NotifyOperation(STREAMOP_CURRENT_CHANGED, value);
    }
    // Caching comes before the discard test and the decode decision, so a stream that is discarded
    // or not decoded still fills its cache.
    TrimAndCache(pkt, CacheDecision(pkt));
    bool decode;
    {
        std::lock_guard guard(FCs);
        if (FPreviewParam.Discard == AVDISCARD_ALL) return DECSTAT_READY;
        decode = Fneed_decode;
    }
    NotifyOperation(STREAMOP_DECODE, decode);
    std::lock_guard guard(FCs);
    if (!decode) {
        if (!HasData(pkt)) return DECSTAT_END; // nothing decoded, so nothing to drain
        FPreviewParam.pkt_decoded = false;
        // Without a decoder to give times, the clock advances by the packet's duration: 1800 ticks
        // at 1/90000 add 0.02 s. The cleared pkt_decoded lets decode_internal() decode the cached
        // packet later.
        Fzerobased_ts += double(pkt.duration) * TimeBase(FCurrent.St);
        FPreviewParam.set_timestamp(Fzerobased_ts);
        return DECSTAT_DATA;
    }
    TEntry* entry = CurrentEntry();
    if (!entry || !OpenEntry(*entry)) return DECSTAT_READY;
    const EDecoderStatus status = protected_decode(HasData(pkt) ? &pkt : nullptr, *entry);
    // A call that yields no picture yet leaves the seek pending, since the first picture after the
    // seek may need several packets.
    if (status == DECSTAT_DATA) FSeek_pending = false;
    return status;
}

// Decodes on demand what process() only cached. When that is already done, or nothing is cached,
// it just reports whether the preview holds data. Observers are not told of the stream switch made
// here.
EDecoderStatus TMultimediaStream::decode_internal() {
    std::lock_guard guard(FCs);
    if (FPreviewParam.pkt_decoded || !FPreviewParam.cached_pkt)
        return have_data() ? DECSTAT_DATA : DECSTAT_READY;
    Tcached_AVpacket& cached = *FPreviewParam.cached_pkt;
    SwitchCurrent(cached.stream_ref);
    TEntry* entry = CurrentEntry();
    if (!entry || !OpenEntry(*entry)) return DECSTAT_READY;
    return protected_decode(cached.av_pkt.get(), *entry);
}

EDecoderStatus TMultimediaStream::protected_decode(const AVPacket* pkt, TEntry& entry) {
    // A decoder told of the end refuses further packets until it is flushed, so the first packet
    // after a drain flushes it.
    if (pkt && entry.draining && entry.decoder) {
        entry.decoder->Flush();
        entry.draining = false;
    }
    try {
        switch (entry.avs.St->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            return DecodeVideo(pkt, entry);
        case AVMEDIA_TYPE_AUDIO:
            return DecodeAudio(pkt, entry);
        case AVMEDIA_TYPE_SUBTITLE:
            return DecodeSubtitle(pkt, entry);
        default:
            return DECSTAT_READY;
        }
    } catch (...) {
        // An exception must not leave the decoding call; it becomes a status of its own, apart
        // from an ordinary decoding error.
        return DECSTAT_CRASH;
    }
}

// Gives at most one picture per call. While draining, the caller repeats the call with no packet
// until END; the end is sent to the decoder once, and draining remembers that.
EDecoderStatus TMultimediaStream::DecodeVideo(const AVPacket* pkt, TEntry& entry) {
    IDecoder& decoder = *entry.decoder;
    // A picture timed only by its place among pictures whose times were lost goes in
    // untimed: the decoder's order among them is the true one, and each shows after the
    // picture before it.
    TPacket placed_only;
    if (pkt && TimeByPlace(*pkt) && placed_only.Share(*pkt)) {
        CopyPacketSideData(*pkt, *placed_only.get());
        // The times are cleared on a copy that shares the bytes, because the caller's packet is
        // const and may be an entry of the cache.
        placed_only->pts = placed_only->dts = AV_NOPTS_VALUE;
        pkt = placed_only.get();
    }
    if (!pkt && !entry.draining) {
        decoder.SendPacket(nullptr);
        entry.draining = true;
    }
    bool have_frame = false;
    if (pkt) {
        EDecoderStatus sent = decoder.SendPacket(pkt);
        if (sent == DECSTAT_DATA) {
            // Output waits: take one frame, then the packet goes in.
            have_frame = decoder.ReceiveFrame(FFrame.get()) == DECSTAT_DATA;
            if (have_frame) UpdateVideo(*FFrame, TimeBase(entry.avs.St));
            sent = decoder.SendPacket(pkt);
        }
        // A picture taken before the failed send is already in the preview, so it is reported as
        // data and not lost behind the error.
        if (sent == DECSTAT_ERROR) return have_frame ? DECSTAT_DATA : DECSTAT_ERROR;
        if (have_frame) {
            ++Fnb_decoded;
            return DECSTAT_DATA;
        }
    }
    const EDecoderStatus received = decoder.ReceiveFrame(FFrame.get());
    if (received != DECSTAT_DATA) return received;
    UpdateVideo(*FFrame, TimeBase(entry.avs.St));
    ++Fnb_decoded;
    return DECSTAT_DATA;
}

void TMultimediaStream::UpdateVideo(const AVFrame& frame, double tb) {
    TPreviewParam& pp = FPreviewParam;
    // Read before the record is overwritten below, since both an untimed picture and the test for
    // a late decoding time need the picture before.
    const double previous = pp.pict.timestamp;
    TZelPictureBase picture = TZelPictureBase::FromAVFrame(frame);
    pp.changed = picture.width != pp.pict.width || picture.height != pp.pict.height ||
                 picture.pixel_format != pp.pict.pixel_format ||
                 picture.display_aspect_ratio() != pp.pict.display_aspect_ratio();
    pp.pict = picture;
    pp.pkt_decoded = true;
    // With a time base of 1/1000 and the last picture at 10.0 s, a frame without pts and with
    // pkt_dts 9960 counts as untimed. With a seek pending the same frame is placed at 9.96 s.
    std::int64_t ts = frame.pts != AV_NOPTS_VALUE ? frame.pts : frame.pkt_dts;
    // A picture whose presentation time was lost or forgotten as damage shows after the one
    // before: the decoding time of a reordered stream lies behind pictures already shown.
    if (frame.pts == AV_NOPTS_VALUE && ts != AV_NOPTS_VALUE && !FSeek_pending &&
        double(ts) * tb <= previous)
        ts = AV_NOPTS_VALUE;
    pp.generated_pts = ts == AV_NOPTS_VALUE;
    // A frame without a duration keeps the one before, which then also spaces untimed pictures.
    if (frame.pkt_duration > 0) pp.duration = double(frame.pkt_duration) * tb;
    // An untimed picture after one at 10.0 s with a duration of 0.04 s is placed at 10.04 s. A
    // previous time of NaN counts as 0, so that NaN does not spread from picture to picture.
    pp.pict.timestamp =
        pp.generated_pts ? (std::isnan(previous) ? 0.0 : previous) + pp.duration : double(ts) * tb;
    Fzerobased_ts = pp.pict.timestamp;
}

EDecoderStatus TMultimediaStream::DecodeAudio(const AVPacket* pkt, TEntry& entry) {
    IDecoder& decoder = *entry.decoder;
    EDecoderStatus sent = DECSTAT_READY;
    if (pkt) {
        sent = decoder.SendPacket(pkt);
    } else if (!entry.draining) {
        decoder.SendPacket(nullptr);
        entry.draining = true;
    }
    // Every frame the packet gives is appended: a packet may hold several.
    int frames = 0;
    EDecoderStatus received;
    // Reads until the decoder has no more. If it refused the packet because output was waiting,
    // the packet is offered again after each frame, and its own frames then join the same block.
    while ((received = decoder.ReceiveFrame(FFrame.get())) == DECSTAT_DATA) {
        AppendAudio(*FFrame, TimeBase(entry.avs.St), frames++ == 0);
        if (sent == DECSTAT_DATA) sent = decoder.SendPacket(pkt);
    }
    if (frames > 0) {
        // Counts once per call, however many frames were appended.
        ++Fnb_decoded;
        return DECSTAT_DATA;
    }
    if (sent == DECSTAT_ERROR) return DECSTAT_ERROR;
    return received == DECSTAT_END ? DECSTAT_END : received;
}

// The first frame of a call starts a new block and fixes its format and time; later frames only
// lengthen it.
void TMultimediaStream::AppendAudio(const AVFrame& frame, double tb, bool first) {
    TPreviewParam& pp = FPreviewParam;
    TAudioSampleBase& aud = pp.aud;
    const bool same_format = aud.sample_format == frame.format &&
                             aud.sample_rate == frame.sample_rate &&
                             aud.channel_count == frame.ch_layout.nb_channels;
    // A damaged packet may decode to frames of different layouts: the block holds one, and a
    // later frame of another has planes the block lacks or too few of its own.
    if (!first && !same_format) return;
    if (first) {
        // A block without a time (a packet the demuxer left untimed, the second frame of a
        // PES) follows the one before; taking the previous start instead would lay the two
        // over each other and leave a gap of silence before the next timed block.
        const double previous_end = aud.timestamp + aud.get_duration();
        // previous_end is taken before this line because the old block's time and length are lost
        // here. A block at 1.000 s lasting 0.024 s puts an untimed successor at 1.024 s.
        aud.free(false);
        pp.changed = !same_format;
        aud.sample_format = frame.format;
        aud.sample_rate = frame.sample_rate;
        aud.channel_count = frame.ch_layout.nb_channels;
        // Only a layout in FFmpeg's native order has a channel mask; for others the mask is 0 and
        // the channel count alone describes the block.
        aud.channel_layout =
            frame.ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? frame.ch_layout.u.mask : 0;
        const std::int64_t ts = frame.pts != AV_NOPTS_VALUE ? frame.pts : frame.pkt_dts;
        pp.generated_pts = ts == AV_NOPTS_VALUE;
        aud.timestamp =
            pp.generated_pts ? (std::isnan(previous_end) ? 0.0 : previous_end) : double(ts) * tb;
        pp.pkt_decoded = true;
    }
    aud.add_samples(frame.extended_data, frame.nb_samples);
    pp.duration = aud.get_duration();
    Fzerobased_ts = aud.timestamp;
}

EDecoderStatus TMultimediaStream::DecodeSubtitle(const AVPacket* pkt, TEntry& entry) {
    if (!pkt) return DECSTAT_END; // subtitle decoders hold nothing back
    TPreviewParam& pp = FPreviewParam;
    // The previous subtitle is dropped first, so a packet that gives nothing or fails leaves no
    // old rectangles in the preview.
    pp.stt.free_rect();
    AVSubtitle decoded{};
    int got = 0;
    Flast_error =
        avcodec_decode_subtitle2(entry.subtitle.get(), &decoded, &got, const_cast<AVPacket*>(pkt));
    if (Flast_error < 0) return DECSTAT_ERROR;
    if (!got) return DECSTAT_READY;
    pp.stt.TakeDecoded(decoded);
    // The rectangles have already moved to the preview record, so this frees only what is left in
    // the FFmpeg structure.
    avsubtitle_free(&decoded);
    const AVCodecID codec_id = entry.avs.St->codecpar->codec_id;
    if (!KeepSubtitle(codec_id)) {
        pp.stt.free_rect();
        return DECSTAT_ERROR;
    }
    if (codec_id == AV_CODEC_ID_DVB_SUBTITLE && pp.stt.num_rects > 0)
        pp.stt.end_display_time = TAVSubtitle::EndTimeUnknown;
    // The later of the two times, else whichever is known.
    std::int64_t ts = pkt->dts;
    // A dts of 90000 and a pts of 93600 at 1/90000 give 93600, that is 1.04 s. If both are
    // missing, the stream time stays and serves as the subtitle's time.
    if (pkt->pts != AV_NOPTS_VALUE) ts = ts == AV_NOPTS_VALUE ? pkt->pts : std::max(ts, pkt->pts);
    if (ts != AV_NOPTS_VALUE) Fzerobased_ts = double(ts) * TimeBase(entry.avs.St);
    pp.stt.timestamp = Fzerobased_ts;
    pp.stt.render_width = entry.subtitle->width;
    pp.stt.render_height = entry.subtitle->height;
    if (Fass_track) HandTextToTrack(pp.stt);
    pp.duration = pp.stt.end_display_time / 1000.0;
    pp.pkt_decoded = true;
    ++Fnb_decoded;
    return DECSTAT_DATA;
}

// Each text rectangle becomes an event of the track, from the subtitle's start for as long
// as it is shown.
void TMultimediaStream::HandTextToTrack(TAVSubtitle& subtitle) {
    // NaN cannot be rounded to a meaningful number, so a subtitle without a time starts at 0.
    const double start_seconds = std::isnan(subtitle.timestamp) ? 0.0 : subtitle.timestamp;
    // In milliseconds: a timestamp of 12.5 s with a start_display_time of 200 gives 12700.
    const long long start = std::llround(start_seconds * 1000.0) + subtitle.start_display_time;
    const long long duration = subtitle.end_display_time;
    const std::string event_format = Fass_track->script().event_format;
    for (std::uint32_t i = 0; i < subtitle.num_rects; ++i) {
        const AVSubtitleRect& rect = *subtitle.rects[i];
        if (rect.type == SUBTITLE_TEXT && rect.text) {
            Fass_track->process_text(rect.text, start, duration);
        } else if (rect.type == SUBTITLE_ASS && rect.ass) {
            // An ASS line is first rebuilt in the script's event format with its start and end,
            // whereas plain text is passed with a start and a duration.
            Fass_track->process_data(DialogueLine(rect.ass, event_format, start, start + duration));
        } else {
            continue;
        }
        // Set only when a rectangle was handed over, so a subtitle made of bitmaps alone names no
        // track here.
        subtitle.ass_track = Fass_track.get();
    }
}

// Whether a decoded bitmap subtitle stays when only forced ones are wanted. A graphics
// subtitle that clears a forced one passes.
bool TMultimediaStream::KeepSubtitle(AVCodecID codec_id) {
    const bool forced = FPreviewParam.stt.ForceDisplay;
    switch (codec_id) {
    case AV_CODEC_ID_DVD_SUBTITLE:
    case AV_CODEC_ID_DVB_SUBTITLE:
        return !Fonly_forced_sub || forced;
    case AV_CODEC_ID_HDMV_PGS_SUBTITLE: {
        const bool keep = !Fonly_forced_sub || Fforced_sub_pending || forced;
        // With only forced subtitles wanted, a forced one is kept and sets the mark; the unforced
        // one after it, which clears it, passes and resets the mark; a further unforced one is
        // dropped. A dropped subtitle leaves the mark as it was.
        if (keep) Fforced_sub_pending = forced;
        return keep;
    }
    default:
        return true;
    }
}

// Takes data decoded elsewhere, past the cache and the decoders. For video and audio, data must
// point to an AVFrame and size is not used; for other types it is a plain buffer of size bytes.
// The answer is true unless an observer changes it when the current stream switches.
bool TMultimediaStream::store_packet(AVStream* st, const void* data, std::int32_t size,
                                     double pts) {
    std::lock_guard guard(FCs);
    bool answer = true;
    if (SwitchCurrent(st)) NotifyOperation(STREAMOP_CURRENT_CHANGED, answer);
    Fzerobased_ts = pts;
    // A known time ends a pending seek; NaN leaves it pending.
    FSeek_pending = FSeek_pending && std::isnan(pts);
    FPreviewParam.buf_alloc = 0;
    switch (FPreviewParam.codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        if (data) {
            FPreviewParam.pict = TZelPictureBase::FromAVFrame(*static_cast<const AVFrame*>(data));
            FPreviewParam.pict.timestamp = pts;
        }
        break;
    case AVMEDIA_TYPE_AUDIO:
        if (data) {
            FPreviewParam.aud.free(false);
            AppendAudio(*static_cast<const AVFrame*>(data), TimeBase(FCurrent.St), true);
            // Set after AppendAudio, which has just given the block a time from the frame itself;
            // the caller's pts takes its place.
            FPreviewParam.aud.timestamp = pts;
        }
        break;
    default:
        // Only the pointer is kept, not the bytes, so the caller's buffer must stay valid for as
        // long as the preview record refers to it. Null data gives a size of 0, whatever size was
        // passed.
        FPreviewParam.dat_buffer = static_cast<const std::uint8_t*>(data);
        FPreviewParam.dat_buffer_size = data ? size : 0;
        FPreviewParam.dat_ts = pts;
        break;
    }
    return answer;
}

} // namespace pelvor
