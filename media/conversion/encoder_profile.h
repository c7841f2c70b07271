// An encoder profile: a named set of three option lists ("name=value" lines), one each for
// the video, audio and subtitle streams of an output file, with the output's extension and
// the data the profile menus show. Profiles sit in templates (encoder_templates.h), or stand
// alone (one built in code, or the converter's own copy).
//
// Reading a list (EncoderProfile, VideoProfile, ...) first adjusts it in place to the
// extension, the codec and the compatibility switches, so what a caller reads is also what is
// copied and saved afterwards. The bit-rate estimates and feature questions read the lists as
// they stand.
//
// Custom profiles are XML files in CustomProfilesFolder(): root "Doravel_profile", one
// element "ZEL_custom_profile", one element per published property (each list as one text
// of lines).
#pragma once

extern "C" {
#include <libavutil/avutil.h>
}

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "foundation/declared_properties.h"
#include "foundation/selectable_collection.h"
#include "media/codec_id_dictionary.h"
#include "media/encoding/option_lines.h"

namespace pelvor {

// The kind of device or format a template targets.
enum E_SoftwareMode : std::uint8_t {
    Sm_Unknown,
    Sm_DVD,
    Sm_PS3,
    Sm_XBOX360,
    Sm_Apple,
    Sm_AVI,
    Sm_Smartphone,
    Sm_MKV,
    Sm_User,
    Sm_MP3,
};
inline constexpr std::string_view kSoftwareModeNames[] = {
    "Sm_Unknown", "Sm_DVD",        "Sm_PS3", "Sm_XBOX360", "Sm_Apple",
    "Sm_AVI",     "Sm_Smartphone", "Sm_MKV", "Sm_User",    "Sm_MP3"};
constexpr std::span<const std::string_view> EnumNames(E_SoftwareMode) {
    return kSoftwareModeNames;
}
using E_SoftwareModes = TSet<E_SoftwareMode>;

enum E_ContextFeature {
    To_MultipleAudioStreamsSupport,
    To_MultipleSubtitleStreamsSupport,
    To_DVDMenuSupport,
    To_ChaptersSupport,
};

class TZELEncoderTemplate;

// "custom_profiles" in the user's data folder.
std::filesystem::path CustomProfilesFolder();

// Option lines from a text of "name=value" items separated by `delimiter` ("ar=44100,ac=2").
TOptionLines OptionLinesFromDelimitedText(std::string_view text, char delimiter);

// Strict GOPs were once "flags2=+sgop", which FFmpeg no longer parses and refuses to open the
// encoder with: such a line goes, and an MPEG-2 list without "mpv_flags" gets today's switch.
void UseStrictGopSwitch(TOptionLines& video);

class TZELEncoderContext : public TSelectableCollectionItem {
public:
    // ImageIndex of a custom profile.
    static constexpr std::int32_t kCustomImageIndex = 6;

    TZELEncoderContext();
    ~TZELEncoderContext() override;
    TZELEncoderContext(const TZELEncoderContext&) = delete;
    TZELEncoderContext& operator=(const TZELEncoderContext&) = delete;

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

    // Published: what a custom profile file stores.
    const std::string& Description() const { return FDescription; }
    void SetDescription(const std::string& value) { FDescription = value; }
    // Stored without the dot: the text after the first "." (all of it without one), at most
    // 255 bytes.
    const std::string& DefaultFileExtension() const { return FDefaultFileExtension; }
    void SetDefaultFileExtension(const std::string& value);
    const std::string& ContextName() const { return FContextName; }
    void SetContextName(const std::string& value) { FContextName = value; }
    // The adjusted lists as one text of lines; writing replaces the lines.
    std::string VideoProfile() const;
    void SetVideoProfile(const std::string& text);
    std::string AudioProfile() const;
    void SetAudioProfile(const std::string& text);
    std::string SubtitleProfile() const;
    void SetSubtitleProfile(const std::string& text);
    std::int32_t ImageIndex() const { return FImageIndex; }
    void SetImageIndex(std::int32_t value) { FImageIndex = value; }

    // The adjusted list of a media type (video, audio, subtitle); null for the others.
    TOptionLines* EncoderProfile(AVMediaType media_type);
    // The list as it stands, without adjusting; null for other media types.
    const TOptionLines* RawProfile(AVMediaType media_type) const;

    // The owning template when the profile sits in a template's collection, else the
    // profile's own detached copy (null until an assignment made one).
    TZELEncoderTemplate* Template() const;
    std::string TemplateName() const;

    bool Dummy = false; // the "add a custom profile" entry of the menus
    bool HighVideoCompatibility = false;
    bool HighAudioCompatibility = false;
    const std::string& CustomFilename() const { return FCustomFilename; }
    bool CUDAEncoderEnabled() const;
    void SetCUDAEncoderEnabled(bool value) { FCUDAEncoderEnabled = value; }
    const std::string& DefaultFileName() const { return FDefaultFileName; }
    void SetDefaultFileName(const std::string& value) { FDefaultFileName = value; }

    bool CustomContext() const { return FImageIndex == kCustomImageIndex; }
    bool Empty() const;
    // The name holds "*HQ*", stars included.
    bool IsHQProfile() const;
    // The video codec is H.264.
    bool CUDASupported() const;
    // The list of that type copies its streams: codec "raw" or none.
    bool RemuxProfile(AVMediaType media_type) const;
    bool SupportFeature(E_ContextFeature feature) const;

    // Bit rates in bits per second (encoder_profile_bitrates.cpp). A size of 0 is taken from
    // the video list; missing values make the estimate 0.
    std::int64_t AverageBitrate(int width, int height) const;
    // From an input file of `file_size` bytes lasting `duration` seconds whose video codec is
    // `codec_id`; 0 without a positive duration.
    std::int64_t AverageBitrate(TCodecID codec_id, std::int64_t file_size, double duration) const;
    std::int64_t MaxVideoBitrate() const;
    std::int64_t LowBitrateLimit() const;
    std::int64_t MinBitrate() const;

    // Copies names, extension, lists (as they stand), switches and the template's identity;
    // not Description, ImageIndex, Dummy or CustomFilename.
    void AssignTo(TZELEncoderContext& Dst) const;

    // Reads a custom profile file: the lists are cleared first. True, with CustomFilename
    // set, when the file is a profile file whose values all read; false, with it cleared,
    // otherwise.
    bool LoadFromXML(const std::filesystem::path& aFileName);
    // Writes the profile to `aFileName`, else to CustomFilename (both replaced atomically),
    // else to a new file named after ContextName in CustomProfilesFolder() that does not
    // exist yet (P.xml, then P_1.xml ...). False when it could not be written.
    bool SaveToXML(const std::filesystem::path& aFileName = {});

private:
    TOptionLines* ListOf(AVMediaType media_type) const;
    void Adjust(AVMediaType media_type) const;
    void AdjustAudio() const;
    void AdjustVideo() const;
    TCodecID VideoCodec() const;

    // Reading adjusts the lists, also through the const property getters.
    mutable TOptionLines FSubtitleProfile;
    mutable TOptionLines FAudioProfile;
    mutable TOptionLines FVideoProfile;
    std::string FContextName = "New encoder context";
    std::string FDefaultFileName;
    std::string FTemplateName;
    std::string FDefaultFileExtension;
    std::string FDescription;
    std::unique_ptr<TZELEncoderTemplate> FTemplate;
    std::int32_t FImageIndex = -1;
    std::string FCustomFilename;
    bool FCUDAEncoderEnabled = false;
};

} // namespace pelvor
