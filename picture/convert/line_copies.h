// Moving decoded lines into a picture: as they are, or from full to studio range.
#pragma once

#include "picture/core/picture_record.h"

namespace pelvor {

// Copies Count lines from StartLine between two pictures of one format (each plane the
// narrower picture's width; palettes are not copied). False, nothing copied, for different
// formats or lines outside either picture.
bool CopyLines(const TZelPictureBase& Src, TZelPictureBase& Dst, std::int32_t StartLine,
               std::int32_t Count);

// The same from a full-range source into a studio-range destination of 8-bit YUV, every
// luma and chroma sample through FullToStudioY / FullToStudioUV. Planar destinations take
// their chroma from the source sample covering the same pixels (a 4:2:2 source feeds a 4:2:0
// destination with every other chroma row); a destination alpha plane gets the source's
// alpha or 255. Packed destinations need the same layout in the source. False, nothing
// written, for other formats or lines outside either picture.
bool CopyLinesToStudioRange(const TZelPictureBase& Src, TZelPictureBase& Dst,
                            std::int32_t StartLine, std::int32_t Count);

} // namespace pelvor
