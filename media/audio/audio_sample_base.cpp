/*
 * Holds a block of samples as a list of plane pointers that are either borrowed from a producer (a
 * view) or owned and resizable. Samples are appended at the end and deleted from the front. Every
 * append passes through alloc_samples and GrowTo, which first turns a view into an owned copy, so
 * a producer's memory is never grown or freed here. A non-empty planes_ ends with a null entry,
 * which is why loops stop one short of its size. The format fields must be set before samples
 * arrive, because plane count and byte sizes are computed from them.
 */
#include "media/audio/audio_sample_base.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

extern "C" {
#include <libavutil/mem.h>
}

#include "media/audio/sample_formats.h"

namespace pelvor {
namespace {

// Planes larger than this are refused rather than sized with an overflowing count.
constexpr std::int64_t kMaxPlaneBytes = std::numeric_limits<std::int32_t>::max() - 4096;

// Here `count` covers the samples of all channels together. Results are limited, not wrapped: an
// s16 sample of 20000 at factor 2 becomes 32767, and a float stays within -1 to 1.
template <typename T> void ScaleSamples(std::uint8_t* plane, std::int64_t count, double factor) {
    auto* samples = reinterpret_cast<T*>(plane);
    for (std::int64_t i = 0; i < count; ++i) {
        if constexpr (std::is_same_v<T, std::int16_t>) {
            const double scaled = std::nearbyint(double(samples[i]) * factor);
            samples[i] = static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0));
        } else {
            samples[i] = std::clamp(static_cast<float>(samples[i] * factor), -1.0f, 1.0f);
        }
    }
}

// round(seconds × rate) within the 32-bit range; 0 for a NaN.
std::int32_t SampleCount(double seconds, std::int32_t rate) {
    // For example 0.01 s at 48000 gives 480. The NaN test and the clamp both come before the cast,
    // which is undefined for values an int32 cannot hold.
    const double count = std::nearbyint(seconds * rate);
    if (!(count == count)) return 0;
    return std::int32_t(std::clamp(count, -2147483648.0, 2147483647.0));
}

} // namespace

TAudioSampleBase::TAudioSampleBase(TAudioSampleBase&& other) noexcept {
    *this = std::move(other);
}

TAudioSampleBase& TAudioSampleBase::operator=(TAudioSampleBase&& other) noexcept {
    // Without this test, free would release the very planes about to be moved.
    if (this == &other) return *this;
    free(false);
    CopyFormat(other);
    timestamp = other.timestamp;
    Changed = other.Changed;
    planes_ = std::move(other.planes_);
    sample_count_ = std::exchange(other.sample_count_, 0);
    own_buffer_ = std::exchange(other.own_buffer_, false);
    plane_capacity_ = std::exchange(other.plane_capacity_, 0);
    // A moved-from vector has no guaranteed contents; clearing it leaves the source a valid empty
    // record that still has its format.
    other.planes_.clear();
    return *this;
}

TAudioSampleBase::~TAudioSampleBase() {
    FreePlanes();
}

void TAudioSampleBase::init() {
    free(true);
}

// With `clear` false only the samples go, and format and timestamp survive for the next fill.
void TAudioSampleBase::free(bool clear) {
    FreePlanes();
    if (!clear) return;
    timestamp = 0.0;
    sample_format = sample_rate = channel_count = frame_size = service = 0;
    channel_layout = 0;
    Changed = false;
}

void TAudioSampleBase::FreePlanes() {
    // Planes of a view belong to their producer and are only forgotten. The null at the end of the
    // list does no harm to av_freep.
    if (own_buffer_)
        for (std::uint8_t*& plane : planes_)
            av_freep(&plane);
    planes_.clear();
    own_buffer_ = false;
    plane_capacity_ = 0;
    sample_count_ = 0;
}

void TAudioSampleBase::CopyFormat(const TAudioSampleBase& src) {
    sample_format = src.sample_format;
    sample_rate = src.sample_rate;
    channel_count = src.channel_count;
    frame_size = src.frame_size;
    channel_layout = src.channel_layout;
    service = src.service;
}

