// One elementary stream as the rest of the system sees it: the FFmpeg streams of one or
// several files played one after another, their decoders, the description and last decoded
// unit (TPreviewParam), a time-bounded cache of recent packets, language, selection,
// options and observers.
//
// One thread feeds packets while others read the description: the stream's lock guards the
// preview record, the cache, the decoders and the flags. Observers are called with the
// lock partly held and must not call back into the stream from another thread.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/av_records.h"
#include "media/codec_seam.h"
#include "media/streams/multimedia_interfaces.h"
#include "picture/core/av_owners.h"
#include "picture/text/ass_track.h"

namespace pelvor {

class TMultimediaStreamList;

class IMultimediaStream {
public:
    virtual ~IMultimediaStream() = default;
    virtual AVMediaType codec_type() const = 0;
    virtual std::intptr_t Tag() const = 0;
    virtual void set_Tag(std::intptr_t tag) = 0;
    virtual bool selected() const = 0;
    virtual void set_selected(bool value) = 0;
    virtual std::string desc() const = 0;
    virtual std::size_t av_stream_count() const = 0;
    virtual bool add(const TExtAvStream& avs, TStreamMatch req_match) = 0;
    virtual bool contains(const AVStream* st) const = 0;
    virtual bool contains(const IFFmpegInputFile* file) const = 0;
    virtual bool contains(const TExtAvStream& avs) const = 0;
    virtual bool remove(const AVStream* st) = 0;
    virtual bool remove(const IFFmpegInputFile* file) = 0;
    virtual bool remove(const TExtAvStream& avs) = 0;
    virtual TStreamMatch match(const AVStream* st) const = 0;
    virtual std::vector<TExtAvStream> entries() const = 0;
    virtual bool open_decoders() = 0;
    virtual bool close_decoders() = 0;
    virtual EDecoderStatus process(const AVPacket& pkt, AVStream* st) = 0;
    virtual bool AddOperationNotifier(const std::shared_ptr<IMMStreamOperationNotify>& n) = 0;
    virtual bool RemoveOperationNotifier(const std::shared_ptr<IMMStreamOperationNotify>& n) = 0;
};

class TMultimediaStream : public IMultimediaStream,
                          public std::enable_shared_from_this<TMultimediaStream> {
public:
    explicit TMultimediaStream(const TExtAvStream& avs);
    explicit TMultimediaStream(AVStream* st) : TMultimediaStream(TExtAvStream{nullptr, st}) {}
    // A stream described by a record, with no FFmpeg stream; shares none of pp's buffers.
    explicit TMultimediaStream(const TPreviewParam& pp);
    ~TMultimediaStream() override;

    // Description.
    AVMediaType codec_type() const override { return FPreviewParam.codec_type; }
    std::int32_t stream_id() const { return FPreviewParam.id; }
    std::int32_t stream_index() const { return FPreviewParam.index; }
    AVStream* av_stream() const { return FCurrent.St; }
    std::size_t av_stream_count() const override;
    std::string desc() const override;
    bool have_data() const;
    double duration() const { return FPreviewParam.duration; }

    // Language: the row's name, latin name and codes; without a row the raw text. Setting
    // any of them stores the text (at most 27 bytes) and looks the row up anew.
    std::string language() const { return LanguageField(&TISO639_Table::Name); }
    std::string language_latin() const { return LanguageField(&TISO639_Table::latin_name); }
    std::string language_iso639_1() const { return LanguageField(&TISO639_Table::Iso639_1); }
    std::string language_iso639_2() const { return LanguageField(&TISO639_Table::Iso639_2); }
    void set_language(const std::string& value);
    void set_language_latin(const std::string& value) { set_language(value); }
    void set_language_iso639_1(const std::string& value) { set_language(value); }
    void set_language_iso639_2(const std::string& value) { set_language(value); }

    std::intptr_t Tag() const override { return Locked(FPreviewParam.tag); }
    void set_Tag(std::intptr_t tag) override { SetLocked(FPreviewParam.tag, tag); }
    bool selected() const override { return Locked(FSelected); }
    void set_selected(bool value) override;
    bool need_copy() const { return Locked(Fneed_copy); }
    void set_need_copy(bool value) { SetLocked(Fneed_copy, value); }
    bool need_decode() const { return Locked(Fneed_decode); }
    void set_need_decode(bool value) { SetLocked(Fneed_decode, value); }
    double cache_duration() const { return Locked(Fcache_duration); }
    void set_cache_duration(double seconds) { SetLocked(Fcache_duration, seconds); }
    double zerobased_ts() const { return Locked(Fzerobased_ts); }
    void set_zerobased_ts(double seconds) { SetLocked(Fzerobased_ts, seconds); }
    double offset_ts() const { return Locked(Foffset_ts); }
    void set_offset_ts(double seconds) { SetLocked(Foffset_ts, seconds); }
    bool only_forced_sub() const { return Locked(Fonly_forced_sub); }
    void set_only_forced_sub(bool value) { SetLocked(Fonly_forced_sub, value); }
    AVDiscard Discard() const { return Locked(FPreviewParam.Discard); }
    // Also FFmpeg's discard level of every stream it holds.
    void set_Discard(AVDiscard value);
    std::vector<std::string> options() const { return Locked(FOptions); }
    // Decoder options, "filter." lines and the style overrides of a text subtitle track.
    void set_options(const std::vector<std::string>& lines);
    // A text subtitle stream's script settings and styles as its track had them when the
    // stream was made, then the metadata lines of every FFmpeg stream it holds.
    std::vector<std::string> metadata() const;
    bool read_metadata(const std::string& key, std::string& value) const;
    bool seek_pending() const { return Locked(FSeek_pending); }
    void notify_seek_request();
    // Streams related to this one, made on first request.
    TMultimediaStreamList& related_streams();
    // The track that text subtitles (plain text, SRT, SSA/ASS) become events of; null for
    // other streams.
    Tass_track* ass_track() const { return Fass_track.get(); }

    // Membership.
    bool add(const TExtAvStream& avs, TStreamMatch req_match) override;
    bool contains(const AVStream* st) const override;
    bool contains(const IFFmpegInputFile* file) const override;
    bool contains(const TExtAvStream& avs) const override;
    bool remove(const AVStream* st) override;
    bool remove(const IFFmpegInputFile* file) override;
    bool remove(const TExtAvStream& avs) override;
    // How st relates to the last entry; Same when the stream holds none.
    TStreamMatch match(const AVStream* st) const override;
    // How the entries relate to one another.
    TStreamMatch match() const;
    std::vector<TExtAvStream> entries() const override;
    void clear();

    // Decoding.
    bool open_decoders() override;
    bool close_decoders() override;
    // A packet without data and without timestamps ends the input: each such call hands
    // out the next frame the decoder still holds (DATA), then END; the decoder starts
    // afresh with the next packet.
    EDecoderStatus process(const AVPacket& pkt, AVStream* st) override;
    // Decodes the cached packet the preview record points at, once.
    EDecoderStatus decode_internal();
    // For sources that deliver decoded units: video and audio frames, a subtitle (size > 0)
    // or raw data.
    bool store_packet(AVStream* st, const void* data, std::int32_t size, double pts);

    // The preview record, under the stream's lock.
    TPreviewParam& lock_params();
    // The frame the decoder gave last, which a video record decoded here maps; read it
    // under the lock.
    const AVFrame* decoded_frame() const { return FFrame.get(); }
    void unlock_params();
    void lock_do(const TPreviewParamProcessProc& proc);
    void read_params(TPreviewParam& copy) const;

    // Packet cache.
    std::int32_t cache_send(double from);
    std::int32_t cache_get(const TCachedEnumProc& proc, double from);
    void cache_clear();
    std::size_t cache_count() const;

    std::shared_ptr<IMultimediaFile> media() const { return FMedia.lock(); }
    void set_media(const std::shared_ptr<IMultimediaFile>& media) { FMedia = media; }

    bool AddOperationNotifier(const std::shared_ptr<IMMStreamOperationNotify>& n) override;
    bool RemoveOperationNotifier(const std::shared_ptr<IMMStreamOperationNotify>& n) override;

private:
    template <typename T> T Locked(const T& field) const {
        std::lock_guard guard(FCs);
        return field;
    }
    template <typename T> void SetLocked(T& field, const T& value) {
        std::lock_guard guard(FCs);
        field = value;
    }

    struct TEntry {
        TExtAvStream avs;
        std::unique_ptr<IDecoder> decoder;
        // Subtitles are decoded whole per packet, outside the send/receive seam.
        TAvCodecContextPtr subtitle;
        bool draining = false; // the end of input was sent: reset before the next packet
        bool open() const { return decoder || subtitle; }
    };

    void NotifyOperation(EStreamOperation code, bool& value);
    bool SwitchCurrent(AVStream* st);
    TEntry* CurrentEntry();
    bool OpenEntry(TEntry& entry);
    bool CacheDecision(const AVPacket& pkt);
    void TrimAndCache(const AVPacket& pkt, bool cache);
    EDecoderStatus protected_decode(const AVPacket* pkt, TEntry& entry);
    EDecoderStatus DecodeVideo(const AVPacket* pkt, TEntry& entry);
    EDecoderStatus DecodeAudio(const AVPacket* pkt, TEntry& entry);
    EDecoderStatus DecodeSubtitle(const AVPacket* pkt, TEntry& entry);
    bool KeepSubtitle(AVCodecID codec_id);
    void CreateTextTrack(const AVCodecParameters& parameters);
    void HandTextToTrack(TAVSubtitle& subtitle);
    int OpenSubtitleDecoder(const TCodecRef& codec, TEntry& entry);
    void UpdateVideo(const AVFrame& frame, double time_base);
    void AppendAudio(const AVFrame& frame, double time_base, bool first);
    std::string LanguageField(const char* TISO639_Table::*field) const;
    bool DecoderOpenFor(const AVStream* st) const;

    mutable std::recursive_mutex FCs;
    std::weak_ptr<IMultimediaFile> FMedia;
    std::vector<std::shared_ptr<IMMStreamOperationNotify>> FNotifiers;
    TPreviewParam FPreviewParam;
    bool Fneed_copy = false;
    bool Fneed_decode = true;
    bool FSelected = false;
    double Foffset_ts = 0;
    std::vector<std::string> FOptions;
    int Flast_error = 0;
    std::int32_t Fnb_submit = 0;
    std::int32_t Fnb_decoded = 0;
    std::vector<TEntry> FAVStreams;
    TExtAvStream FCurrent;
    std::deque<std::unique_ptr<Tcached_AVpacket>> Fpacket_cache;
    double Fcache_duration = 0;
    double Fzerobased_ts = 0;
    bool FSeek_pending = false;
    std::unique_ptr<TMultimediaStreamList> Frelated_streams;
    bool Fforced_sub_pending = false;
    bool Fonly_forced_sub = false;
    std::vector<std::string> FMeta;
    std::unique_ptr<Tass_track> Fass_track;
    TAvFramePtr FFrame;
};

} // namespace pelvor
