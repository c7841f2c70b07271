// A source stream with its picture: size, sample aspect, frame rate, start and duration.
#pragma once

#include <cstdint>
#include <string>

#include "dvd/authoring/base_stream.h"

namespace pelvor {

class Tinput_stream : public TBase_stream {
public:
    std::int64_t Pts_Offset = 0; // in the stream's own time units
    double frame_rate = 0;       // frames per second; 0 when unknown
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    double Stream_Duration = 0; // in the stream's own time units
    std::int32_t Aspect_width = 0;
    std::int32_t Aspect_height = 0;
    std::int32_t num_entries = 0;
    std::string Style;
    bool Interlaced = false;
    std::int32_t pix_fmt = -1; // FFmpeg's numbering
    float pulldown_rate = 0;

    double pixel_aspect_ratio() const;
    bool aspect_ratio_defined() const { return Aspect_width != 0 && Aspect_height != 0; }
    double aspect_ratio() const;
    double one_frame_duration() const;
    void inc_entries() { ++num_entries; }

    bool Better_Than(const TBase_stream* best) const override;
    void Assign_avstream(const AVStream& stream) override;
    void Assign(const TBase_stream& source) override;

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

// A demuxed stream's frames per second: its average rate, else its real base rate; 0 when
// neither is known or the rate is above 120.
double StreamFramesPerSecond(const AVStream& stream);

class TBase_av_file;

class Tinput_streams : public TBase_streams {
public:
    explicit Tinput_streams(TBase_av_file* owner);

    std::string title;

    Tinput_stream* Getsegment_stream(int index) const;
    void Setsegment_stream(int index, const Tinput_stream& value);
    Tinput_stream* Getsegment_avstream(int Avindex) const;
    bool Find_stream_by_id(int id, Tinput_stream*& Stream) const;
    Tinput_stream& Add() { return static_cast<Tinput_stream&>(AddItem()); }
    void Assign(const Tinput_streams& source);

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

} // namespace pelvor
