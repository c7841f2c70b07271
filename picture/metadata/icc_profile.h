// The embedded ICC colour profile of a JPEG, kept in APP2 "ICC_PROFILE" segments. A profile
// larger than one segment is split into numbered chunks, read and written in order.
#pragma once

#include <string>

#include "picture/metadata/jpeg_segments.h"

namespace pelvor {

class TIccProfile {
public:
    void Clear() { FIccData.clear(); }
    void Assign(const TIccProfile& source) { FIccData = source.FIccData; }

    bool HasIcc() const { return !FIccData.empty(); }
    const TJpegBytes& IccData() const { return FIccData; }
    void SetIccData(TJpegBytes data) { FIccData = std::move(data); }

    // Replaces the profile with the file's. False (profile unchanged) when the file has none
    // or its chunks are not a complete numbered set; raises EReadError when the file cannot
    // be read.
    bool ReadIcc(const std::string& Filename);
    bool ReadIccFromJpeg(std::span<const std::uint8_t> jpeg);

    // Writes the profile in place of the JPEG's profile chunks, or before the first DQT
    // segment. True without a change when there is no profile; false, unchanged, when there
    // is no place or the profile needs more than 255 chunks.
    bool AddJpegICC(TJpegBytes& jpeg) const;

private:
    TJpegBytes FIccData;
};

} // namespace pelvor
