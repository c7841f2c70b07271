// A DVD title set before anything is encoded: its source files and streams, output
// streams, chapters, menu customisations, picture settings (which hold its TV system,
// aspect and resolution) and timeline sections; and the list of a project's title sets with
// the choices that apply to all of them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dvd/authoring/input_file.h"
#include "dvd/authoring/output_streams.h"
#include "dvd/menu/menu_customizers.h"
#include "dvd/menu/menu_template.h"
#include "dvd/mux/chapter_collection.h"
#include "media/section_collection.h"
#include "picture/settings/image_processing.h"

namespace pelvor {

class Tinput_titlesets;

// The presets' names are stored: the enumeration itself belongs to the picture settings.
inline constexpr std::string_view kVideoEncoderPresetNames[] = {
    "VEP_AUTOMATIC",          "VEP_SHORT_PROJECT",    "VEP_MEDIUM_PROJECT", "VEP_LONG_PROJECT",
    "VEP_VERY_SHORT_PROJECT", "VEP_VERYLONG_PROJECT", "VEP_IMPOSSIBLE"};
constexpr std::span<const std::string_view> EnumNames(TVideoEncoderPreset) {
    return kVideoEncoderPresetNames;
}

class Tinput_titleset : public TSelectableCollectionItem {
public:
    Tinput_titleset();
    // Streams are detached from the output streams before either goes.
    ~Tinput_titleset() override;
    Tinput_titleset(const Tinput_titleset&) = delete;
    Tinput_titleset& operator=(const Tinput_titleset&) = delete;

    TChapter_collection& Chapters() const { return *FChapters; }
    Tinput_files& FileSet() const { return *FFileSet; }
    TImageProcessings& img_processings() const { return *Fimg_processings; }
    TTitleset_output& output() const { return *Foutput; }
    TMenu_Customizers& snaps() const { return *Fsnaps; }
    TChapter_customizer& title_menu() const { return *Ftitle_menu; }
    TZelSectionCollection& Sections() const { return *FSections; }

    std::int32_t pass_count() const { return Fpass_count; }
    // 2 for anything above 1, else 1.
    void Setpass_count(std::int32_t value);
    double menu_duration() const { return Fmenu_duration; }
    void* visu_node = nullptr;
    void* FileSet_node = nullptr;

    void Clear();
    // Everything, then the copy's output streams are pointed at the copy's own streams.
    void Assign(const Tinput_titleset& source);
    Tinput_titlesets* Title_sets() const;
    std::string DisplayTitle() const;
    // Seconds: the longest known audio or video duration of each position, summed.
    double duration() const;

    // Streams across the files, files in order, streams in file order.
    int input_stream_count() const;
    Tinput_stream* getinput_stream(int index) const;
    int video_stream_count() const;
    Tinput_stream* getvideo_stream(int index) const;
    int audio_stream_count() const;
    Tinput_stream* getaudio_stream(int index) const;
    int subt_stream_count() const;
    Tinput_stream* getsubt_stream(int index) const;

    // Switches a source stream on or off and maps the title set anew; false when nothing
    // changes.
    bool Enable_by_input(TBase_stream* S, bool Enabled);
    // Switches an output stream off through its first source, keeping the default streams.
    bool Disable_output(Tbase_output_stream* S);
    int fix_stream_uid();

    // The output format, kept in the picture settings.
    bool Pal() const { return Fimg_processings->Pal(); }
    void SetPal(bool value) { Fimg_processings->set_Pal(value); }
    bool Wide() const { return Fimg_processings->Wide(); }
    void SetWide(bool value) { Fimg_processings->set_Wide(value); }
    EOutputResolutionMode output_resolution() const {
        return Fimg_processings->Output_resolution();
    }
    // ORM_AUTOMATIC is resolved from the first video stream in use.
    void Setoutput_resolution(EOutputResolutionMode value);
    int width() const;
    int height() const;
    int stt_width() const { return 720; }
    int stt_height() const { return Pal() ? 576 : 480; }
    std::string output_resolution_name() const;
    std::string video_standard_name() const;

    // Menu preparation for the page builder; nothing here renders or encodes.
    void apply_title_template(const Tmenu_Template& tmpl);
    void fill_DVDMenu_customizations(TChapter_collection* aTitles, TChapter_collection& aChapters,
                                     std::vector<std::string>& aAudioThumbs,
                                     std::vector<std::string>& aSubtitleThumbs) const;
    double estimate_menu_duration(const Tmenu_Template& tmpl);
    void update_text_fit(TTypeSettingList& TSL);

