// The output streams of one DVD title set (one video, up to 8 audio and 32 sub-picture
// streams): each keeps, per position, the source stream feeding it, and what the user chose
// for it (language, default, menu label, audio format).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dvd/authoring/base_stream.h"

namespace pelvor {

class Tbase_output_streams;
class TTitleset_output;
class Tinput_titlesets;

class Tbase_output_stream : public TSelectableCollectionItem {
public:
    Tbase_output_stream() = default;
    // Its sources forget it and lose their DVD stream codes.
    ~Tbase_output_stream() override;
    Tbase_output_stream(const Tbase_output_stream&) = delete;
    Tbase_output_stream& operator=(const Tbase_output_stream&) = delete;

    TCodecID codec_id = TCodecID::None;
    std::uint8_t channels = 0;
    std::int32_t bit_rate = 0;
    bool source_copy = false;
    std::string thumb_style;
    bool user_thumb = false;
    std::int32_t sample_fmt = -1;
    // The user interface's tree node: stored, never dereferenced.
    void* visu_node = nullptr;

    const std::string& language() const { return Flanguage; }
    // A label the user did not set follows the language.
    void Setlanguage(std::string value);
    bool default_stream() const { return Fdefault_stream; }
    // Being the default takes the flag from the collection's other items.
    void Setdefault_stream(bool value);
    const std::string& thumb_label() const { return Fthumb_label; }
    // A new label is the user's.
    void Setthumb_label(std::string value);
    e_audio_format audio_format() const { return Faudio_format; }
    void Setaudio_format(e_audio_format value);
    bool no_dts() const { return Fno_dts; }
    void Setno_dts(bool value);
    std::int32_t audio_boost() const { return Faudio_boost; }
    void Setaudio_boost(std::int32_t value);
    std::uint32_t st_codec_id() const { return static_cast<std::uint32_t>(codec_id); }
    void Setst_codec_id(std::uint32_t value) { codec_id = static_cast<TCodecID>(value); }

    Tbase_output_streams* Streams() const;
    // The media type of the collection holding the stream; undetermined outside one.
    std::int32_t media_type() const;
    // The title-set list holding the title set that owns this stream, when there is one.
    Tinput_titlesets* owner_DVD() const;

    const std::vector<TBase_stream*>& input_sources() const { return Finput_sources; }
    TBase_stream* input_at(int pos) const;
    int input_sources_count() const;
    TBase_stream* first_input() const;
    bool empty() const { return Fthumb_label.empty() && Flanguage.empty(); }
    // Every entry filled (an empty list counts as gapless).
    bool gapless() const;

    // S feeds the stream at AtPos; refused when another stream is already there.
    bool register_input(TBase_stream* S, int AtPos);
    // Takes S out of its entry (the last one equal to S); false when S is not an input. A
    // stream left without any input stays in its collection: the caller removes it
    // (Tbase_output_streams::remove_input does).
    bool remove_input(TBase_stream* S);
    // A stream being destroyed leaves its entry.
    void forget_input(const TBase_stream* S);
    // Used when the mapping is rebuilt from stored codes: the list keeps its length and
    // grows only to reach `pos`, so a rebuilt mapping is as gapless as the one stored.
    void clear_inputs();
    void set_input_at(TBase_stream* S, int pos);

    // Chooses codec, channels, bit rate and raw copy of an audio stream from its format
    // and sources.
    void Apply_Audio_Settings();
    void fill_options(TOptionLines& options);
    std::string stream_description() const;

    // The user's choices and the codec; the sources list gets the same length, empty.
    void Assign(const Tbase_output_stream& source);

    // Moves the stream and renumbers the DVD stream codes of its sources.
    void SetIndex(int value);

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    void ApplyAutomaticAudio();
    void RefreshThumbLabel();

    std::string Flanguage;
    bool Fdefault_stream = false;
    std::string Fthumb_label;
    e_audio_format Faudio_format = af_automatic;
    bool Fno_dts = false;
    std::int32_t Faudio_boost = 0;
    std::vector<TBase_stream*> Finput_sources;
};

class Tbase_output_streams : public TSelectableCollection {
public:
    Tbase_output_streams(TTitleset_output* owner, std::int32_t stream_type);
    ~Tbase_output_streams() override;

    std::int32_t stream_type() const { return Fstream_type; }
    TTitleset_output* Owner() const { return FOwner; }
    void* visu_node = nullptr;

    // None when the title set holds as many streams of the kind as a DVD allows.
    Tbase_output_stream* Add();
    Tbase_output_stream* Streams(int index) const;
    // The index is first cut to the DVD stream code's index bits of the kind.
    Tbase_output_stream* GetStreams(int index) const;
    void SetStreams(int index, const Tbase_output_stream& value);

    int default_stream_index() const;
    void Setdefault_stream_index(int value);
    std::string default_stream_language() const;
    bool has_default() const;
    bool Is_Gapless() const;
    // The first stream of that language becomes the default; false when none has it.
    bool set_default(const std::string& language);
    void reindex();
    // Removes S from the output stream at `index`; a stream left without input leaves the
    // collection, and `output_freed` says so (references to it are then gone).
    bool remove_input(int index, TBase_stream* S, bool* output_freed = nullptr);

    // Keeps the user's settings before a remapping and gives them back afterwards.
    void Push_State();
    void Pop_State(bool audio_reset);

    void Assign(const Tbase_output_streams& source);

private:
    TTitleset_output* FOwner;
    std::int32_t Fstream_type;
    std::unique_ptr<Tbase_output_streams> FPushedState;
};

class TTitleset_output : public TPersistent {
public:
    // `owner` is the title set.
    explicit TTitleset_output(TPersistent* owner = nullptr);

    TPersistent* Owner() const { return FOwner; }
    Tbase_output_streams& video() const { return *Fvideo; }
    Tbase_output_streams& audio() const { return *Faudio; }
    Tbase_output_streams& subtitle() const { return *Fsubtitle; }

    // Video, audio or subtitle streams; none for other media types.
    Tbase_output_streams* Getostreams(std::int32_t media_type) const;
    // The output stream a DVD stream code names; none for other codes.
    Tbase_output_stream* find_stream(int id) const;
    void Clear();
    void clear_inputs();
    bool Is_GapLess() const;
    bool is_src_res_constant() const;
    bool is_src_res_equal(int& W, int& H) const;
    // Each source entry is replaced by the element of `updated` at its index in `old`.
    void remap_input_streams(const std::vector<TBase_stream*>& old,
                             const std::vector<TBase_stream*>& updated);
    void Assign(const TTitleset_output& source);

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    TPersistent* FOwner;
    std::unique_ptr<Tbase_output_streams> Fsubtitle;
    std::unique_ptr<Tbase_output_streams> Faudio;
    std::unique_ptr<Tbase_output_streams> Fvideo;
};

} // namespace pelvor
