// Feeds arbitrary bytes as a JPEG file to the segment walker, the XMP, IPTC and ICC readers,
// then writes ratings, the IPTC record and the profile back into the same bytes, and reads
// the result again.
#include <cstddef>
#include <cstdint>
#include <span>

#include "picture/metadata/zel_meta_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelvor;
    const std::span<const std::uint8_t> input(data, size);
    ListJpegSegments(input);

    TZELMetaData meta;
    meta.XmpData.LoadXmpFromJpgStream(input);
    meta.IptcData.ReadIptcFromJpeg(input);
    meta.IccProfile.ReadIccFromJpeg(input);

    TJpegBytes jpeg(input.begin(), input.end());
    meta.SetRating(3);
    meta.XmpData.WriteJpgExifRatings(jpeg);
    meta.XmpData.AddJpgXmp(jpeg);
    meta.IptcData.AddJpegITPC(jpeg);
    meta.IccProfile.AddJpegICC(jpeg);

    TZELMetaData again;
    again.XmpData.LoadXmpFromJpgStream(jpeg);
    again.IptcData.ReadIptcFromJpeg(jpeg);
    again.IccProfile.ReadIccFromJpeg(jpeg);
    return 0;
}
