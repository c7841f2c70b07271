/*
 * Supplies the default behaviour of a picture loader, which refuses every format until a subclass
 * overrides the virtual methods. LoadBitmapFromFile and LoadMetaDataFromFile check their arguments
 * and the format, call the virtual method that does the work, and turn standard exceptions into a
 * result. The base itself delivers only the system data, taken from the file's status, and marks
 * it as delivered by removing the kind from the caller's set. SaveToFile wraps a subclass's
 * SaveToStream, so that the target changes only by a rename after a complete write.
 */
#include "picture/loaders/image_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <exception>
#include <memory>

#include "foundation/date_time_utc.h"
#include "foundation/path_names.h"
#include "foundation/unicode_text.h"
#include "picture/metadata/picture_file.h"
#include "picture/metadata/zel_meta_stream.h"
#include "storage/zel_file_stream.h"

namespace pelvor {
namespace {

// The order must follow E_LOAD_MODE, since LoadModeToText uses the mode as the index. Values 0 to
// 4 have a name and 5 already gives "unknown".
constexpr std::array<std::string_view, 5> kLoadModeNames = {
    "LM_FULLVIEW", "LM_PREVIEW", "LM_THUMBNAIL", "LM_EXCLUSIVE_PREVIEW", "LM_EXCLUSIVE_THUMBNAIL"};

TDateTime LocalFileTime(const statx_timestamp& time) {
    return UtcToLocal(UnixTimeToDateTime(time.tv_sec, time.tv_nsec));
}

// A temporary file beside the target, removed unless it was renamed into place. It takes
// the mode of the file it would replace (a new file's is 0644).
class TemporarySibling {
public:
    // Standing beside the target keeps the file on the same file system, without which the rename
    // could fail. When it cannot be created, `path_` stays empty, and callers must test for that.
    explicit TemporarySibling(const std::string& target) {
        std::string pattern = target + ".XXXXXX";
        // mkstemp writes the chosen name over the six X's, so the pattern must be a modifiable
        // string and holds the real path afterwards.
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) return;
        struct stat existing {};
        // mkstemp creates the file for its owner only, so without the mode change below other
        // users would lose access to a replaced picture. The mask drops the file type bits:
        // 0100644 becomes 0644.
        const bool replaces = ::stat(target.c_str(), &existing) == 0;
        ::fchmod(fd, replaces ? existing.st_mode & 07777 : 0644);
        ::close(fd);
        path_ = pattern;
    }
    ~TemporarySibling() {
        if (!path_.empty()) std::remove(path_.c_str());
    }
    // A copy would hold the same path, and two destructors would remove it.
    TemporarySibling(const TemporarySibling&) = delete;
    TemporarySibling& operator=(const TemporarySibling&) = delete;

    const std::string& Path() const { return path_; }
    bool RenameTo(const std::string& target) {
        if (std::rename(path_.c_str(), target.c_str()) != 0) return false;
        // An empty path tells the destructor that nothing is left to remove. After a failed rename
        // the path stays, and the temporary file is still cleaned up.
        path_.clear();
        return true;
    }

private:
    std::string path_;
};

} // namespace

std::string_view LoadModeToText(E_LOAD_MODE mode) {
    return mode < kLoadModeNames.size() ? kLoadModeNames[mode] : "unknown";
}

E_LOAD_RESULT TZELImageLoader::LoadMetaData(TZELMetaData& MetaData, const std::string& filename,
                                            TMetaDataType& MetaDataType) {
    if (!MetaDataType.Contains(mtSystem)) return LOAD_ERROR;
    struct statx status {};
    const unsigned mask = STATX_ATIME | STATX_MTIME | STATX_SIZE | STATX_BTIME;
    // Flags of 0 follow a symbolic link, so the times and the size are those of the file it leads
    // to. On failure mtSystem stays in the set, which leaves it to the next loader asked.
    if (::statx(AT_FDCWD, filename.c_str(), 0, mask, &status) != 0) return LOAD_ERROR;
    TSystemData& system = MetaData.SystemData();
    system.DateModified = LocalFileTime(status.stx_mtime);
    system.DateAccessed = LocalFileTime(status.stx_atime);
    // File systems that keep no birth time get the modification time, as copies made by
    // the platform's tools would show.
    system.DateCreated =
        (status.stx_mask & STATX_BTIME) ? LocalFileTime(status.stx_btime) : system.DateModified;
    system.Size = static_cast<std::int64_t>(status.stx_size);
    MetaDataType.Exclude(mtSystem);
    // The result stays LOAD_ERROR even though the system data was delivered; the caller learns of
    // that from the kind missing in `MetaDataType`. LoadImageFile therefore goes on to ask the
    // other loaders for the rest.
    return LOAD_ERROR;
}

