// What a title set needs before it is encoded: the room its audio and sub-pictures leave
// the video, the sectors everything but the video takes, the video rate that fills the
// target size, and the encoder's option lists.
#include <algorithm>
#include <cmath>

#include "dvd/authoring/input_titleset.h"
#include "foundation/debug_out.h"
#include "foundation/log.h"
#include "media/conversion/encoder_profile.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace pelvor {
namespace {

// The build stops if the codec number kept here ever differs from FFmpeg's own, since the pack
// table below finds its DVD PCM row by that number.
static_assert(kCodecPcmDvd == TCodecID{AV_CODEC_ID_PCM_DVD});

// In bits per second, for video, audio and sub-pictures together; max_output_video_bitrate gives
// the video what the others leave of it.
constexpr std::int64_t kMaxMuxRate = 9'800'000;
constexpr std::int64_t kSubpictureRate = 8'000;
constexpr std::int64_t kSectorBytes = 2'048;
// One unit of the target size is 1,024,000 bytes, so a target of 4,400 stands for 4,505,600,000
// bytes.
constexpr double kBytesPerTargetMb = 1'024.0 * 1'000;

std::int64_t RoundToWhole(double value) {
    return static_cast<std::int64_t>(std::nearbyint(value));
}

// Rounds up, because a partly filled sector still takes a whole one: 2,017 bytes at 2,016 per
// sector take 2 sectors, and 0 bytes take none. The payload must be above zero.
std::int64_t SectorsFor(std::int64_t bytes, std::int64_t payload) {
    return (bytes + payload - 1) / payload;
}

// The bytes an audio pack carries of each codec, and what a stream adds before packing.
struct TAudioPackPayload {
    TCodecID codec;
    // Added once to the byte count of the whole stream, not once per sector.
    std::int64_t header_bytes;
    std::int64_t payload;
};
constexpr TAudioPackPayload kAudioPackPayloads[] = {
    {kCodecPcmS16be, 0, 2'008}, {kCodecPcmDvd, 0, 2'008}, {kCodecMp2, 3, 2'020},
    {kCodecAc3, 3, 2'016},      {kCodecDts, 0, 2'012},
};

// Sectors of an audio stream of `bytes`.
std::int64_t AudioSectors(TCodecID codec, std::int64_t bytes) {
    for (const TAudioPackPayload& row : kAudioPackPayloads)
        if (row.codec == codec) return SectorsFor(bytes + row.header_bytes, row.payload);
    DebugOutFmt("Invalid audio output format %s", std::string(CodecIdToName(codec)));
    return bytes;
}

// Lowest rate (Mbit/s) of each preset, by output resolution.
struct TPresetThresholds {
    // Each row must fall from left to right, since Recommended_encoder_preset takes the first
    // threshold that the rate reaches.
    float short_project, medium_project, long_project, verylong_project;
};
// Rows are picked by the numeric value of the resolution mode, so their order must follow that
// enumeration; the last row also serves any higher value.
constexpr TPresetThresholds kPresetThresholds[] = {
    {6.7F, 3.045F, 1.523F, 0.6F},   // ORM_FULL_D1
    {6.5F, 3.008F, 1.504F, 0.595F}, // ORM_BROADCAST_D1
    {3.769F, 2.16F, 1.08F, 0.4F},   // ORM_HALF_D1
    {2.4F, 1.46F, 0.73F, 0.3F},     // ORM_SIF
    {6.2F, 3.045F, 1.523F, 0.6F},   // ORM_AUTOMATIC
};

// What DVD players and the mux rate ask of an MPEG-2 stream, in FFmpeg's names.
constexpr std::pair<std::string_view, std::string_view> kDvdVideoOptions[] = {
    {"pix_fmt", "yuv420p"},
    {"flags", "+cgop"},
    {"strict", "normal"},
    {"sc_threshold", "1000000000"},
    {"rc_eq", "tex^qComp"},
    {"bf", "2"},
    {"bt", "9800000"},
    {"bufsize", "1835008"}, // the VBV buffer, 224 KiB
    {"rc_init_occupancy", "1468006"},
    {"scplx_mask", "0.2"},
    {"qblur", "0.3"},
    {"qcomp", "0.7"},
    {"motion_est", "epzs"},
    {"cmp", "2"},
    {"subcmp", "2"},
    {"dc", "0"},
    {"mbd", "rd"},
    {"trellis", "2"},
};

// The lower the rate a preset stands for, the higher the smallest quantiser the encoder may use.
// The shorter presets, and any value not named here, get "1".
std::string_view QminOf(TVideoEncoderPreset preset) {
    switch (preset) {
    case VEP_MEDIUM_PROJECT:
        return "2";
    case VEP_LONG_PROJECT:
    case VEP_VERYLONG_PROJECT:
        return "3";
    default:
        return "1";
    }
}

} // namespace

std::int64_t Tinput_titleset::output_audio_bitrate() const {
    std::int64_t total = 0;
    for (int i = 0; i < static_cast<int>(Foutput->audio().Count()); ++i)
        total += Foutput->audio().Streams(i)->bit_rate;
    return total;
}

// A flat allowance per stream, whatever its pictures weigh: two sub-picture streams reserve 16,000
// bit/s.
std::int64_t Tinput_titleset::output_stt_bitrate() const {
    return kSubpictureRate * static_cast<std::int64_t>(Foutput->subtitle().Count());
}

// With two audio streams of 448,000 bit/s and one sub-picture stream this gives 9,800,000 -
// 896,000 - 8,000 = 8,896,000. Many audio streams can bring it to zero or below, which
// fill_video_options turns into an error.
std::int64_t Tinput_titleset::max_output_video_bitrate() const {
    return kMaxMuxRate - output_audio_bitrate() - output_stt_bitrate();
}

// Limits only from above, against the streams the title set has at this moment. Streams added
// later lower the limit without changing the stored rate, so fill_video_options applies the limit
// again.
void Tinput_titleset::Setoutput_video_bitrate(std::int64_t value) {
    Foutput_video_bitrate = static_cast<std::int32_t>(std::min(value, max_output_video_bitrate()));
}

// Rounds each stream up to whole sectors on its own, as streams do not share packs. A minute of
// AC-3 at 192,000 bit/s is 1,440,000 bytes; with 3 header bytes that fills 715 sectors of 2,016,
// or 1,464,320 bytes on disc.
std::int64_t Tinput_titleset::output_audio_size() const {
    std::int64_t sectors = 0;
    for (int i = 0; i < static_cast<int>(Foutput->audio().Count()); ++i) {
        const Tbase_output_stream& stream = *Foutput->audio().Streams(i);
        sectors += AudioSectors(stream.codec_id, RoundToWhole(stream.bit_rate * duration() / 8));
    }
    return sectors * kSectorBytes;
}

// Counts one block of 4,096 bytes for every four seconds of each stream: 100 seconds with two
// streams make 50 blocks, or 204,800 bytes.
std::int64_t Tinput_titleset::output_stt_size() const {
    const auto streams = static_cast<double>(Foutput->subtitle().Count());
    return RoundToWhole(duration() * streams / 4) * 4'096;
}

// One sector for each group of pictures, so the rates must agree with the "g" option in
// fill_video_options: 12 frames at 25 per second for PAL, 15 at 30,000/1,001 for NTSC. An hour of
// PAL has 7,500 groups and so takes 15,360,000 bytes.
std::int64_t Tinput_titleset::output_headers_size() const {
    const double gops_per_second = Pal() ? 25.0 / 12 : 30'000.0 / 15'015;
    return RoundToWhole(duration() * gops_per_second) * kSectorBytes;
}

std::string Tinput_titleset::output_video_description() const {
    // Without a video stream there is no first stream to describe.
    if (Foutput->video().Count() == 0) return {};
    return Foutput->video().Streams(0)->stream_description() + " " + video_standard_name() +
           (Wide() ? " 16:9 " : " 4:3 ") +
           Format("%s (%dx%d)", output_resolution_name(), width(), height());
}

// Takes the menus as AC-3 sized sound at 192,000 bit/s and video at 2,000,000 bit/s, with 25/12
// navigation packs a second for either TV system and 8 sectors on top. For 60 seconds that is 715
// + 7,408 + 125 + 8 = 8,256 sectors. Even a duration of zero costs the 8 sectors.
std::int64_t Tinput_titleset::estimate_menu_size(const Tmenu_Template& tmpl) const {
    const double seconds =
        tmpl.Estimate_duration(FChapters->count(), static_cast<int>(Foutput->audio().Count()),
                               static_cast<int>(Foutput->subtitle().Count()));
    const std::int64_t audio = SectorsFor(RoundToWhole(seconds * 192'000 / 8), 2'016);
    const std::int64_t video = SectorsFor(RoundToWhole(seconds * 2'000'000 / 8), 2'025);
    const std::int64_t nav_packs = RoundToWhole(seconds * 25 / 12);
    return (audio + video + nav_packs + 8) * kSectorBytes;
}

// Short title sets beside long ones encode on one thread, so that several run side by side.
std::string Tinput_titleset::ThreadsOption() const {
    const int threads = Fimg_processings->Getprocessors(0).max_threads();
    const Tinput_titlesets* sets = Title_sets();
    if (!sets || sets->Count() == 0) return std::to_string(threads);
    // The total is in microseconds, while duration() is in seconds.
    const double average = static_cast<double>(sets->Total_Duration()) / 1'000'000 /
                           static_cast<double>(sets->Count());
    // A title set gets all threads from two thirds of the average length upwards: with an average
    // of 60 minutes, one of 40 minutes does and one of 30 minutes runs on a single thread.
    return std::to_string(duration() * 1.5 >= average ? threads : 1);
}

void Tinput_titleset::fill_input_options(TOptionLines& aOptions) const {
    aOptions.clear();
    for (int i = 0; i < static_cast<int>(FFileSet->Count()); ++i) {
        const Tinput_file& file = *FFileSet->GetFiles(i);
        // Skipped files leave gaps in the numbering, because each line carries the file's own
        // queue position and not a running count.
        if (file.Active && !file.Unused())
            aOptions.push_back(
                Format("#%d#%s", static_cast<int>(file.Queue_Pos()), file.file_name));
    }
    aOptions.push_back("threads=" + ThreadsOption());
}

void Tinput_titleset::fill_output_options(TOptionLines& aOptions) const {
    aOptions.clear();
    aOptions.push_back("threads=" + ThreadsOption());
}

// A title set outside a project still gets the language line, with nothing after the equals sign.
void Tinput_titleset::fill_audio_options(TOptionLines& aOptions) const {
    aOptions.clear();
    const Tinput_titlesets* sets = Title_sets();
    aOptions.push_back("language=" + (sets ? sets->default_audio_language : std::string()));
}

// Besides filling the list, this changes the title set: the text styles of its source streams take
// the output size as their render size. It has to run again when the output resolution changes.
void Tinput_titleset::fill_subtitle_options(TOptionLines& aOptions) {
    aOptions.clear();
    const Tinput_titlesets* sets = Title_sets();
    aOptions.push_back(Format("width=%d", width()));
    aOptions.push_back(Format("height=%d", height()));
    aOptions.push_back("language=" + (sets ? sets->default_subtitle_language : std::string()));
    // Goes through every file, including those that are inactive or unused and so get no input
    // line.
    for (int f = 0; f < static_cast<int>(FFileSet->Count()); ++f) {
        const Tinput_file& file = *FFileSet->GetFiles(f);
        for (int s = 0; s < file.base_stream_count(); ++s) {
            TTypeSettingList& styles = file.Getbase_stream(s)->TypeSettings();
            for (int i = 0; i < static_cast<int>(styles.Count()); ++i) {
                styles.GetSettings(i)->SetRenderResX(width());
                styles.GetSettings(i)->SetRenderResY(height());
            }
        }
    }
}

// The picture processing writes its options first and the DVD settings are then set over them, so
// this order decides which value stands. After a false return the list holds the picture options
// alone and is not fit for an encode.
bool Tinput_titleset::fill_video_options(TOptionLines& aOptions) {
    aOptions.clear();
    TImageProcessing& picture = Fimg_processings->Getprocessors(0);
    picture.set_output_resolution(width(), height());
    picture.fill_options(aOptions);

    Tinput_titlesets* sets = Title_sets();
    TVideoEncoderPreset preset = sets ? sets->video_encoder_preset : VEP_AUTOMATIC;
    // This does more than look up a preset: through Compute_video_bitrate it can store a new video
    // rate in every title set of the project. It therefore has to come before
    // Foutput_video_bitrate is read for the "b" option.
    if (preset == VEP_AUTOMATIC && sets) preset = sets->Recommended_encoder_preset(-1);
    // Checked before any rate is written, so that "maxrate" and "b" are never derived from a peak
    // of zero or less.
    if (max_output_video_bitrate() <= 0) {
        AddLogFmt(LK_ERROR,
                  "%s: its audio and subpicture streams take the whole DVD mux rate and leave the "
                  "video no room",
                  DisplayTitle());
        return false;
    }
    SetOption(aOptions, "qmin", QminOf(preset));
    SetOption(aOptions, "codec", "mpeg2video");
    SetOption(aOptions, "width", std::to_string(width()));
    SetOption(aOptions, "height", std::to_string(height()));
    // This is the shape of one pixel, not of the picture: display shape times height over width.
    // At 720 x 576 the wide form gives 16*576/(9*720), about 1.422, and the narrow one about
    // 1.067.
    SetOption(aOptions, "aspect",
              Wide() ? Format("16*%d/(9*%d)", height(), width())
                     : Format("4*%d/(3*%d)", height(), width()));
    SetOption(aOptions, "g", Pal() ? "12" : "15");
    for (const auto& [name, value] : kDvdVideoOptions)
        SetOption(aOptions, name, value);
    UseStrictGopSwitch(aOptions);
    // The video's peaks and every audio and sub-picture stream together must stay within the
    // mux rate, or packs fall behind their decode times; an average right at the peak would
    // leave the rate control no room.
    const std::int64_t peak = max_output_video_bitrate();
    SetOption(aOptions, "maxrate", std::to_string(peak));
    // Holds the average at least 2 percent under the peak: a peak of 9,352,000 allows at most
    // 9,352,000 - 187,040 = 9,164,960, and a lower stored rate is used as it is.
    SetOption(aOptions, "b",
              std::to_string(std::min<std::int64_t>(Foutput_video_bitrate, peak - peak / 50)));
    return true;
}

std::int64_t Tinput_titlesets::Total_non_video_Bitrate() const {
    std::int64_t total = 0;
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        total += GetSegment(i)->output_audio_bitrate() + GetSegment(i)->output_stt_bitrate();
    return total;
}

// The largest sum of a single title set, not of the project: sets with 448,000 and 192,000 bit/s
// give 448,000 here and 640,000 in Total_non_video_Bitrate.
std::int64_t Tinput_titlesets::Max_non_video_Bitrate() const {
    std::int64_t largest = 0;
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        largest = std::max(largest, GetSegment(i)->output_audio_bitrate() +
                                        GetSegment(i)->output_stt_bitrate());
    return largest;
}

// Covers audio and sub-pictures only; Compute_video_bitrate adds the menus and the header sectors
// itself.
std::int64_t Tinput_titlesets::Total_non_video_Size() const {
    std::int64_t total = 0;
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        total += GetSegment(i)->output_audio_size() + GetSegment(i)->output_stt_size();
    return total;
}

// Takes the size in bytes, and the project's target when it is zero or less. What the fixed parts
// leave is spread evenly over the playing time: 4,505,600,000 bytes less 505,600,000 fixed, over
// 7,200 seconds, gives about 4,444,444 bit/s. A positive result is also stored in every title set.
double Tinput_titlesets::Compute_video_bitrate(double tsize) {
    if (tsize <= 0) tsize = static_cast<double>(target_size_mb) * kBytesPerTargetMb;
    // Without a target size the title sets keep the rates they have.
    if (tsize <= 0) return 0;
    double fixed = 0;
    double seconds = 0;
    for (int i = 0; i < static_cast<int>(Count()); ++i) {
        const Tinput_titleset& set = *GetSegment(i);
        fixed +=
            static_cast<double>(set.estimate_menu_size(*Fmenu_template) + set.output_audio_size() +
                                set.output_stt_size() + set.output_headers_size());
        seconds += set.duration();
    }
    // Nothing that plays has no rate; dividing by it would give every title set the maximum.
    if (seconds <= 0) return 0;
    // Falls below zero when the fixed parts alone exceed the size. The negative rate is returned
    // to the caller but not stored.
    const double rate = std::min((tsize - fixed) * 8 / seconds, static_cast<double>(kMaxMuxRate));
    if (rate > 0)
        for (int i = 0; i < static_cast<int>(Count()); ++i)
            GetSegment(i)->Setoutput_video_bitrate(RoundToWhole(rate));
    return rate;
}

// Takes the size in units of the project's target, not in bytes as Compute_video_bitrate does.
// Asking for a recommendation also sets the title sets' video rates through that call.
TVideoEncoderPreset Tinput_titlesets::Recommended_encoder_preset(double tsize) {
    if (tsize <= 0) tsize = static_cast<double>(target_size_mb);
    if (tsize <= 0) return VEP_IMPOSSIBLE;
    const auto megabits =
        static_cast<float>(Compute_video_bitrate(tsize * kBytesPerTargetMb) / 1'000'000);
    if (megabits >= 8.0F) return VEP_VERY_SHORT_PROJECT;
    // The first title set's resolution decides for the whole project, and an empty project counts
    // as full D1.
    const EOutputResolutionMode resolution =
        Count() > 0 ? GetSegment(0)->output_resolution() : ORM_FULL_D1;
    // At 4.44 Mbit/s a full D1 project is a medium one (below 6.7, above 3.045), while half D1
    // already counts as short (above 3.769).
    const TPresetThresholds& row = kPresetThresholds[std::min<std::size_t>(resolution, 4)];
    if (megabits >= row.short_project) return VEP_SHORT_PROJECT;
    if (megabits >= row.medium_project) return VEP_MEDIUM_PROJECT;
    if (megabits >= row.long_project) return VEP_LONG_PROJECT;
    if (megabits >= row.verylong_project) return VEP_VERYLONG_PROJECT;
    return VEP_IMPOSSIBLE;
}

} // namespace pelvor