    // What the encode writes beside the video, in bit/s and bytes (sizes count whole
    // 2,048-byte sectors).
    std::int64_t output_audio_bitrate() const;
    std::int64_t output_stt_bitrate() const;
    // What the mux rate leaves the video; negative when audio and sub-pictures alone pass it.
    std::int64_t max_output_video_bitrate() const;
    std::int32_t output_video_bitrate() const { return Foutput_video_bitrate; }
    // Stores the smaller of the value and max_output_video_bitrate.
    void Setoutput_video_bitrate(std::int64_t value);
    std::int64_t output_audio_size() const;
    std::int64_t output_stt_size() const;
    // One navigation pack per GOP.
    std::int64_t output_headers_size() const;
    std::string output_video_description() const;
    // The menus' sectors; an empty template has none but its fixed 8.
    std::int64_t estimate_menu_size(const Tmenu_Template& tmpl) const;

    // The encoder's option lists. The title set, its files, sections and chapters travel
    // beside them, typed, never as text. The builders read the first picture-settings
    // entry, and throw std::out_of_range without one.
    void fill_input_options(TOptionLines& aOptions) const;
    void fill_output_options(TOptionLines& aOptions) const;
    void fill_audio_options(TOptionLines& aOptions) const;
    // Also gives every text style of the streams the title set's render size.
    void fill_subtitle_options(TOptionLines& aOptions);
    // MPEG-2 for DVD. False, with a log line naming the title set, when audio and
    // sub-pictures leave the video no room (the list is then not to be encoded).
    bool fill_video_options(TOptionLines& aOptions);

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    std::string ThreadsOption() const;
    template <typename Match> int CountStreams(Match match) const;
    template <typename Match> Tinput_stream* NthStream(Match match, int index) const;
    EOutputResolutionMode AutomaticResolution() const;

    std::unique_ptr<TTitleset_output> Foutput;
    std::unique_ptr<Tinput_files> FFileSet;
    std::unique_ptr<TChapter_collection> FChapters;
    std::unique_ptr<TImageProcessings> Fimg_processings;
    std::unique_ptr<TMenu_Customizers> Fsnaps;
    std::unique_ptr<TChapter_customizer> Ftitle_menu;
    std::unique_ptr<TZelSectionCollection> FSections;
    std::int32_t FWidth = 0;
    std::int32_t FHeight = 0;
    std::int32_t Fpass_count = 1;
    std::int32_t Foutput_video_bitrate = 0;
    double Fmenu_duration = 0;
};

class Tinput_titlesets : public TGenericCollection<Tinput_titleset> {
public:
    Tinput_titlesets();

    bool sequential_play = false;
    bool loop_playback = false;
    bool auto_play = false;
    std::string menu_template_file;
    bool direct_tt_play = false;
    bool title_menu_return = false;
    bool title_menu_if_need = false;
    e_audio_format audio_format = af_automatic;
    std::string default_subtitle_language;
    std::int32_t audio_boost = 0;
    std::string default_audio_language;
    bool No_DTS = false;
    TVideoEncoderPreset video_encoder_preset = VEP_AUTOMATIC;
    std::int64_t target_size_mb = 4300;
    bool project_name_changed = false;

    const std::string& Project_Name() const { return FProject_Name; }
    // A different name marks the name changed.
    void SetProject_Name(std::string value);
    Tmenu_Template& menu_template() const { return *Fmenu_template; }
    void Setmenu_template(const Tmenu_Template* value);
    TMenu_Customizers& snaps() const { return *Fsnaps; }

    Tinput_titleset* GetSegment(int index) const { return Items(index); }
    void SetSegment(int index, const Tinput_titleset& value);

    void Clear();
    // The project's choices and title sets; the encoder preset stays.
    void Assign(const Tinput_titlesets& source);
    bool Exchange(int Src, int Dst);
    // Removing the last title set empties the project name.
    void Remove_titleset(int index);
    int remove_unused();
    double estimate_menu_duration();
    bool have_subtitles() const;
    std::int64_t Total_Duration() const;
    void update_text_fit();

    // Every title set's audio and sub-picture rates summed; the largest of one title set;
    // their sizes summed.
    std::int64_t Total_non_video_Bitrate() const;
    std::int64_t Max_non_video_Bitrate() const;
    std::int64_t Total_non_video_Size() const;
    // The video rate (bit/s) that fills `tsize` bytes (0 or less: target_size_mb), given to
    // every title set when positive; 0 when there is no target or nothing plays.
    double Compute_video_bitrate(double tsize);
    // The preset for `tsize` megabytes of 1,024,000 bytes (0 or less: target_size_mb); sets
    // the title sets' video rates as Compute_video_bitrate does.
    TVideoEncoderPreset Recommended_encoder_preset(double tsize);

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    std::string FProject_Name;
    std::unique_ptr<Tmenu_Template> Fmenu_template;
    std::unique_ptr<TMenu_Customizers> Fsnaps;
};

} // namespace pelvor