E_LOAD_RESULT TZELImageLoader::UpdateMetaData(TZELMetaData& MetaData, const std::string& filename) {
    if (UpdateRatingsInImage && IsJpegName(filename)) MetaData.XmpData.UpdateRatings(filename);
    TZELMetaStream(filename).update(MetaData);
    return LOAD_SUCCESS;
}

bool TZELImageLoader::IsValidFormat(const std::string&) {
    return false;
}

// Metadata follows the bitmap formats by default. A loader that reads metadata from other files
// than it decodes overrides this one alone.
bool TZELImageLoader::IsMetaDataValidFormat(const std::string& filename) {
    return IsValidFormat(filename);
}

E_LOAD_RESULT TZELImageLoader::SaveToStream(const TBitmap32&, const TZELMetaData*, TStream&) {
    return LOAD_ERROR;
}

E_LOAD_RESULT TZELImageLoader::SaveThumbFile(const TBitmap32&, const std::string&, int) {
    return LOAD_ERROR;
}

E_LOAD_RESULT TZELImageLoader::LoadMetaDataFromFile(TZELMetaData* MetaData,
                                                    const std::string& filename,
                                                    TMetaDataType& MetaDataType) {
    if (!MetaData) return LOAD_INVALID_FILE_FORMAT;
    try {
        // The format test is virtual too, so it stands inside the try block with the loading
        // itself.
        if (!IsMetaDataValidFormat(filename)) return LOAD_INVALID_FILE_FORMAT;
        return LoadMetaData(*MetaData, filename, MetaDataType);
    } catch (const std::exception&) {
        return LOAD_INVALID_FILE_FORMAT;
    }
}

E_LOAD_RESULT TZELImageLoader::LoadThumbDBFile(TBitmap32&, const std::string&) {
    return LOAD_ERROR;
}

E_LOAD_RESULT TZELImageLoader::LoadFromValidFile(TBitmap32&, const std::string&, E_LOAD_MODE) {
    return LOAD_INVALID_FILE_FORMAT;
}

E_LOAD_RESULT TZELImageLoader::LoadFromValidStream(TBitmap32&, TStream&, E_LOAD_MODE) {
    return LOAD_INVALID_FILE_FORMAT;
}

E_LOAD_RESULT TZELImageLoader::LoadBitmapFromFile(TBitmap32* bitmap, const std::string& filename,
                                                  E_LOAD_MODE LoadMode) {
    if (!bitmap) return LOAD_INVALID_FILE_FORMAT;
    try {
        if (!IsValidFormat(filename)) return LOAD_INVALID_FILE_FORMAT;
        // The desktop's thumbnail is asked for only after the format test, so a loader answers
        // just for files it recognises.
        if (LoadMode == LM_EXCLUSIVE_THUMBNAIL) return LoadThumbDBFile(*bitmap, filename);
        return LoadFromValidFile(*bitmap, filename, LoadMode);
    } catch (const std::exception&) {
        return LOAD_INVALID_FILE_FORMAT;
    }
}

E_LOAD_RESULT TZELImageLoader::SaveToFile(const TBitmap32& bitmap, const TZELMetaData* MetaData,
                                          const std::string& filename) {
    TemporarySibling temporary(filename);
    if (temporary.Path().empty()) return LOAD_ERROR;
    E_LOAD_RESULT result = LOAD_ERROR;
    {
        // The temporary file already exists, hence OpenExisting. The enclosing block ends the
        // stream's life before the rename, so the file is not moved into place while the stream is
        // still open.
        TZelFileStream stream(temporary.Path(), false, TFileAccess::ReadWrite,
                              TFileDisposition::OpenExisting);
        if (!stream.Opened()) return LOAD_ERROR;
        result = SaveToStream(bitmap, MetaData, stream);
    }
    // Leaving here runs the destructor of `temporary`, which removes the partly written file.
    if (result != LOAD_SUCCESS) return result;
    return temporary.RenameTo(filename) ? LOAD_SUCCESS : LOAD_ERROR;
}

E_LOAD_RESULT TZELImageLoader::LoadThumbFile(TBitmap32& bitmap, const std::string& filename) {
    // The file is itself the thumbnail, so it is loaded at its full size, without a look at
    // IsValidFormat.
    return LoadFromValidFile(bitmap, filename, LM_FULLVIEW);
}

E_LOAD_RESULT TZELImageLoader::UpdateMetaDataToFile(TZELMetaData& MetaData,
                                                    const std::string& filename) {
    return UpdateMetaData(MetaData, filename);
}

} // namespace pelvor
