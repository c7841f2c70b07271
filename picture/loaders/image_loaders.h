// The process-wide list of picture loaders and the two calls through which the program asks
// for pictures.
//
// This layer registers no loader, so every file is "not supported" until a caller registers
// one (RegisterImageLoader; the program's are registered by RegisterPictureLoaders of media/).
// Registration happens before loading starts; the list is only read afterwards and needs no
// lock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "picture/loaders/image_loader.h"

namespace pelvor {

class TZELthumbDBMenCache;

// Appends a loader; loaders are asked in registration order, so the first registered wins.
void RegisterImageLoader(std::unique_ptr<TZELImageLoader> loader);
// Frees every registered loader.
void ClearImageLoaders();
// Every registered loader, in registration order, taken out: none is left registered.
std::vector<std::unique_ptr<TZELImageLoader>> TakeImageLoaders();
const std::vector<std::unique_ptr<TZELImageLoader>>& ImageLoaders();

// False for a missing file; else whether a registered loader takes its format.
bool IsSupportedImageFile(const std::string& filename);

// Loads the bitmap and the asked metadata kinds of a file from the first loaders that deliver
// them; `bitmap` and `MetaData` may be null. A missing file gives LOAD_INVALID_FILENAME and
// touches neither. With a bitmap the answer is the bitmap's result (a bitmap no loader could
// fill is left 0 x 0); with metadata only, LOAD_SUCCESS when every asked kind was delivered,
// else LOAD_INCOMPLETE. The JPEG loader is asked for bitmaps only.
E_LOAD_RESULT LoadImageFile(TBitmap32* bitmap, TZELMetaData* MetaData, const std::string& filename,
                            E_LOAD_MODE LoadMode, TMetaDataType MetaDataType);

// The one thumbnail cache of the process.
TZELthumbDBMenCache& ThumbCache();

} // namespace pelvor