// frame_size is left out, so blocks that differ only in it count as the same format.
bool TAudioSampleBase::compare(const TAudioSampleBase& other) const {
    return sample_format == other.sample_format && sample_rate == other.sample_rate &&
           channel_count == other.channel_count && channel_layout == other.channel_layout &&
           service == other.service;
}

bool TAudioSampleBase::map(const TAudioSampleBase& src, bool format_only) {
    // Taken before CopyFormat makes the two formats equal. The result tells whether the format
    // stayed the same, not whether the mapping worked.
    const bool same = compare(src);
    if (&src == this) return same;
    if (format_only) {
        free(true);
        CopyFormat(src);
        return same;
    }
    free(false);
    CopyFormat(src);
    timestamp = src.timestamp;
    Changed = src.Changed;
    // Only the pointers are copied and own_buffer_ stays false after free. The view is therefore
    // valid only as long as the source neither frees nor reallocates its planes.
    planes_ = src.planes_;
    sample_count_ = src.sample_count_;
    return same;
}

// Views raw planes using the format this record already has. A null list or a count of 0 or less
// leaves it empty and counts as success; false means the format gives no usable sample size or
// channel count.
bool TAudioSampleBase::map_samples(std::uint8_t* const* planes, std::int32_t count) {
    free(false);
    if (!planes || count <= 0) return true;
    if (channel_count <= 0 || bytes_per_sample() <= 0) return false;
    const std::int32_t plane_count = PlaneCount();
    planes_.assign(planes, planes + plane_count);
    planes_.push_back(nullptr);
    sample_count_ = count;
    return true;
}

std::int32_t TAudioSampleBase::bytes_per_sample() const {
    return SampleFormatDescriptor(sample_format).bytes;
}

bool TAudioSampleBase::is_planar() const {
    return SampleFormatDescriptor(sample_format).planar;
}

std::int32_t TAudioSampleBase::PlaneCount() const {
    return is_planar() ? std::max(channel_count, 0) : 1;
}

// An interleaved plane carries every channel, a planar one just its own: 100 stereo samples take
// 400 bytes in one s16 plane, or 400 bytes in each of two float planes.
std::int64_t TAudioSampleBase::PlaneBytes(std::int64_t samples) const {
    const std::int64_t bytes = samples * bytes_per_sample();
    return is_planar() ? bytes : bytes * std::max(channel_count, 0);
}

// Owned planes of at least plane_size bytes and the zero tail after plane_size bytes. A
// record is mostly a queue, appended to and taken from the front: planes that already hold
// room for plane_size bytes are kept, so a steady stream of blocks moves through the same
// memory instead of fresh planes for every block (each of them new pages to fault in).
// Growth takes half as much again, so a record that keeps growing is copied a few times, not
// once per block. A plane that cannot be resized keeps its old size and contents.
bool TAudioSampleBase::GrowPlanes(std::size_t plane_count, std::size_t plane_size) {
    // The closing null is taken off so that size() is the real plane count; both ways out put it
    // back.
    if (!planes_.empty()) planes_.pop_back();
    const bool same_count = planes_.size() == plane_count;
    if (same_count && own_buffer_ && plane_size <= plane_capacity_) {
        for (std::uint8_t* plane : planes_)
            std::memset(plane + plane_size, 0, kPlaneTail);
        planes_.push_back(nullptr);
        return true;
    }
    while (planes_.size() > plane_count) {
        av_freep(&planes_.back());
        planes_.pop_back();
    }
    planes_.resize(plane_count, nullptr);
    // With a capacity of 4000, a request for 4100 reserves 6000, while one for 10000 gets exactly
    // 10000.
    const std::size_t capacity = std::max(
        plane_size, std::min(plane_capacity_ + plane_capacity_ / 2, std::size_t(kMaxPlaneBytes)));
    bool ok = true;
    for (std::uint8_t*& plane : planes_) {
        // A null plane gets a fresh allocation, so new and existing planes share this path. On
        // failure av_realloc leaves the old memory valid, and the pointer is therefore replaced
        // only after success.
        void* grown = av_realloc(plane, capacity + kPlaneTail);
        if (!grown) {
            ok = false;
            continue;
        }
        plane = static_cast<std::uint8_t*>(grown);
        std::memset(plane + plane_size, 0, kPlaneTail);
    }
    planes_.push_back(nullptr);
    own_buffer_ = true;
    // After a failure only the planes that were there before are known to hold their room.
    if (ok)
        plane_capacity_ = capacity;
    else if (!same_count)
        plane_capacity_ = 0;
    return ok;
}

