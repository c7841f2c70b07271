// Sample planes of exact size for the audio tests (so AddressSanitizer sees any access past
// a count), and libswresample's conversion of the same samples at equal rates as the
// reference of the conversion kernels.
#pragma once

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "media/av_owners.h"

namespace pelvor::test {

// Holds audio samples in one heap vector for each plane, none longer than its samples need. A
// planar format gets a plane for each channel, a packed one a single plane with the channels
// interleaved. No method resizes the planes after construction, so the pointers that As, At and
// Bytes give stay good while the object lives and is not assigned to.
class SamplePlanes {
public:
    SamplePlanes(AVSampleFormat format, int channels, int count)
        : format_(format), channels_(channels), count_(count) {
        const bool planar = av_sample_fmt_is_planar(format);
        // Three samples of two channels in s16 make one packed plane of 3 * 2 * 2 = 12 bytes, or
        // two planar ones of 3 * 2 = 6 bytes each.
        const int per_plane = count * av_get_bytes_per_sample(format) * (planar ? 1 : channels);
        planes_.assign(planar ? channels : 1, std::vector<std::uint8_t>(std::size_t(per_plane)));
    }

    // The pointers come in plane order, the shape libswresample takes. T is not checked against
    // the format; the caller must pick the matching type.
    template <typename T> std::vector<T*> As() {
        std::vector<T*> typed;
        for (auto& plane : planes_)
            typed.push_back(reinterpret_cast<T*>(plane.data()));
        return typed;
    }
    template <typename T> T* At(int plane) { return reinterpret_cast<T*>(planes_[plane].data()); }
    std::vector<const std::uint8_t*> Bytes() const {
        std::vector<const std::uint8_t*> bytes;
        for (const auto& plane : planes_)
            bytes.push_back(plane.data());
        return bytes;
    }
    const std::vector<std::vector<std::uint8_t>>& Data() const { return planes_; }
    AVSampleFormat Format() const { return format_; }
    int Channels() const { return channels_; }
    int Count() const { return count_; }
    // Counts the samples of all channels together, so 3 samples of 2 channels give 6 in either
    // arrangement. The planes are equally long, so the first stands for them all; there must be at
    // least one.
    std::size_t Samples() const {
        return planes_.size() * planes_[0].size() / std::size_t(av_get_bytes_per_sample(format_));
    }

    // Random samples over the whole range; floats a little past ±1, with halves between two
    // s16 steps among them so that rounding is exercised.
    void FillRandom(std::uint32_t seed) {
        std::mt19937 random(seed);
        for (auto& plane : planes_) {
            const std::size_t samples =
                plane.size() / std::size_t(av_get_bytes_per_sample(format_));
            for (std::size_t i = 0; i < samples; ++i) {
                // The packed equivalent lets planar and packed formats share the cases.
                switch (av_get_packed_sample_fmt(format_)) {
                case AV_SAMPLE_FMT_S16:
                    Store(plane, i, std::int16_t(random()));
                    break;
                case AV_SAMPLE_FMT_S32:
                    Store(plane, i, std::int32_t(random()));
                    break;
                case AV_SAMPLE_FMT_FLT: {
                    // Every third float is a half step: a draw of 100 gives 100.5 / 32768, exactly
                    // between the s16 values 100 and 101. The others reach 1.2 either way, so that
                    // clipping is exercised too.
                    const float value =
                        i % 3 == 0 ? (float(int(random() % 65536) - 32768) + 0.5f) / 32768
                                   : std::uniform_real_distribution<float>(-1.2f, 1.2f)(random);
                    Store(plane, i, value);
                    break;
                }
                default:
                    throw std::logic_error("no random samples of this format");
                }
            }
        }
    }

private:
    template <typename T> static void Store(std::vector<std::uint8_t>& plane, std::size_t i, T v) {
        // The index counts samples, not bytes. Copying the bytes avoids writing through a pointer
        // of another type.
        std::memcpy(plane.data() + i * sizeof(T), &v, sizeof(T));
    }

    AVSampleFormat format_;
    int channels_, count_;
    std::vector<std::vector<std::uint8_t>> planes_;
};

// libswresample's conversion of `in` into `out_format`, same channels and rate.
inline SamplePlanes SwrConverted(const SamplePlanes& in, AVSampleFormat out_format) {
    SamplePlanes out(out_format, in.Channels(), in.Count());
    // An empty input would ask swr_convert to flush, not to convert, so the empty planes are
    // returned at once.
    if (in.Count() == 0) return out;
    AVChannelLayout layout;
    av_channel_layout_default(&layout, in.Channels());
    SwrContext* allocated = nullptr;
    // Equal layouts and rates leave only the sample format to change, so the output has as many
    // samples as the input.
    const int made = swr_alloc_set_opts2(&allocated, &layout, out_format, 48000, &layout,
                                         in.Format(), 48000, 0, nullptr);
    // The owner takes the context before the checks, so that a throw below still frees it.
    const TSwrContextPtr swr(allocated);
    if (made < 0 || swr_init(swr.get()) < 0) throw std::runtime_error("swr_init failed");
    std::vector<std::uint8_t*> out_planes = out.As<std::uint8_t>();
    std::vector<const std::uint8_t*> in_planes = in.Bytes();
    const int converted =
        swr_convert(swr.get(), out_planes.data(), in.Count(), in_planes.data(), in.Count());
    // A shorter result would leave zeros at the end of the planes, which a kernel would then be
    // compared with.
    if (converted != in.Count()) throw std::runtime_error("swr_convert converted too little");
    return out;
}

} // namespace pelvor::test
