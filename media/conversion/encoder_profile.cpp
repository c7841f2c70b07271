/*
 * Keeps a profile's video, audio and subtitle settings as lists of option lines and corrects them
 * whenever they are read. The text setters only split and store. The text getters and
 * EncoderProfile first run Adjust, which rewrites the stored list in place to suit the file
 * extension, the codec and the compatibility switches. RawProfile, RemuxProfile, VideoCodec and
 * AssignTo take the lists as they stand, so what they see depends on whether an adjusting read
 * came before. Corrections go through Force, which overwrites, or Default, which fills gaps.
 */
#include "media/conversion/encoder_profile.h"
#include "media/conversion/profile_codecs.h"

extern "C" {
#include <libavcodec/codec_desc.h>
}

#include "foundation/unicode_text.h"
#include "media/conversion/encoder_templates.h"
#include "media/ffmpeg_names.h"
#include "platform/user_folders.h"

namespace pelvor {

using namespace profile_codecs;

namespace {

constexpr std::size_t kMaxExtensionBytes = 255;

bool SameText(std::string_view a, std::string_view b) {
    return CompareIgnoringCase(a, b) == 0;
}

bool ExtensionIsOneOf(std::string_view extension, std::initializer_list<std::string_view> list) {
    for (std::string_view candidate : list)
        if (SameText(extension, candidate)) return true;
    return false;
}

// The text of a list: every line followed by a line break.
std::string LinesToText(const TOptionLines& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Lines split at LF, CR LF or CR; a last empty line is no line.
TOptionLines TextToLines(std::string_view text) {
    TOptionLines lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        // An empty line between two breaks is kept as an empty entry.
        lines.emplace_back(text.substr(start, end - start));
        // Steps over the LF of a CR LF pair. In "a\r\nb" the end moves from 1 to 2 and the next
        // line starts at 3; without this an empty line would appear between the two.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() &&
            text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

// At most `limit` bytes, never cutting a UTF-8 sequence.
std::string CutUtf8(std::string text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    // text[end] is the first byte to be dropped. While it is a continuation byte the cut moves
    // back to the sequence's lead byte, which goes too: with a limit of 4, "abc" and a two-byte
    // letter become "abc".
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

// The codec a list names, None for "raw", none or an unknown name.
TCodecID ListCodec(const TOptionLines& list) {
    return CodecIdFromName(OptionText(list, "codec"));
}

// A codec that only ever writes pictures as they are (FFV1, HuffYUV, PNG): cutting the
// source's layout down to 4:2:0 for it would lose what it exists to keep.
bool LosslessOnly(TCodecID codec) {
    // Codecs such as H.264 carry both properties and count as lossy here. A codec without a
    // descriptor, None included, also gives false.
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(CodecIdToFFmpeg(codec));
    return descriptor && (descriptor->props & AV_CODEC_PROP_LOSSLESS) &&
           !(descriptor->props & AV_CODEC_PROP_LOSSY);
}

// An unknown codec name still counts as encoding, although ListCodec gives None for it.
bool HasEncodingCodec(const TOptionLines& list) {
    std::string codec;
    return OptionValue(list, "codec", codec) && !codec.empty() && !SameText(codec, "raw");
}

// Sets or, with an empty value, removes a line.
void StoreOption(TOptionLines& list, std::string_view name, std::string_view value) {
    if (value.empty())
        RemoveOption(list, name);
    else
        SetOption(list, name, value);
}

// Sets one option of a list. "flags" takes a signed flag: "+name" is appended to the
// current flags unless the list holds it anywhere, "-name" removes every "+name" from them.
// Other names are set when `forced` or when the list has no value for them; an empty value
// removes the line.
void SetProfileOption(TOptionLines& list, std::string_view name, std::string_view value,
                      bool forced) {
    const bool signed_flag =
        SameText(name, "flags") && !value.empty() && (value[0] == '+' || value[0] == '-');
    if (!signed_flag) {
        // A "flags" value without a sign also comes this way and replaces the whole line.
        if (forced || OptionText(list, name).empty()) StoreOption(list, name, value);
        return;
    }
    std::string flags = OptionText(list, "flags");
    if (value[0] == '+') {
        if (LinesToText(list).find(value) != std::string::npos) return;
        flags += value;
    } else {
        // The "-name" itself is never stored. From "+cgop+global_header", "-global_header" leaves
        // "+cgop"; from "+global_header" alone it leaves nothing, and StoreOption then removes the
        // line.
        const std::string added = "+" + std::string(value.substr(1));
        for (std::size_t at = flags.find(added); at != std::string::npos; at = flags.find(added))
            flags.erase(at, added.size());
    }
    StoreOption(list, "flags", flags);
}

void Force(TOptionLines& list, std::string_view name, std::string_view value) {
    SetProfileOption(list, name, value, true);
}
// For a signed flag this does the same as Force, because SetProfileOption looks at `forced` only
// for other values: the flag joins those already there.
void Default(TOptionLines& list, std::string_view name, std::string_view value) {
    SetProfileOption(list, name, value, false);
}

} // namespace

// Replaces the "+sgop" setting of flags2 by the strict_gop flag of mpv_flags. Only a value of
// exactly "+sgop" is removed, and mpv_flags that already have a value are kept as they are, since
// appending works for "flags" alone.
void UseStrictGopSwitch(TOptionLines& video) {
    if (OptionText(video, "flags2") == "+sgop") RemoveOption(video, "flags2");
    Default(video, "mpv_flags", "+strict_gop");
}

std::filesystem::path CustomProfilesFolder() {
    return platform::AppDataFolder() / "custom_profiles";
}

TOptionLines OptionLinesFromDelimitedText(std::string_view text, char delimiter) {
    TOptionLines lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        // After the last delimiter find gives npos, which min turns into the text's size; start
        // then passes the size and the loop ends. Empty pieces are dropped, so "a||b" split at '|'
        // gives two lines.
        const std::size_t end = std::min(text.find(delimiter, start), text.size());
        if (end > start) lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

TZELEncoderContext::TZELEncoderContext() = default;
TZELEncoderContext::~TZELEncoderContext() = default;

// Built once, on the first call. The profile properties are bound to the adjusting getters, so
// reading one through the table can change the stored list.
const PropertyTable& TZELEncoderContext::Table() {
    using C = TZELEncoderContext;
    static const PropertyTable table(
        "TZELEncoderContext",
        {
            Prop("Description", &C::Description, &C::SetDescription, std::string()),
            Prop("DefaultFileExtension", &C::DefaultFileExtension, &C::SetDefaultFileExtension,
                 std::string()),
            Prop("ContextName", &C::ContextName, &C::SetContextName,
                 std::string("New encoder context")),
            Prop("VideoProfile", &C::VideoProfile, &C::SetVideoProfile),
            Prop("AudioProfile", &C::AudioProfile, &C::SetAudioProfile),
            Prop("SubtitleProfile", &C::SubtitleProfile, &C::SetSubtitleProfile),
            Prop("ImageIndex", &C::ImageIndex, &C::SetImageIndex, std::int32_t{-1}),
        });
    return table;
}

void TZELEncoderContext::SetDefaultFileExtension(const std::string& value) {
    // Everything up to the first dot goes: "*.mkv" becomes "mkv" and "a.b.c" becomes "b.c". The
    // comparisons elsewhere expect an extension without its dot.
    const std::size_t dot = value.find('.');
    FDefaultFileExtension =
        CutUtf8(dot == std::string::npos ? value : value.substr(dot + 1), kMaxExtensionBytes);
}

std::string TZELEncoderContext::VideoProfile() const {
    Adjust(AVMEDIA_TYPE_VIDEO);
    return LinesToText(FVideoProfile);
}
void TZELEncoderContext::SetVideoProfile(const std::string& text) {
    FVideoProfile = TextToLines(text);
}
std::string TZELEncoderContext::AudioProfile() const {
    Adjust(AVMEDIA_TYPE_AUDIO);
    return LinesToText(FAudioProfile);
}
void TZELEncoderContext::SetAudioProfile(const std::string& text) {
    FAudioProfile = TextToLines(text);
}
std::string TZELEncoderContext::SubtitleProfile() const {
    Adjust(AVMEDIA_TYPE_SUBTITLE);
    return LinesToText(FSubtitleProfile);
}
void TZELEncoderContext::SetSubtitleProfile(const std::string& text) {
    FSubtitleProfile = TextToLines(text);
}

// Const, yet it hands out a writable list, because the const getters adjust what they return.
// Other media types give null, which callers must check.
TOptionLines* TZELEncoderContext::ListOf(AVMediaType media_type) const {
    switch (media_type) {
    case AVMEDIA_TYPE_VIDEO:
        return &FVideoProfile;
    case AVMEDIA_TYPE_AUDIO:
        return &FAudioProfile;
    case AVMEDIA_TYPE_SUBTITLE:
        return &FSubtitleProfile;
    default:
        return nullptr;
    }
}

// The caller gets the stored list itself, not a copy. Edits persist, but the next adjusting read
// sets the forced options again.
TOptionLines* TZELEncoderContext::EncoderProfile(AVMediaType media_type) {
    Adjust(media_type);
    return ListOf(media_type);
}

const TOptionLines* TZELEncoderContext::RawProfile(AVMediaType media_type) const {
    return ListOf(media_type);
}

void TZELEncoderContext::Adjust(AVMediaType media_type) const {
    TOptionLines* list = ListOf(media_type);
    if (!list) return;
    // Matroska and MP4 keep the codec headers in the container.
    Force(*list, "flags",
          ExtensionIsOneOf(FDefaultFileExtension, {"mkv", "mp4"}) ? "+global_header"
                                                                  : "-global_header");
    // The codec rules are skipped for a list with no codec or "raw"; the header flag above is
    // applied to those lists too.
    if (media_type == AVMEDIA_TYPE_AUDIO && HasEncodingCodec(FAudioProfile)) AdjustAudio();
    if (media_type == AVMEDIA_TYPE_VIDEO && HasEncodingCodec(FVideoProfile)) AdjustVideo();
}

// AVI players of the built-in templates take AC-3 rather than MP2, and, asked for high
// compatibility, MP2 rather than AAC.
void TZELEncoderContext::AdjustAudio() const {
    const bool plain_avi = !CustomContext() && SameText(FDefaultFileExtension, "avi");
    // Read once, so an MP2 put in for AAC below is not then turned into AC-3. AC-3 has no branch
    // of its own: once put in, it stays when HighAudioCompatibility changes later.
    const TCodecID codec = ListCodec(FAudioProfile);
    if (codec == kMp2) {
        if (plain_avi && !HighAudioCompatibility) {
            Force(FAudioProfile, "codec", "CODEC_ID_AC3");
            Force(FAudioProfile, "profile", "1");
        } else {
            // The empty value removes the line, so a profile left over from another codec does not
            // stay with MP2.
            Force(FAudioProfile, "profile", "");
        }
    } else if (codec == kAac) {
        if (plain_avi && HighAudioCompatibility) {
            Force(FAudioProfile, "codec", "CODEC_ID_MP2");
            Force(FAudioProfile, "profile", "");
        } else {
            Force(FAudioProfile, "profile", "1");
        }
    }
}

void TZELEncoderContext::AdjustVideo() const {
    TOptionLines& video = FVideoProfile;
    // Players expect 4:2:0; a lossless codec takes the source's layout (the encode's defaults).
    // The pixels' shape is left to the encode, which keeps the source's where it keeps its
    // size: square pixels would squeeze an anamorphic picture.
    if (!LosslessOnly(ListCodec(video))) Default(video, "pix_fmt", "yuv420p");
    if (SameText(FDefaultFileExtension, "avi")) {
        // FFmpeg's H.264 encoders know the profiles as "main" and "high".
        const TCodecID codec = ListCodec(video);
        // The swap works both ways: changing HighVideoCompatibility turns MPEG-4 into MS MPEG-4 v3
        // and back at the next read.
        if (codec == kMpeg4 && HighVideoCompatibility)
            Force(video, "codec", "CODEC_ID_MSMPEG4V3");
        else if (codec == kMsMpeg4v3 && !HighVideoCompatibility)
            Force(video, "codec", "CODEC_ID_MPEG4");
        else if (codec == kH264)
            Force(video, "profile", HighVideoCompatibility ? "main" : "high");
    }
    if (SameText(FDefaultFileExtension, "mp3")) Force(video, "single_track_container", "1");

    // Read again because the AVI rules may have replaced the codec. An MPEG-4 list changed to MS
    // MPEG-4 v3 must take that codec's options below, not MPEG-4's profile.
    const TCodecID codec = ListCodec(video);
    if (codec == kMpeg2Video) {
        // These are defaults, so values the profile already holds win; only the closed-GOP flag is
        // added to existing flags.
        Default(video, "flags", "+cgop");
        UseStrictGopSwitch(video);
        Default(video, "strict", "normal");
        // So high that scene changes in effect insert no key frames, which FFmpeg's encoder does
        // not combine with closed GOPs. Key frames then follow the GOP length in "g".
        Default(video, "sc_threshold", "1000000000");
        Default(video, "g", "12");
        Default(video, "rc_eq", "tex^qComp");
        Default(video, "bf", "2");
        Default(video, "rc_init_occupancy", "1468006");
    } else if (codec == kMpeg4) {
        Force(video, "profile", "15");
    } else if (codec == kMsMpeg4v3) {
        Force(video, "flags", "+loop");
        Force(video, "mbd", "bits");
    } else if (codec == kH264) {
        // Forced, so a preset in the profile is overwritten, or removed for the CUDA encoder.
        // CUDAEncoderEnabled is false for an HQ profile, which therefore gets "slow" even with the
        // CUDA switch on.
        Force(video, "preset", CUDAEncoderEnabled() ? "" : IsHQProfile() ? "slow" : "fast");
    }
}

// The template owning the collection comes before the context's own FTemplate, which AssignTo
// creates for copies. Null when there is neither.
TZELEncoderTemplate* TZELEncoderContext::Template() const {
    if (const auto* owner = dynamic_cast<const TZELEncoderContextCollection*>(Collection()))
        if (owner->Owner()) return owner->Owner();
    return FTemplate.get();
}

std::string TZELEncoderContext::TemplateName() const {
    if (const auto* owner = dynamic_cast<const TZELEncoderContextCollection*>(Collection()))
        if (owner->Owner()) return owner->Owner()->TemplateName;
    return FTemplateName;
}

// The stored switch is only a wish: it counts for H.264 profiles that are not HQ.
bool TZELEncoderContext::CUDAEncoderEnabled() const {
    return FCUDAEncoderEnabled && CUDASupported() && !IsHQProfile();
}

// Counts lines of any kind: a list holding only flags is not empty.
bool TZELEncoderContext::Empty() const {
    return FVideoProfile.empty() && FAudioProfile.empty() && FSubtitleProfile.empty();
}

bool TZELEncoderContext::IsHQProfile() const {
    // The asterisks are literal and the case matters. The mark lives in the context's name, so
    // renaming a context can change its H.264 preset and its use of CUDA.
    return FContextName.find("*HQ*") != std::string::npos;
}

TCodecID TZELEncoderContext::VideoCodec() const {
    return ListCodec(FVideoProfile);
}

bool TZELEncoderContext::CUDASupported() const {
    return VideoCodec() == kH264;
}

// For the three known media types this is the opposite of HasEncodingCodec, so an unknown codec
// name is not a remux; other types give false.
bool TZELEncoderContext::RemuxProfile(AVMediaType media_type) const {
    const TOptionLines* list = ListOf(media_type);
    if (!list) return false;
    std::string codec;
    return !OptionValue(*list, "codec", codec) || codec.empty() || SameText(codec, "raw");
}

bool TZELEncoderContext::SupportFeature(E_ContextFeature feature) const {
    const std::string& extension = FDefaultFileExtension;
    switch (feature) {
    case To_MultipleAudioStreamsSupport:
        return ExtensionIsOneOf(extension, {"mkv", "avi", "vob", "ifo"});
    case To_MultipleSubtitleStreamsSupport:
        // Only an absent or empty codec rules subtitles out; "raw" passes.
        return !OptionText(FSubtitleProfile, "codec").empty() &&
               ExtensionIsOneOf(extension, {"mkv", "vob", "ifo"});
    case To_DVDMenuSupport:
        return SameText(extension, "ifo");
    case To_ChaptersSupport:
        return ExtensionIsOneOf(extension, {"mkv", "ifo"});
    }
    return false;
}

void TZELEncoderContext::AssignTo(TZELEncoderContext& Dst) const {
    if (&Dst == this) return;
    // Takes the resolved name, not the FTemplateName member, since a context in an owned
    // collection gets its name from the owner and the copy may stand outside that collection.
    Dst.FTemplateName = TemplateName();
    Dst.FContextName = FContextName;
    Dst.FDefaultFileName = FDefaultFileName;
    Dst.FDefaultFileExtension = FDefaultFileExtension;
    Dst.FVideoProfile = FVideoProfile;
    Dst.FAudioProfile = FAudioProfile;
    Dst.FSubtitleProfile = FSubtitleProfile;
    Dst.HighAudioCompatibility = HighAudioCompatibility;
    Dst.HighVideoCompatibility = HighVideoCompatibility;
    Dst.FCUDAEncoderEnabled = FCUDAEncoderEnabled;
    // The copy gets a template of its own, filled field by field, so it does not depend on the
    // lifetime of the source's. An existing one is reused, and keeps its values when the source
    // has no template.
    if (!Dst.FTemplate) Dst.FTemplate = std::make_unique<TZELEncoderTemplate>();
    if (const TZELEncoderTemplate* source = Template()) {
        Dst.FTemplate->TemplateName = source->TemplateName;
        Dst.FTemplate->ImageIndex = source->ImageIndex;
        Dst.FTemplate->SoftwareMode = source->SoftwareMode;
    }
}

} // namespace pelvor
