// The loader of JPEG files (".jpg", ".jpeg"): pictures decoded by TurboJPEG at full size,
// reduced by 2, 4 or 8 for previews, or from the thumbnail in the EXIF block; metadata: the
// file's system data, the pixel size and the EXIF orientation.
//
// A file's header can claim any size: before anything is allocated, the memory the decode
// needs (the file, the bitmap and the decoder's coefficients) is compared with the memory
// the system has available, and a picture that does not fit is refused.
#pragma once

#include <cstdint>
#include <optional>

#include "picture/loaders/image_loader.h"
#include "picture/loaders/turbojpeg_library.h"

namespace pelvor {

class TZELIJL2Loader : public TZELImageLoader {
public:
    // Decodes through the process's TurboJPEG binding, or through `library`, which must
    // outlive the loader.
    TZELIJL2Loader();
    explicit TZELIJL2Loader(const TTurboJpegLibrary& library);

    // Beside the system data: mtImage from the header (files of 65 bytes up to 64 MiB) and
    // mtOrientation from EXIF directory 0, where only 1, 3, 6 and 8 are kept but any readable
    // directory 0 delivers the kind. LOAD_INCOMPLETE once the image kind was processed,
    // LOAD_ERROR when the file could not be read for it (the orientation is then not read).
    E_LOAD_RESULT LoadMetaData(TZELMetaData& MetaData, const std::string& filename,
                               TMetaDataType& MetaDataType) override;
    bool IsValidFormat(const std::string& filename) override;
    E_LOAD_RESULT SaveToStream(const TBitmap32& bitmap, const TZELMetaData* MetaData,
                               TStream& stream) override;
    E_LOAD_RESULT SaveThumbFile(const TBitmap32& bitmap, const std::string& filename,
                                int quality) override;
    // LOAD_SUCCESS with the decoded picture in `bitmap`; LOAD_ERROR, with `bitmap` as it was,
    // when the library is missing, the file is damaged or does not fit in memory, or the mode
    // asks for a thumbnail the file does not hold.
    E_LOAD_RESULT LoadFromValidFile(TBitmap32& bitmap, const std::string& filename,
                                    E_LOAD_MODE LoadMode) override;
    E_LOAD_RESULT LoadFromValidStream(TBitmap32& bitmap, TStream& stream,
                                      E_LOAD_MODE LoadMode) override;

private:
    const TTurboJpegLibrary& library_;
};

// The reduction of a preview: 8, 4 or 2 when the picture has more than 64, 16 or 4 times the
// pixels of the preview box, else 1.
std::int32_t PreviewDenominator(std::int32_t width, std::int32_t height, std::int32_t box_width,
                                std::int32_t box_height);

// The bytes a decode holds at once: the file, the decoded bitmap at 1/`denominator`, and the
// coefficients of the whole picture, which the decoder keeps for progressive files.
std::uint64_t JpegDecodeBytes(const TJpegHeader& header, std::int32_t denominator,
                              std::uint64_t file_bytes);

} // namespace pelvor
