/*
 * Serves two separate sources under one lock. push asks the desktop's thumbnails and leaves the
 * list alone, while pushr and read work only on the list of kept bitmaps. The lock is not
 * recursive, so a method holding it must not call another that takes it.
 */
#include "picture/loaders/thumbnail_cache.h"

#include <algorithm>

#include "picture/loaders/desktop_thumbnails.h"

namespace pelvor {

bool TZELthumbDBMenCache::LoadThumbDBFile(TBitmap32& bitmap, const std::string& filename) {
    return ReadDesktopThumbnail(filename, bitmap);
}

bool TZELthumbDBMenCache::push(TBitmap32& bitmap, const std::string& filename) {
    std::lock_guard lock(FCrit);
    return LoadThumbDBFile(bitmap, filename);
}

bool TZELthumbDBMenCache::read(TBitmap32& bitmap, const std::string& filename) {
    std::lock_guard lock(FCrit);
    const auto kept = std::find_if(thumbs.begin(), thumbs.end(),
                                   [&](const auto& entry) { return entry.first == filename; });
    if (kept == thumbs.end()) return false;
    bitmap = kept->second;
    return true;
}

bool TZELthumbDBMenCache::pushr(const TBitmap32& bitmap, const std::string& filename) {
    std::lock_guard lock(FCrit);
    if (FMaxThumbs < 1) return false;
    // Removing before appending keeps names unique and makes a replaced bitmap the newest; read
    // does not change the order.
    thumbs.remove_if([&](const auto& entry) { return entry.first == filename; });
    thumbs.emplace_back(filename, bitmap);
    DropOldest();
    return true;
}

void TZELthumbDBMenCache::clear() {
    std::lock_guard lock(FCrit);
    thumbs.clear();
}

std::int32_t TZELthumbDBMenCache::MaxThumbs() const {
    std::lock_guard lock(FCrit);
    return FMaxThumbs;
}

void TZELthumbDBMenCache::SetMaxThumbs(std::int32_t value) {
    std::lock_guard lock(FCrit);
    FMaxThumbs = value;
    DropOldest();
}

std::size_t TZELthumbDBMenCache::Count() const {
    std::lock_guard lock(FCrit);
    return thumbs.size();
}

void TZELthumbDBMenCache::DropOldest() {
    // Expects FCrit to be held. A negative limit counts as 0 and empties the list; the signed cast
    // keeps the comparison from turning unsigned.
    while (!thumbs.empty() && std::int64_t(thumbs.size()) > std::max(FMaxThumbs, 0))
        thumbs.pop_front();
}

} // namespace pelvor
