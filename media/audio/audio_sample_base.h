// One block of decoded audio with its format and its start time, as it travels from the
// decoders through the filter stages to the wave output and the encoders.
//
// A record is empty, a view or an owner. A view points into planes owned elsewhere (a
// decoder's frame, another record) and must not outlive them; it keeps its own copy of the
// plane pointers, so deleting from its front never moves the producer's pointers. Growth
// turns a view into an owner: the samples are copied into fresh planes first. Owned planes
// come from FFmpeg's allocator and keep their room when samples are taken from the front;
// the data is followed by kPlaneTail zero bytes, rewritten on every growth, so that vector
// code may read a little past the data.
//
// Planar formats hold one plane per channel of sample_count × bytes; packed formats one
// plane of sample_count × channel_count × bytes. The record has no lock: the stage that
// holds it guards it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace pelvor {

template <typename T> using TBufferArray = std::vector<T*>;

class TAudioSampleBase {
public:
    static constexpr std::size_t kPlaneTail = 128;

    TAudioSampleBase() = default;
    // Copying would leave two owners of the same planes; map() makes a view instead.
    TAudioSampleBase(const TAudioSampleBase&) = delete;
    TAudioSampleBase& operator=(const TAudioSampleBase&) = delete;
    TAudioSampleBase(TAudioSampleBase&& other) noexcept;
    TAudioSampleBase& operator=(TAudioSampleBase&& other) noexcept;
    ~TAudioSampleBase();

    // Start time of the first sample in seconds; NaN when not known.
    double timestamp = 0.0;
    std::int32_t sample_format = 0; // FFmpeg's number (sample_formats.h)
    std::int32_t sample_rate = 0;
    std::int32_t channel_count = 0;
    std::int32_t frame_size = 0; // the codec's, carried along
    std::uint64_t channel_layout = 0;
    std::int32_t service = 0; // FFmpeg's audio service type, carried along
    bool Changed = false;     // kept for the stages that set it

    std::int32_t sample_count() const { return sample_count_; }
    bool own_buffer() const { return own_buffer_; }
    // The plane pointers ended by a null entry; null when no planes are held.
    std::uint8_t* const* buffers() const { return planes_.empty() ? nullptr : planes_.data(); }

    // Every field zero, no planes.
    void init();
    // Frees owned planes and forgets borrowed ones; with `clear` every field becomes zero.
    void free(bool clear);
    // Equal sample format, rate, channel count, layout and service.
    bool compare(const TAudioSampleBase& other) const;
    // Answers compare(src) as it was before. With `format_only` an empty record with src's
    // format; otherwise a view on src's planes with all of src's fields.
    bool map(const TAudioSampleBase& src, bool format_only);
    // A view on the caller's planes (one per channel when planar, else one); false without
    // a usable format.
    bool map_samples(std::uint8_t* const* planes, std::int32_t count);

    // Appends `count` samples copied from planes of this record's geometry.
    bool add_samples(const std::uint8_t* const* planes, std::int32_t count);
    // Appends the samples of a record of the same plane geometry; false for another one.
    bool add(const TAudioSampleBase& other);
    // Appends room for `count` samples and hands out where it begins in each plane.
    bool alloc_samples(std::uint8_t** room, std::int32_t count);
    TBufferArray<std::uint8_t> append_room(std::int32_t count);
    TBufferArray<float> append_float_room(std::int32_t count);

    TBufferArray<std::int16_t> int16_planes() const { return TypedPlanes<std::int16_t>(); }
    TBufferArray<float> float_planes() const { return TypedPlanes<float>(); }
    TBufferArray<std::uint8_t> byte_planes() const { return TypedPlanes<std::uint8_t>(); }
    // The one plane of a packed format; null for a planar format or without planes.
    std::uint8_t* get_samples_buffer_interleaved() const;

    // Removes up to `count` samples from the front (all for a negative count) and answers
    // how many; with `adjust_timestamp` a known timestamp advances by the samples removed.
    std::int32_t delete_samples(std::int32_t count, bool adjust_timestamp);
    // Removes up to `count` samples from the end (room appended but not filled).
    void drop_back(std::int32_t count) { sample_count_ -= std::clamp(count, 0, sample_count_); }
    // Appends silence up to `target` seconds; answers the samples appended, or the negative
    // shortfall when the record is already longer (then nothing changes).
    std::int32_t fill_silence(double target);
    // Moves samples from `src` until this record lasts `target` seconds; with `sync`, a gap
    // between the two is filled with silence and an overlap dropped from src. Answers the
    // samples moved, or -1 when the formats differ.
    std::int32_t read_samples(TAudioSampleBase& src, bool sync, double target);
    // Scales "s16" and "flt" samples by `db`, limiting them; false for other formats.
    bool apply_gain(double db);

    std::int32_t bytes_per_sample() const;
    std::int32_t bytes_per_frame() const { return bytes_per_sample() * channel_count; }
    bool is_planar() const;
    bool has_timestamp() const { return timestamp == timestamp; }
    // Used bytes of one plane.
    std::int64_t data_size() const { return PlaneBytes(sample_count_); }
    double get_duration() const {
        return sample_rate == 0 ? 0.0 : double(sample_count_) / double(sample_rate);
    }

private:
    template <typename T> TBufferArray<T> TypedPlanes() const {
        TBufferArray<T> typed;
        if (planes_.empty()) return typed;
        for (std::size_t i = 0; i + 1 < planes_.size(); ++i)
            typed.push_back(reinterpret_cast<T*>(planes_[i]));
        return typed;
    }

    std::int32_t PlaneCount() const;
    std::int64_t PlaneBytes(std::int64_t samples) const;
    bool GrowTo(std::int64_t samples);
    bool GrowPlanes(std::size_t plane_count, std::size_t plane_size);
    void FreePlanes();
    void CopyFormat(const TAudioSampleBase& src);
    std::uint8_t SilenceByte() const;

    std::vector<std::uint8_t*> planes_; // null-terminated when not empty
    std::int32_t sample_count_ = 0;
    bool own_buffer_ = false;
    std::size_t plane_capacity_ = 0; // bytes every owned plane holds before its tail
};

} // namespace pelvor
