// Thumbnails of picture files: fetched from the desktop's thumbnail cache, and a list of
// bitmaps the program keeps by file name (at most MaxThumbs, the oldest dropped first).
//
// One lock serialises the fetches and guards the list, so one cache object serves every
// thread.
#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <utility>

#include "picture/core/bitmap32.h"

namespace pelvor {

class TZELthumbDBMenCache {
public:
    // Fetches the desktop's thumbnail of `filename` into `bitmap`; false, with `bitmap` as
    // it was, when there is no current one. Takes no lock.
    bool LoadThumbDBFile(TBitmap32& bitmap, const std::string& filename);
    // LoadThumbDBFile under the cache's lock.
    bool push(TBitmap32& bitmap, const std::string& filename);
    // The bitmap kept for `filename` into `bitmap`; false, with `bitmap` as it was, when none
    // is kept.
    bool read(TBitmap32& bitmap, const std::string& filename);
    // Keeps a copy of `bitmap` for `filename`, replacing an older one of that name and
    // dropping the oldest kept when the list is full; false when MaxThumbs is below 1.
    bool pushr(const TBitmap32& bitmap, const std::string& filename);
    void clear();

    std::int32_t MaxThumbs() const;
    // A smaller limit drops the oldest bitmaps at once.
    void SetMaxThumbs(std::int32_t value);
    std::size_t Count() const;

private:
    void DropOldest();

    mutable std::mutex FCrit;
    std::list<std::pair<std::string, TBitmap32>> thumbs; // oldest first
    std::int32_t FMaxThumbs = 512;
};

} // namespace pelvor