bool TAudioSampleBase::GrowTo(std::int64_t samples) {
    const std::int32_t plane_count = PlaneCount();
    const std::int64_t plane_size = PlaneBytes(samples);
    if (channel_count <= 0 || bytes_per_sample() <= 0 || plane_size > kMaxPlaneBytes) return false;
    if (own_buffer_) return GrowPlanes(std::size_t(plane_count), std::size_t(plane_size));
    // A view: the samples move into fresh planes, the producer's stay as they are.
    const std::vector<std::uint8_t*> borrowed = planes_;
    const std::int32_t held_count = sample_count_;
    const std::int64_t held = data_size();
    // GrowPlanes reallocates or frees whatever is in the list, so the borrowed pointers must be
    // out of it before the call.
    planes_.clear();
    if (!GrowPlanes(std::size_t(plane_count), std::size_t(plane_size))) {
        // FreePlanes also resets the sample count, so both the pointers and the count are put back
        // and the view is as it was.
        FreePlanes();
        planes_ = borrowed;
        sample_count_ = held_count;
        return false;
    }
    for (std::size_t i = 0; i + 1 < borrowed.size() && i < std::size_t(plane_count); ++i)
        if (held > 0) std::memcpy(planes_[i], borrowed[i], std::size_t(held));
    return true;
}

bool TAudioSampleBase::alloc_samples(std::uint8_t** room, std::int32_t count) {
    if (count < 0) return false;
    // Read before the count grows, as it marks where the new samples begin in each plane.
    const std::int64_t start = data_size();
    const std::int32_t held = sample_count_;
    if (!GrowTo(std::int64_t(sample_count_) + count)) return false;
    // The new samples count as held from here on, though their memory is not yet written; the
    // caller has to fill all of the room. `room` needs one entry per plane.
    sample_count_ = held + count;
    for (std::size_t i = 0; i + 1 < planes_.size(); ++i)
        room[i] = planes_[i] + start;
    return true;
}

TBufferArray<std::uint8_t> TAudioSampleBase::append_room(std::int32_t count) {
    TBufferArray<std::uint8_t> room(std::size_t(std::max(PlaneCount(), 0)));
    if (room.empty() || !alloc_samples(room.data(), count)) return {};
    return room;
}

TBufferArray<float> TAudioSampleBase::append_float_room(std::int32_t count) {
    TBufferArray<float> typed;
    for (std::uint8_t* plane : append_room(count))
        typed.push_back(reinterpret_cast<float*>(plane));
    return typed;
}

bool TAudioSampleBase::add_samples(const std::uint8_t* const* planes, std::int32_t count) {
    if (count == 0) return true;
    if (!planes) return false;
    const TBufferArray<std::uint8_t> room = append_room(count);
    if (room.empty()) return false;
    const std::size_t bytes = std::size_t(PlaneBytes(count));
    for (std::size_t i = 0; i < room.size(); ++i)
        std::memcpy(room[i], planes[i], bytes);
    return true;
}

bool TAudioSampleBase::add(const TAudioSampleBase& other) {
    // Tests just what the byte copy relies on, equal plane count and equal bytes per sample step;
    // the sample rate is not compared.
    if (other.PlaneCount() != PlaneCount() || other.PlaneBytes(1) != PlaneBytes(1)) return false;
    return add_samples(other.buffers(), other.sample_count_);
}

std::uint8_t* TAudioSampleBase::get_samples_buffer_interleaved() const {
    if (is_planar() || planes_.empty()) return nullptr;
    return planes_[0];
}

