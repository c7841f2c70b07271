// One elementary stream of a source file of a DVD title set: what the demuxer told about it,
// whether the user left it out, and the DVD stream code and output stream it feeds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dvd/authoring/authoring_types.h"
#include "foundation/selectable_collection.h"
#include "foundation/unsigned_properties.h"
#include "media/encoding/option_lines.h"
#include "picture/text/text_style.h"

struct AVStream;

namespace pelvor {

class TBase_av_file;
class Tbase_output_stream;

class TBase_stream : public TSelectableCollectionItem {
public:
    TBase_stream();
    // Leaves the output stream it feeds without it.
    ~TBase_stream() override;
    TBase_stream(const TBase_stream&) = delete;
    TBase_stream& operator=(const TBase_stream&) = delete;

    std::string description;
    std::string language;
    std::int64_t delay = 0; // microseconds
    std::uint8_t dest_stream_index = kStreamNotMapped;
    bool Discard = false;
    std::int32_t stream_type = kMediaUnknown;
    std::int32_t stream_index = 0;
    bool Copy = false;
    std::int64_t Relative_start_time = 0;
    std::int64_t Relative_end_time = 0;
    TCodecID codec_id = TCodecID::None;
    bool Unsupported = false;
    std::int32_t Channels = 0;
    // The user interface's tree node: stored, never dereferenced.
    void* visu_node = nullptr;
    bool opened = false;
    std::int32_t Bitrate = 0;
    bool bad_demux_timing = false;
    std::int32_t SampleRate = 0;
    bool need_parsing = false;
    std::int32_t FrameSize = 0;
    std::uint32_t stream_uid = 0;
    std::int32_t SampleFormat = -1; // FFmpeg's numbering
    std::int32_t Profile = 0;

    TTypeSettingList& TypeSettings() const { return *FTypeSettings; }

    Tbase_output_stream* output_stream() const { return Foutput_stream; }
    void Setoutput_stream(Tbase_output_stream* value) { Foutput_stream = value; }
    // The file whose stream collection holds this stream; none outside one.
    TBase_av_file* container() const;

    // Published values as Cardinal.
    std::uint32_t st_stream_type() const { return static_cast<std::uint32_t>(stream_type); }
    void Setst_stream_type(std::uint32_t value) { stream_type = static_cast<std::int32_t>(value); }
    std::uint32_t st_codec_id() const { return static_cast<std::uint32_t>(codec_id); }
    void Setst_codec_id(std::uint32_t value) { codec_id = static_cast<TCodecID>(value); }

    // Sets a uid unless it has one: four draws of the process's generator, XORed.
    void gen_uid();
    // Unusable, left out, not mapped or not output.
    bool is_discarded() const;
    // Whether this stream is to be preferred to `best` (none: the first candidate).
    virtual bool Better_Than(const TBase_stream* best) const;

    // Fills the stream from a demuxed stream; Unsupported keeps its value.
    virtual void Assign_avstream(const AVStream& stream);
    // The published values, uid included; not the output stream, node or opened flag.
    virtual void Assign(const TBase_stream& source);

    // "threads", a positive delay as "time_delay" in seconds, and a text subtitle's styles.
    void fill_input_options(TOptionLines& options) const;
    void fill_output_options(TOptionLines& options) const;

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    std::unique_ptr<TTypeSettingList> FTypeSettings;
    Tbase_output_stream* Foutput_stream = nullptr;
};

// The collection of streams of one file.
class TBase_streams : public TSelectableCollection {
public:
    TBase_streams(TBase_av_file* owner, std::string item_class_name, ItemFactory factory)
        : TSelectableCollection(std::move(item_class_name), std::move(factory)), FOwner(owner) {}

    TBase_av_file* Owner() const { return FOwner; }
    TBase_stream* Stream(int index) const;

private:
    TBase_av_file* FOwner;
};

} // namespace pelvor
