/*
 * Gathers the input streams of a title set into the DVD's output streams. An output stream holds
 * one input per position, or null where it has none, and the input points back to it. Registering
 * an input or changing an audio setting works out codec, channels, bit rate and raw copying, which
 * fill_options turns into option lines. Video, audio and subtitles have a collection each under
 * one title set output. Project defaults are reached upwards through the owners, so a stream
 * outside a collection goes without them.
 */
#include "dvd/authoring/output_streams.h"

#include <algorithm>

#include "dvd/authoring/input_stream.h"
#include "dvd/authoring/input_titleset.h"
#include "foundation/iso639_table.h"
#include "foundation/log.h"
#include "media/audio/gp_audio_filter.h"

namespace pelvor {

namespace {

// What a fixed audio format sets, with bit_rate in bits per second. For PCM it follows from the
// samples: 48000 x 16 bits x 2 channels = 1536000, and 4608000 for 6 channels.
struct TFixedAudioFormat {
    e_audio_format format;
    TCodecID codec;
    std::uint8_t channels;
    std::int32_t bit_rate;
};
// DVD LPCM is big-endian: little-endian PCM would be filed as MPEG audio by the muxer.
constexpr TFixedAudioFormat kFixedAudioFormats[] = {
    {af_ac3_6ch, kCodecAc3, 6, 448'000},        {af_ac3_2ch, kCodecAc3, 2, 192'000},
    {af_mpeg_2ch, kCodecMp2, 2, 128'000},       {af_pcm_2ch, kCodecPcmS16be, 2, 1'536'000},
    {af_pcm_6ch, kCodecPcmS16be, 6, 4'608'000},
};

struct TAudioDescription {
    TCodecID codec;
    const char* name;
};
constexpr TAudioDescription kAudioDescriptions[] = {
    {kCodecPcmS16le, "PCM"}, {kCodecPcmS16be, "PCM"}, {kCodecMp2, "MPEG Audio"},
    {kCodecAc3, "AC3"},      {kCodecDts, "DTS"},
};

// Copied sources follow one another in a single output stream, so a position that differs from the
// first in one of these rules the copy out.
bool SameSource(const TBase_stream& a, const TBase_stream& b) {
    return a.codec_id == b.codec_id && a.Channels == b.Channels && a.Bitrate == b.Bitrate;
}

// Whether a first source can be copied raw as far as its own codec goes.
bool CopyableCodec(const TBase_stream& F, bool no_dts) {
    // Both ends are included: AC-3 at 448000 passes, while 640000 does not and is encoded again.
    // PCM matches no test here, so it is never copied.
    if (F.codec_id == kCodecAc3) return F.Bitrate >= 192'000 && F.Bitrate <= 448'000;
    if (F.codec_id == kCodecMp2) return F.Bitrate >= 32'000 && F.Bitrate <= 384'000;
    if (F.codec_id != kCodecDts || no_dts) return false;
    if ((F.Bitrate == 768'000 || F.Bitrate == 1'536'000) && F.Profile == kDtsProfilePlain)
        return true;
    AddLogFmt(LK_INFO,
              "DTS Source (%s) will not be copied in raw because it is not compatible with DVD "
              "Specs",
              F.description);
    return false;
}

} // namespace

// An input that has since been linked to another output stream keeps that link and its index.
Tbase_output_stream::~Tbase_output_stream() {
    for (TBase_stream* S : Finput_sources)
        if (S && S->output_stream() == this) {
            S->Setoutput_stream(nullptr);
            S->dest_stream_index = kStreamNotMapped;
        }
}

Tbase_output_streams* Tbase_output_stream::Streams() const {
    return dynamic_cast<Tbase_output_streams*>(Collection());
}

std::int32_t Tbase_output_stream::media_type() const {
    const Tbase_output_streams* streams = Streams();
    return streams ? streams->stream_type() : kMediaUnknown;
}

// Walks from the collection to the title set's output, its title set and the project's title sets.
// A missing link or an owner of another class gives null, and register_input then applies no
// project defaults.
Tinput_titlesets* Tbase_output_stream::owner_DVD() const {
    const Tbase_output_streams* streams = Streams();
    const TTitleset_output* output = streams ? streams->Owner() : nullptr;
    const auto* titleset = output ? dynamic_cast<const Tinput_titleset*>(output->Owner()) : nullptr;
    return titleset ? titleset->Title_sets() : nullptr;
}

void Tbase_output_stream::Setlanguage(std::string value) {
    Flanguage = std::move(value);
    RefreshThumbLabel();
}

// Choosing a default takes the mark off the siblings; clearing it chooses no other, so a
// collection can be left without one.
void Tbase_output_stream::Setdefault_stream(bool value) {
    Fdefault_stream = value;
    if (!value) return;
    if (Tbase_output_streams* streams = Streams())
        for (int i = 0; i < static_cast<int>(streams->Count()); ++i)
            if (Tbase_output_stream* other = streams->Streams(i); other != this)
                other->Fdefault_stream = false;
}

// A text that differs from the current label counts as the user's own and stops RefreshThumbLabel
// from replacing it. The same text again leaves user_thumb as it was, which Pop_State has to allow
// for.
void Tbase_output_stream::Setthumb_label(std::string value) {
    if (value == Fthumb_label) return;
    Fthumb_label = std::move(value);
    user_thumb = true;
}

// The three audio setters recompute at once, since any of them can decide between copying and
// encoding. On a video or subtitle stream in a collection the value is stored and nothing else
// changes.
void Tbase_output_stream::Setaudio_format(e_audio_format value) {
    Faudio_format = value;
    Apply_Audio_Settings();
}

void Tbase_output_stream::Setno_dts(bool value) {
    Fno_dts = value;
    Apply_Audio_Settings();
}

void Tbase_output_stream::Setaudio_boost(std::int32_t value) {
    Faudio_boost = value;
    Apply_Audio_Settings();
}

void Tbase_output_stream::RefreshThumbLabel() {
    if (!user_thumb) Fthumb_label = stream_description();
}

TBase_stream* Tbase_output_stream::input_at(int pos) const {
    if (pos < 0 || static_cast<std::size_t>(pos) >= Finput_sources.size()) return nullptr;
    return Finput_sources[static_cast<std::size_t>(pos)];
}

int Tbase_output_stream::input_sources_count() const {
    return static_cast<int>(std::count_if(Finput_sources.begin(), Finput_sources.end(),
                                          [](const TBase_stream* s) { return s != nullptr; }));
}

TBase_stream* Tbase_output_stream::first_input() const {
    for (TBase_stream* S : Finput_sources)
        if (S) return S;
    return nullptr;
}

// A stream with no positions counts as gapless.
bool Tbase_output_stream::gapless() const {
    return std::all_of(Finput_sources.begin(), Finput_sources.end(),
                       [](const TBase_stream* s) { return s != nullptr; });
}

// Positions skipped are filled with null: registering at 2 in an empty list gives {null, null, S}.
// False for a negative position or one held by another input; the same input may be registered
// again. A null S marks a gap and returns before a link or setting is touched.
bool Tbase_output_stream::register_input(TBase_stream* S, int AtPos) {
    if (AtPos < 0) return false;
    const auto at = static_cast<std::size_t>(AtPos);
    if (at < Finput_sources.size() && Finput_sources[at] && Finput_sources[at] != S) return false;
    if (Finput_sources.size() <= at) Finput_sources.resize(at + 1, nullptr);
    Finput_sources[at] = S;
    if (!S) return true;
    S->Setoutput_stream(this);
    // The first input that names a language decides it; the project default below is used if the
    // language is still empty.
    if (!S->language.empty() && Flanguage.empty()) Flanguage = S->language;
    const Tinput_titlesets* dvd = owner_DVD();
    switch (S->stream_type) {
    case kMediaVideo:
        codec_id = kCodecMpeg2Video;
        break;
    case kMediaAudio:
        if (dvd) {
            if (Flanguage.empty()) Flanguage = dvd->default_audio_language;
            // The project's choices replace the stream's own whenever an audio input is
            // registered, and must be in place before Apply_Audio_Settings reads them. Push_State
            // and Pop_State can carry the stream's own choices across such a rebuild.
            Fno_dts = dvd->No_DTS;
            Faudio_format = dvd->audio_format;
            Faudio_boost = dvd->audio_boost;
        }
        Apply_Audio_Settings();
        break;
    case kMediaSubtitle:
        if (dvd && Flanguage.empty()) Flanguage = dvd->default_subtitle_language;
        codec_id = kCodecDvdSubtitle;
        break;
    default:
        break;
    }
    RefreshThumbLabel();
    return true;
}

// The last position is dropped, while an earlier one becomes a gap so that the inputs after it
// keep theirs: taking A out of {A, B} leaves {null, B}, taking B out leaves {A}.
bool Tbase_output_stream::remove_input(TBase_stream* S) {
    for (std::size_t i = Finput_sources.size(); i-- > 0;) {
        if (Finput_sources[i] != S) continue;
        Finput_sources[i] = nullptr;
        if (S) {
            S->Setoutput_stream(nullptr);
            S->dest_stream_index = kStreamNotMapped;
        }
        if (i + 1 == Finput_sources.size()) Finput_sources.pop_back();
        return true;
    }
    return false;
}

// S itself is not touched, unlike in remove_input, and the list keeps its length even if S was
// last.
void Tbase_output_stream::forget_input(const TBase_stream* S) {
    const auto found = std::find(Finput_sources.begin(), Finput_sources.end(), S);
    if (found != Finput_sources.end()) *found = nullptr;
}

// Keeps the number of positions and leaves the inputs' own links back to this stream as they are.
void Tbase_output_stream::clear_inputs() {
    std::fill(Finput_sources.begin(), Finput_sources.end(), nullptr);
}

// Replaces whatever holds the position and leaves language, codec and audio settings alone, where
// register_input would refuse or recompute. Needs a non-null S and a position of 0 or more.
void Tbase_output_stream::set_input_at(TBase_stream* S, int pos) {
    if (Finput_sources.size() <= static_cast<std::size_t>(pos))
        Finput_sources.resize(static_cast<std::size_t>(pos) + 1, nullptr);
    Finput_sources[static_cast<std::size_t>(pos)] = S;
    S->Setoutput_stream(this);
}

// A fixed format is always encoded, even from a source already in that codec: source_copy is
// cleared first and can be set again in the automatic case alone. A stream outside a collection
// has no media type and is handled as audio.
void Tbase_output_stream::Apply_Audio_Settings() {
    if (Streams() && media_type() != kMediaAudio) return;
    source_copy = false;
    if (Faudio_format == af_automatic) {
        // A stream that starts at a later position takes its settings from there.
        if (!first_input()) return;
        ApplyAutomaticAudio();
    } else {
        for (const TFixedAudioFormat& fixed : kFixedAudioFormats)
            if (fixed.format == Faudio_format) {
                codec_id = fixed.codec;
                channels = fixed.channels;
                bit_rate = fixed.bit_rate;
            }
    }
    RefreshThumbLabel();
    // Passed on after each recalculation, or an input would stay marked for the earlier choice.
    // The early return above has no inputs to tell.
    for (TBase_stream* S : Finput_sources)
        if (S) S->Copy = source_copy;
}

// A compressed source that a DVD carries as it is (AC-3, MPEG audio, plain DTS at 48 kHz,
// every position with sound alike; the encoder gives the others silent frames of that format)
// is copied; anything else becomes AC-3. The decoder's sample format says nothing about a
// compressed bitstream (FFmpeg decodes AC-3 to float), so it is not asked.
void Tbase_output_stream::ApplyAutomaticAudio() {
    // Needs at least one input, which the caller has checked. Boosting needs decoded sound, so a
    // nonzero boost rules out the copy; CopyableCodec is asked last and so logs a refusal just
    // when boost and sample rate would have allowed copying.
    const TBase_stream& F = *first_input();
    channels = static_cast<std::uint8_t>(F.Channels);
    bool copy = Faudio_boost == 0 && F.SampleRate == 48'000 && CopyableCodec(F, Fno_dts);
    for (std::size_t i = 0; copy && i < Finput_sources.size(); ++i)
        if (Finput_sources[i] && !SameSource(F, *Finput_sources[i])) copy = false;
    source_copy = copy;
    if (copy) {
        codec_id = F.codec_id;
        const bool dtsHalfRate =
            F.codec_id == kCodecDts && F.FrameSize == 1024 && F.Bitrate == 768'000;
        bit_rate = dtsHalfRate ? 1'536'000 : F.Bitrate;
    } else {
        // The channel count stays the source's: six-channel PCM becomes six-channel AC-3 at
        // 448000, stereo goes to 192000.
        codec_id = kCodecAc3;
        bit_rate = F.Channels > 2 ? 448'000 : 192'000;
    }
}

// Recomputes the audio settings before writing them, as the inputs may have changed since, for
// instance through remove_input. A stream outside a collection adds no options.
void Tbase_output_stream::fill_options(TOptionLines& options) {
    const std::int32_t type = media_type();
    if (type == kMediaUnknown) return;
    if (type == kMediaVideo && bit_rate > 0) SetOption(options, "b", std::to_string(bit_rate));
    if (type == kMediaAudio) {
        Apply_Audio_Settings();
        // This filter never meets a raw copy, which needs a boost of 0.
        if (Faudio_boost > 0) {
            TGpAudioFilter chain;
            chain.Compressor()->SetEnabled(true);
            const double knots[] = {static_cast<double>(Faudio_boost)};
            chain.SetKnots(knots);
            options.push_back(chain.GetConfig());
        }
        SetOption(options, "ac", std::to_string(channels));
        SetOption(options, "ab", std::to_string(bit_rate));
        SetOption(options, "ar", "48000");
    }
    SetOption(options, "language", Flanguage);
    SetOption(options, "codec",
              source_copy ? std::string("raw") : std::string(CodecIdToName(codec_id)));
}

// A row with lcid 0 means the language is not known, and its name is left out: with a row named
// English, AC-3 and 6 channels give "English, AC3, 6 ch.", without it "AC3, 6 ch.".
std::string Tbase_output_stream::stream_description() const {
    const TISO639_Table& row = Iso639ByCode(Flanguage);
    const std::string languageName = row.lcid != 0 ? row.latin_name : "";
    if (codec_id == kCodecMpeg1Video) return "MPEG-1";
    if (codec_id == kCodecMpeg2Video) return "MPEG-2";
    if (codec_id == kCodecDvdSubtitle) return row.lcid != 0 ? languageName : "Subtitles";
    for (const TAudioDescription& audio : kAudioDescriptions)
        if (audio.codec == codec_id)
            return (row.lcid != 0 ? languageName + ", " : "") + audio.name + ", " +
                   std::to_string(channels) + " ch.";
    return "Unknown stream type";
}

// Fields are copied past the setters, so no sibling loses its default mark and nothing is
// recomputed. The inputs are not taken over, since an input links back to a single output stream;
// their positions are, as gaps.
void Tbase_output_stream::Assign(const Tbase_output_stream& source) {
    Flanguage = source.Flanguage;
    Fdefault_stream = source.Fdefault_stream;
    Fthumb_label = source.Fthumb_label;
    thumb_style = source.thumb_style;
    user_thumb = source.user_thumb;
    codec_id = source.codec_id;
    channels = source.channels;
    bit_rate = source.bit_rate;
    source_copy = source.source_copy;
    Fno_dts = source.Fno_dts;
    Faudio_format = source.Faudio_format;
    Faudio_boost = source.Faudio_boost;
    Finput_sources.assign(source.Finput_sources.size(), nullptr);
}

// After the move, the new index goes into the low bits of the inputs' stream ids and the upper
// bits stay. With a mask of 7, id 0x80 at index 2 becomes (0x80 & ~7) | 2 = 0x82.
void Tbase_output_stream::SetIndex(int value) {
    if (Tbase_output_streams* streams = Streams())
        streams->Move(static_cast<std::size_t>(Index()), static_cast<std::size_t>(value));
    for (TBase_stream* S : Finput_sources) {
        if (!S) continue;
        if (const TDvdStreamKind* kind = DvdStreamKind(S->stream_type))
            S->dest_stream_index = static_cast<std::uint8_t>(
                (S->dest_stream_index & ~kind->index_mask) | (value & kind->index_mask));
    }
}

const PropertyTable& Tbase_output_stream::Table() {
    using O = Tbase_output_stream;
    static const PropertyTable table(
        "Tbase_output_stream",
        {Prop("thumb_label", &O::thumb_label, &O::Setthumb_label),
         Prop("thumb_style", &O::thumb_style), Prop("user_thumb", &O::user_thumb),
         Prop("st_codec_id", &O::st_codec_id, &O::Setst_codec_id), Prop("channels", &O::channels),
         Prop("bit_rate", &O::bit_rate),
         Prop("default_stream", &O::default_stream, &O::Setdefault_stream),
         Prop("source_copy", &O::source_copy), Prop("language", &O::language, &O::Setlanguage),
         Prop("audio_format", &O::audio_format, &O::Setaudio_format),
         Prop("no_dts", &O::no_dts, &O::Setno_dts),
         Prop("audio_boost", &O::audio_boost, &O::Setaudio_boost)});
    return table;
}

// ---------------------------------------------------------------------------------------

Tbase_output_streams::Tbase_output_streams(TTitleset_output* owner, std::int32_t stream_type)
    : TSelectableCollection("Tbase_output_stream",
                            [] { return std::make_unique<Tbase_output_stream>(); }),
      FOwner(owner), Fstream_type(stream_type) {}

Tbase_output_streams::~Tbase_output_streams() {
    Clear();
}

// Null once the kind's limit is reached, so callers must check. A media type without a DVD kind
// has no limit.
Tbase_output_stream* Tbase_output_streams::Add() {
    const TDvdStreamKind* kind = DvdStreamKind(Fstream_type);
    if (kind && static_cast<int>(Count()) >= kind->limit) return nullptr;
    return static_cast<Tbase_output_stream*>(&AddItem());
}

Tbase_output_stream* Tbase_output_streams::Streams(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= Count()) return nullptr;
    return static_cast<Tbase_output_stream*>(&ItemAt(static_cast<std::size_t>(index)));
}

// Takes an index or a whole stream id, whose upper bits the mask removes: with a mask of 7, 0x82
// gives stream 2.
Tbase_output_stream* Tbase_output_streams::GetStreams(int index) const {
    const TDvdStreamKind* kind = DvdStreamKind(Fstream_type);
    return Streams(kind ? index & kind->index_mask : index);
}

void Tbase_output_streams::SetStreams(int index, const Tbase_output_stream& value) {
    if (Tbase_output_stream* item = GetStreams(index)) item->Assign(value);
}

// Searched from the end, so the last one wins should several be marked. The -1 for none makes
// default_stream_language answer an empty text.
int Tbase_output_streams::default_stream_index() const {
    for (int i = static_cast<int>(Count()) - 1; i >= 0; --i)
        if (Streams(i)->default_stream()) return i;
    return -1;
}

void Tbase_output_streams::Setdefault_stream_index(int value) {
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        Streams(i)->Setdefault_stream(i == value);
}

std::string Tbase_output_streams::default_stream_language() const {
    const Tbase_output_stream* stream = Streams(default_stream_index());
    return stream ? stream->language() : std::string();
}

bool Tbase_output_streams::has_default() const {
    return default_stream_index() >= 0;
}

bool Tbase_output_streams::Is_Gapless() const {
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        if (!Streams(i)->gapless()) return false;
    return true;
}

// The first stream of that language wins. Marks before it are cleared by the loop, those after it
// by Setdefault_stream. Without a match the collection is left with no default.
bool Tbase_output_streams::set_default(const std::string& language) {
    for (int i = 0; i < static_cast<int>(Count()); ++i) {
        if (Streams(i)->language() == language) {
            Streams(i)->Setdefault_stream(true);
            return true;
        }
        Streams(i)->Setdefault_stream(false);
    }
    return false;
}

// No stream changes place; SetIndex is called for its second half, which brings the inputs' stream
// ids into line with the present order, for example after a deletion.
void Tbase_output_streams::reindex() {
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        Streams(i)->SetIndex(i);
}

// The output stream goes when its list has no positions left; gaps still count as positions.
// output_freed tells the caller that the indexes of later streams have moved down by one.
bool Tbase_output_streams::remove_input(int index, TBase_stream* S, bool* output_freed) {
    if (output_freed) *output_freed = false;
    Tbase_output_stream* stream = Streams(index);
    if (!stream || !stream->remove_input(S)) return false;
    if (stream->input_sources().empty()) {
        Delete(static_cast<std::size_t>(index));
        if (output_freed) *output_freed = true;
    }
    return true;
}

// One level deep: a second push replaces the first. The copy holds settings but no inputs, so the
// streams can be rebuilt before Pop_State.
void Tbase_output_streams::Push_State() {
    if (!FPushedState) FPushedState = std::make_unique<Tbase_output_streams>(FOwner, Fstream_type);
    FPushedState->Assign(*this);
}

// Kept settings are matched to the present streams by index, and streams beyond the shorter list
// keep what they have. With audio_reset the project's audio settings are applied instead and the
// language is left alone. The kept state is used once: a second call does nothing.
void Tbase_output_streams::Pop_State(bool audio_reset) {
    if (!FPushedState) return;
    const auto* titleset = FOwner ? dynamic_cast<const Tinput_titleset*>(FOwner->Owner()) : nullptr;
    const Tinput_titlesets* T = titleset ? titleset->Title_sets() : nullptr;
    const int count = static_cast<int>(std::min(Count(), FPushedState->Count()));
    for (int i = 0; i < count; ++i) {
        Tbase_output_stream& item = *Streams(i);
        const Tbase_output_stream& kept = *FPushedState->Streams(i);
        if (kept.user_thumb) {
            item.Setthumb_label(kept.thumb_label());
            item.thumb_style = kept.thumb_style;
            // Set here as well because the setter returns early when the label is already the
            // same. It must precede the audio setters, whose RefreshThumbLabel would otherwise
            // replace the label.
            item.user_thumb = true;
        }
        if (audio_reset && T) {
            item.Setaudio_format(T->audio_format);
            item.Setaudio_boost(T->audio_boost);
            item.Setno_dts(T->No_DTS);
        } else {
            item.Setaudio_format(kept.audio_format());
            item.Setaudio_boost(kept.audio_boost());
            item.Setno_dts(kept.no_dts());
            item.Setlanguage(kept.language());
        }
        // A missing mark is not carried over: if no stream was the default before, the present
        // default stands.
        if (kept.default_stream()) item.Setdefault_stream(true);
    }
    FPushedState.reset();
}

void Tbase_output_streams::Assign(const Tbase_output_streams& source) {
    Clear();
    Fstream_type = source.Fstream_type;
    for (int i = 0; i < static_cast<int>(source.Count()); ++i)
        static_cast<Tbase_output_stream&>(AddItem()).Assign(*source.Streams(i));
}

// ---------------------------------------------------------------------------------------

TTitleset_output::TTitleset_output(TPersistent* owner)
    : FOwner(owner), Fsubtitle(std::make_unique<Tbase_output_streams>(this, kMediaSubtitle)),
      Faudio(std::make_unique<Tbase_output_streams>(this, kMediaAudio)),
      Fvideo(std::make_unique<Tbase_output_streams>(this, kMediaVideo)) {}

Tbase_output_streams* TTitleset_output::Getostreams(std::int32_t media_type) const {
    switch (media_type) {
    case kMediaVideo:
        return Fvideo.get();
    case kMediaAudio:
        return Faudio.get();
    case kMediaSubtitle:
        return Fsubtitle.get();
    }
    return nullptr;
}

// With a base of 0x80, a limit of 8 and a mask of 7, id 0x83 is in range and gives index 3. Null
// when no kind covers the id or no stream has that index.
Tbase_output_stream* TTitleset_output::find_stream(int id) const {
    for (const TDvdStreamKind& kind : kDvdStreamKinds)
        if (id >= kind.base && id < kind.base + kind.limit)
            return Getostreams(kind.media_type)->GetStreams(id & kind.index_mask);
    return nullptr;
}

// Deleting the streams also unlinks their inputs, where clear_inputs keeps the streams and empties
// their positions.
void TTitleset_output::Clear() {
    Fvideo->Clear();
    Faudio->Clear();
    Fsubtitle->Clear();
}

void TTitleset_output::clear_inputs() {
    for (const Tbase_output_streams* streams : {Fvideo.get(), Faudio.get(), Fsubtitle.get()})
        for (int i = 0; i < static_cast<int>(streams->Count()); ++i)
            streams->Streams(i)->clear_inputs();
}

bool TTitleset_output::Is_GapLess() const {
    return Fvideo->Is_Gapless() && Faudio->Is_Gapless() && Fsubtitle->Is_Gapless();
}

bool TTitleset_output::is_src_res_constant() const {
    int W = 0, H = 0;
    return Fvideo->Count() > 0 && is_src_res_equal(W, H);
}

// Looks at the first video stream and hands out the first size found, also when a later one
// differs. W stays -1 until a source is seen, so a stream of gaps answers true with W at -1 and H
// unchanged.
bool TTitleset_output::is_src_res_equal(int& W, int& H) const {
    const Tbase_output_stream* video = Fvideo->Streams(0);
    if (!video) return false;
    W = -1;
    for (const TBase_stream* S : video->input_sources()) {
        const auto* source = dynamic_cast<const Tinput_stream*>(S);
        if (!source) continue;
        if (W == -1) {
            W = source->Width;
            H = source->Height;
        } else if (source->Width != W || source->Height != H) {
            return false;
        }
    }
    return true;
}

// The lists run in parallel: an input equal to old[k] gives way to updated[k]. With old {A, B} and
// updated {C}, A becomes C and B stays, having no partner. Positions and settings are kept, since
// set_input_at recomputes nothing; a partner must not be null.
void TTitleset_output::remap_input_streams(const std::vector<TBase_stream*>& old,
                                           const std::vector<TBase_stream*>& updated) {
    for (const Tbase_output_streams* streams : {Fvideo.get(), Faudio.get(), Fsubtitle.get()})
        for (int i = 0; i < static_cast<int>(streams->Count()); ++i) {
            Tbase_output_stream& out = *streams->Streams(i);
            const int positions = static_cast<int>(out.input_sources().size());
            for (int pos = 0; pos < positions; ++pos) {
                TBase_stream* S = out.input_at(pos);
                const auto at = std::find(old.begin(), old.end(), S);
                if (!S || at == old.end() ||
                    static_cast<std::size_t>(at - old.begin()) >= updated.size())
                    continue;
                // The replaced stream must not keep a link the output stream no longer knows.
                if (S->output_stream() == &out) S->Setoutput_stream(nullptr);
                out.set_input_at(updated[static_cast<std::size_t>(at - old.begin())], pos);
            }
        }
}

// The target's former streams are deleted, which unlinks their inputs, and the copies start with
// gaps where the source has inputs.
void TTitleset_output::Assign(const TTitleset_output& source) {
    Fvideo->Assign(*source.Fvideo);
    Faudio->Assign(*source.Faudio);
    Fsubtitle->Assign(*source.Fsubtitle);
}

const PropertyTable& TTitleset_output::Table() {
    using T = TTitleset_output;
    static const PropertyTable table(
        "TTitleset_output",
        {Prop("video", &T::Fvideo), Prop("audio", &T::Faudio), Prop("subtitle", &T::Fsubtitle)});
    return table;
}

} // namespace pelvor