// A negative count removes everything, and one that is too large is cut to what is held. The
// timestamp moves by what was really removed: 480 samples at 48000 advance it by 0.01 s.
std::int32_t TAudioSampleBase::delete_samples(std::int32_t count, bool adjust_timestamp) {
    if (count == 0) return 0;
    const std::int32_t removed = count < 0 ? sample_count_ : std::min(count, sample_count_);
    if (adjust_timestamp && has_timestamp() && sample_rate > 0)
        timestamp += double(removed) / double(sample_rate);
    const std::int64_t offset = PlaneBytes(removed);
    sample_count_ -= removed;
    const std::size_t remaining = std::size_t(data_size());
    // An emptied record keeps its planes, so owned memory is reused by the next append.
    if (remaining == 0) return removed;
    for (std::size_t i = 0; i + 1 < planes_.size(); ++i) {
        // Owned planes must keep their start address, which is what gets freed and resized later,
        // so the remaining samples move down. A view just steps its own pointers forward and
        // leaves the producer's data in place.
        if (own_buffer_)
            std::memmove(planes_[i], planes_[i] + offset, remaining);
        else
            planes_[i] += offset;
    }
    return removed;
}

std::uint8_t TAudioSampleBase::SilenceByte() const {
    // Unsigned 8-bit samples are centred on 0x80; 0 would be full negative.
    return sample_format == kSampleFmtU8 || sample_format == kSampleFmtU8p ? 0x80 : 0;
}

std::int32_t TAudioSampleBase::fill_silence(double target) {
    // Holding 0.5 s with a target of 0.75 s at 48000 adds 12000 samples. At or beyond the target
    // the count is 0 or negative and is returned with nothing added.
    const std::int32_t count = SampleCount(target - get_duration(), sample_rate);
    if (count <= 0) return count;
    const TBufferArray<std::uint8_t> room = append_room(count);
    if (room.empty()) return 0;
    for (std::uint8_t* plane : room)
        std::memset(plane, SilenceByte(), std::size_t(PlaneBytes(count)));
    return count;
}

std::int32_t TAudioSampleBase::read_samples(TAudioSampleBase& src, bool sync, double target) {
    if (src.sample_count_ <= 0 || std::isnan(target)) return 0;
    // An empty record adopts the source's format but keeps its own timestamp.
    if (sample_count_ == 0)
        CopyFormat(src);
    else if (!compare(src))
        return -1;
    if (sync && has_timestamp() && src.has_timestamp()) {
        // With 0.5 s held from timestamp 1.0, a source at 1.6 leaves a gap of 0.1 s, filled with
        // silence as far as the target allows. A source at 1.4 overlaps, and its first 0.1 s is
        // dropped.
        const double gap = src.timestamp - (timestamp + get_duration());
        const double room = target - get_duration();
        const double silence = std::min(gap, room);
        if (silence > 0) {
            fill_silence(get_duration() + silence);
            if (get_duration() >= target) return 0;
        }
        if (gap < 0) src.delete_samples(SampleCount(-gap, src.sample_rate), true);
    }
    const std::int32_t count =
        std::min(src.sample_count_, SampleCount(target - get_duration(), sample_rate));
    if (count <= 0) return count;
    if (!add_samples(src.buffers(), count)) return 0;
    // Deleted only after the copy succeeded, so a failed append leaves these samples in the
    // source.
    src.delete_samples(count, true);
    return count;
}

// Scales in place, so on a view it changes the producer's samples. 20 dB is a factor of 10 and -20
// dB a factor of 0.1. Only interleaved s16 and float are handled; other formats answer false
// unchanged, except at 0 dB, which succeeds for any format.
bool TAudioSampleBase::apply_gain(double db) {
    if (db == 0) return true;
    const double factor = std::pow(10.0, db / 20.0);
    const std::int64_t samples = std::int64_t(sample_count_) * std::max(channel_count, 0);
    if (sample_format == kSampleFmtS16) {
        if (std::uint8_t* plane = get_samples_buffer_interleaved())
            ScaleSamples<std::int16_t>(plane, samples, factor);
        return true;
    }
    if (sample_format == kSampleFmtFlt) {
        if (std::uint8_t* plane = get_samples_buffer_interleaved())
            ScaleSamples<float>(plane, samples, factor);
        return true;
    }
    return false;
}

} // namespace pelvor
