// The chapters an encode writes into its output, as the disc-authoring layer's chapter
// collection offers them; the collection implements this interface, the encoder only reads.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace pelvor {

class IEncoderChapters {
public:
    virtual ~IEncoderChapters() = default;
    // Brings the chapters up to date before they are read.
    virtual void prepare() = 0;
    virtual int count() const = 0;
    // The chapter's start on the output timeline, seconds.
    virtual double start(int index) const = 0;
    // Where the chapter ends, seconds; NaN where the next one's start (for the last one the
    // output's end) ends it.
    virtual double end(int /*index*/) const { return std::numeric_limits<double>::quiet_NaN(); }
    virtual std::int64_t cell_id(int index) const = 0;
    // The text label the chapter finally shows; empty for none.
    virtual std::string final_label(int index) const = 0;
};

} // namespace pelvor
