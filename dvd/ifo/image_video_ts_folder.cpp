/*
 * Answers sizes and bytes of a folder's files from an image tree. Both queries look the name up
 * anew, and each read opens its own stream, so no position is kept between calls. A missing file
 * gives no size and reads as 0 bytes.
 */
#include "dvd/ifo/image_video_ts_folder.h"

#include <algorithm>
#include <limits>

#include "foundation/unicode_text.h"
#include "storage/image_tree.h"
#include "storage/stream.h"

namespace pelvor {

const TFileEntry* TImageVideoTsFolder::FindFile(std::string_view Name) const {
    const std::int32_t index = FFolder.FindSubFileIndex(Utf8ToUtf16(std::string(Name)));
    return index < 0 ? nullptr : &FFolder.GetFileList(index);
}

std::optional<std::uint64_t> TImageVideoTsFolder::FileSize(std::string_view Name) const {
    const TFileEntry* file = FindFile(Name);
    if (!file || file->Size() < 0) return std::nullopt;
    return static_cast<std::uint64_t>(file->Size());
}

std::size_t TImageVideoTsFolder::ReadAt(std::string_view Name, std::uint64_t Offset,
                                        std::span<std::uint8_t> Dest) const {
    const TFileEntry* file = FindFile(Name);
    // A negative size counts as 0, so the unsigned comparison cannot mistake it for a huge file.
    if (!file || Offset >= static_cast<std::uint64_t>(std::max<std::int64_t>(file->Size(), 0)))
        return 0;
    const std::unique_ptr<TStream> stream = file->GetMediaReadStream(nullptr);
    if (!stream) return 0;
    const auto start = static_cast<std::int64_t>(Offset);
    if (stream->Seek(start, TSeekOrigin::soBeginning) != start) return 0;
    std::size_t done = 0;
    while (done < Dest.size()) {
        // Read takes a 32-bit count, so larger requests go in pieces.
        const auto chunk = static_cast<std::int32_t>(
            std::min<std::size_t>(Dest.size() - done, std::numeric_limits<std::int32_t>::max()));
        const std::int32_t got = stream->Read(Dest.data() + done, chunk);
        // An end or error midway still returns the bytes read so far.
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::shared_ptr<const IVideoTsFolder> FindImageVideoTsFolder(const TImageTree* Tree) {
    if (!Tree) return nullptr;
    // The order matters: the backup is looked for only when the tree has no VIDEO_TS.IFO.
    for (const char16_t* name : {u"VIDEO_TS.IFO", u"VIDEO_TS.BUP"})
        if (const TFileEntry* manager = Tree->FindAnyFileEntry(name))
            return std::make_shared<TImageVideoTsFolder>(manager->ParentDir());
    return nullptr;
}

} // namespace pelvor
