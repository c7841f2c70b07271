/*
 * Keeps the process's loaders in one list and answers requests for pictures by asking them in
 * turn. LoadImageFile gathers the bitmap and the metadata in a single pass, and the two may come
 * from different loaders. The set of metadata kinds still missing passes from loader to loader and
 * shrinks as they deliver. The list has no lock, so registering, clearing and taking must not
 * overlap with loading.
 */
#include "picture/loaders/image_loaders.h"

#include <exception>
#include <typeinfo>
#include <utility>

#include "foundation/long_path_files.h"
#include "picture/loaders/jpeg_loader.h"
#include "picture/loaders/thumbnail_cache.h"

namespace pelvor {
namespace {

std::vector<std::unique_ptr<TZELImageLoader>>& LoaderList() {
    // Being created on first use, the list is ready even for a registration made during static
    // initialisation.
    static std::vector<std::unique_ptr<TZELImageLoader>> loaders;
    return loaders;
}

// Metadata comes from the other loaders: the JPEG loader is kept to bitmaps here.
bool AnswersMetaData(const TZELImageLoader& loader) {
    // The comparison is on the exact dynamic type, so a class derived from the JPEG loader would
    // be asked for metadata.
    return typeid(loader) != typeid(TZELIJL2Loader);
}

E_LOAD_RESULT LoadBitmapGuarded(TZELImageLoader& loader, TBitmap32& bitmap,
                                const std::string& filename, E_LOAD_MODE LoadMode) {
    try {
        return loader.LoadBitmapFromFile(&bitmap, filename, LoadMode);
    } catch (const std::exception&) {
        return LOAD_ERROR;
    }
}

E_LOAD_RESULT LoadMetaDataGuarded(TZELImageLoader& loader, TZELMetaData& MetaData,
                                  const std::string& filename, TMetaDataType& remaining) {
    // LoadMetaDataFromFile is virtual, and an override need not catch anything. Turning an
    // exception into a failure here gives the next loader its turn.
    try {
        return loader.LoadMetaDataFromFile(&MetaData, filename, remaining);
    } catch (const std::exception&) {
        return LOAD_ERROR;
    }
}

} // namespace

void RegisterImageLoader(std::unique_ptr<TZELImageLoader> loader) {
    if (loader) LoaderList().push_back(std::move(loader));
}

void ClearImageLoaders() {
    LoaderList().clear();
}

std::vector<std::unique_ptr<TZELImageLoader>> TakeImageLoaders() {
    // The exchange leaves an empty list behind, to which loaders can be registered again.
    return std::exchange(LoaderList(), {});
}

const std::vector<std::unique_ptr<TZELImageLoader>>& ImageLoaders() {
    return LoaderList();
}

bool IsSupportedImageFile(const std::string& filename) {
    if (!FileExistsLong(filename)) return false;
    for (const auto& loader : ImageLoaders())
        if (loader->IsValidFormat(filename)) return true;
    return false;
}

E_LOAD_RESULT LoadImageFile(TBitmap32* bitmap, TZELMetaData* MetaData, const std::string& filename,
                            E_LOAD_MODE LoadMode, TMetaDataType MetaDataType) {
    if (!FileExistsLong(filename)) return LOAD_INVALID_FILENAME;
    E_LOAD_RESULT bitmap_result = LOAD_ERROR;
    E_LOAD_RESULT meta_result = LOAD_ERROR;
    // Loaders take the kinds they deliver out of this copy, while `MetaDataType` keeps what was
    // asked. If system and image data are asked and only system data arrives, image stays here,
    // the record is marked with system alone and the metadata result is LOAD_INCOMPLETE.
    TMetaDataType remaining = MetaDataType;
    if (MetaData) {
        MetaData->SetMetaDataType({});
        MetaData->ResetValues();
    }
    for (const auto& loader : ImageLoaders()) {
        if (bitmap_result == LOAD_SUCCESS && meta_result == LOAD_SUCCESS) break;
        if (bitmap && bitmap_result != LOAD_SUCCESS)
            bitmap_result = LoadBitmapGuarded(*loader, *bitmap, filename, LoadMode);
        if (MetaData && meta_result != LOAD_SUCCESS && !MetaDataType.Empty() &&
            AnswersMetaData(*loader))
            meta_result = LoadMetaDataGuarded(*loader, *MetaData, filename, remaining);
    }
    if (MetaData)
        MetaData->SetMetaDataType(TMetaDataType::FromMask(MetaDataType.Mask() & ~remaining.Mask()));
    // The loaders' own results only steer the loop; the final answer depends on what is still
    // missing. An empty request therefore counts as success.
    meta_result = remaining.Empty() ? LOAD_SUCCESS : LOAD_INCOMPLETE;
    if (bitmap) {
        // A loader that failed may have left something in the bitmap, so it is emptied.
        if (bitmap_result != LOAD_SUCCESS) bitmap->SetSize(0, 0);
        return bitmap_result;
    }
    return MetaData ? meta_result : bitmap_result;
}

TZELthumbDBMenCache& ThumbCache() {
    static TZELthumbDBMenCache cache;
    return cache;
}

} // namespace pelvor
