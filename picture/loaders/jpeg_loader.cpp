/*
 * Reads JPEG files through the TurboJPEG library: whole pictures, previews reduced during
 * decoding, and the thumbnail embedded in the EXIF block. LoadFromValidFile reads the file into
 * memory, parses the header, estimates the memory needed and only then decodes, into a bitmap of
 * its own that replaces the caller's on success. One memory budget limits both the file read and
 * the decode. LoadMetaData takes size and orientation from a bounded part of the file without
 * decoding, and both paths need the library to be bound before a header can be read.
 */
#include "picture/loaders/jpeg_loader.h"

#include <sys/stat.h>

#include <fstream>
#include <limits>

#include "foundation/log.h"
#include "foundation/path_names.h"
#include "foundation/unicode_text.h"
#include "picture/loaders/exif_block.h"
#include "platform/available_memory.h"

namespace pelvor {
namespace {

// The sizes of files read for their metadata.
constexpr std::uint64_t kMinMetaDataFileBytes = 65;
// The limit is exclusive for the picture size: a file of exactly 64 MiB is refused. The
// orientation alone is still read from the first 64 MiB of a larger file.
constexpr std::uint64_t kMaxMetaDataFileBytes = std::uint64_t(64) << 20;

// The two arrays run in parallel, and each factor is the square of its denominator, because
// halving both sides quarters the pixels. They go from the largest down, so the first match is the
// strongest reduction.
constexpr std::int64_t kPixelFactors[] = {64, 16, 4};
constexpr std::int32_t kPreviewDenominators[] = {8, 4, 2};

// The first `limit` bytes of a file and its whole size.
struct TFileHead {
    TJpegBytes Bytes;
    std::uint64_t FileSize = 0;
    bool Whole() const { return Bytes.size() == FileSize; }
};

std::optional<TFileHead> ReadFileHead(const std::string& filename, std::uint64_t limit) {
    std::ifstream in(filename, std::ios::binary);
    struct stat status {};
    // Only a regular file has a size that tells how many bytes can be read, so directories and
    // pipes are refused.
    if (!in || ::stat(filename.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    TFileHead head;
    head.FileSize = static_cast<std::uint64_t>(status.st_size);
    head.Bytes.resize(static_cast<std::size_t>(std::min(head.FileSize, limit)));
    in.read(reinterpret_cast<char*>(head.Bytes.data()),
            static_cast<std::streamsize>(head.Bytes.size()));
    // A file that became shorter after its size was taken gives nothing, instead of a buffer with
    // a zero-filled tail.
    if (static_cast<std::size_t>(in.gcount()) != head.Bytes.size()) return std::nullopt;
    return head;
}

// No decode may claim more than this, however much memory is free: a forged header could
// otherwise have a truncated file fill gigabytes of grey rows.
constexpr std::uint64_t kMaxDecodeBytes = std::uint64_t(4) << 30;

std::uint64_t AvailableBytes() {
    const std::int64_t mib = platform::AvailablePhysicalMemoryMiB();
    // 2048 MiB available gives 2147483648 bytes, and 8192 MiB is cut to the 4 GiB limit. A figure
    // of zero or less counts as unknown and gives the limit too.
    return mib > 0 ? std::min(std::uint64_t(mib) << 20, kMaxDecodeBytes) : kMaxDecodeBytes;
}

// These are the EXIF orientations that only rotate; the mirrored ones (2, 4, 5, 7) and the 0 of a
// missing entry are not stored.
bool IsKeptOrientation(std::uint32_t orientation) {
    return orientation == 1 || orientation == 3 || orientation == 6 || orientation == 8;
}

bool IsThumbnailMode(E_LOAD_MODE mode) {
    return mode == LM_THUMBNAIL || mode == LM_EXCLUSIVE_THUMBNAIL;
}

std::int32_t DenominatorOf(const TJpegHeader& header, E_LOAD_MODE mode) {
    if (mode == LM_PREVIEW || mode == LM_EXCLUSIVE_PREVIEW)
        return PreviewDenominator(header.Width, header.Height, PreviewMaxWidth, PreviewMaxHeight);
    return 1;
}

void LogLoadingFailed() {
    if (LoaderLogEnabled) AddLog(LK_CRITICAL, "ZELIJL2Loader: Loading failed");
}

} // namespace

TZELIJL2Loader::TZELIJL2Loader() : library_(TurboJpegLibrary()) {}

TZELIJL2Loader::TZELIJL2Loader(const TTurboJpegLibrary& library) : library_(library) {}

// Only the name decides here, in any letter case; whether the content is a JPEG shows when the
// header is read.
bool TZELIJL2Loader::IsValidFormat(const std::string& filename) {
    const std::string extension = Utf8UpperCase(FileExtPart(filename));
    return extension == ".JPG" || extension == ".JPEG";
}

E_LOAD_RESULT TZELIJL2Loader::LoadMetaData(TZELMetaData& MetaData, const std::string& filename,
                                           TMetaDataType& MetaDataType) {
    // The base's answer is dropped because delivery of the system data shows in `MetaDataType`.
    // The result below speaks for size and orientation only.
    TZELImageLoader::LoadMetaData(MetaData, filename, MetaDataType);
    E_LOAD_RESULT result = LOAD_ERROR;
    const bool wants_image = MetaDataType.Contains(mtImage);
    const bool wants_orientation = MetaDataType.Contains(mtOrientation);
    if (!wants_image && !wants_orientation) return result;
    // One read serves both kinds.
    const std::optional<TFileHead> head = ReadFileHead(filename, kMaxMetaDataFileBytes);
    if (wants_image) {
        if (!head || !library_.Bound() || head->FileSize < kMinMetaDataFileBytes ||
            head->FileSize >= kMaxMetaDataFileBytes)
            return LOAD_ERROR;
        if (const auto header = library_.ReadHeader(head->Bytes)) {
            MetaData.ImageData().Width = header->Width;
            MetaData.ImageData().Height = header->Height;
            MetaDataType.Exclude(mtImage);
        }
        // The answer is the same whether or not the header could be read; mtImage remaining in the
        // set tells the two apart.
        result = LOAD_INCOMPLETE;
    }
    if (wants_orientation && head) {
        if (const auto orientation = ExifOrientation(head->Bytes)) {
            // A value that is not kept still counts as delivered. Orientation 2, for example,
            // leaves the record as it was but takes mtOrientation out of the set, whereas a file
            // without an EXIF block leaves the kind there.
            if (IsKeptOrientation(*orientation)) MetaData.ExifData().Orientation = *orientation;
            MetaDataType.Exclude(mtOrientation);
        }
    }
    return result;
}

E_LOAD_RESULT TZELIJL2Loader::SaveToStream(const TBitmap32&, const TZELMetaData*, TStream&) {
    return LOAD_ERROR;
}

E_LOAD_RESULT TZELIJL2Loader::SaveThumbFile(const TBitmap32&, const std::string&, int) {
    return LOAD_ERROR;
}

E_LOAD_RESULT TZELIJL2Loader::LoadFromValidFile(TBitmap32& bitmap, const std::string& filename,
                                                E_LOAD_MODE LoadMode) {
    if (!library_.Bound()) return LOAD_ERROR;
    if (LoaderLogEnabled)
        AddLogFmt(LK_CRITICAL, "ZELIJL2Loader: Loading \"%s\" (%s)", filename,
                  std::string(LoadModeToText(LoadMode)));
    if (LoadMode > LM_EXCLUSIVE_THUMBNAIL) return LOAD_ERROR;
    // The figure is taken once, so the read and the estimate further down are held to the same
    // budget.
    const std::uint64_t available = AvailableBytes();
    const std::optional<TFileHead> file = ReadFileHead(filename, available);
    // A file larger than the budget was read only in part and is not decoded.
    if (!file || !file->Whole()) return LOAD_ERROR;
    std::optional<TJpegHeader> header = library_.ReadHeader(file->Bytes);
    std::span<const std::uint8_t> source = file->Bytes;
    if (header && IsThumbnailMode(LoadMode)) {
        // `source` now points into the file's bytes, so `file` must live until the decode is done.
        // The header is read again because the sizes below must be the thumbnail's. There is no
        // fallback to the full picture when the thumbnail is missing or unreadable.
        source = ExifThumbnail(file->Bytes);
        header = library_.ReadHeader(source);
    }
    if (!header) return LOAD_ERROR;
    const std::int32_t denominator = DenominatorOf(*header, LoadMode);
    TBitmap32 decoded;
    // The order matters: the estimate must pass before SetSize allocates the pixels. Decode is
    // given no denominator, so the size set here is what carries the reduction to it.
    if (JpegDecodeBytes(*header, denominator, file->FileSize) > available ||
        !decoded.SetSize(ScaledDimension(header->Width, denominator),
                         ScaledDimension(header->Height, denominator)) ||
        !library_.Decode(source, decoded)) {
        LogLoadingFailed();
        return LOAD_ERROR;
    }
    bitmap = std::move(decoded);
    return LOAD_SUCCESS;
}

E_LOAD_RESULT TZELIJL2Loader::LoadFromValidStream(TBitmap32&, TStream&, E_LOAD_MODE) {
    return LOAD_ERROR;
}

std::int32_t PreviewDenominator(std::int32_t width, std::int32_t height, std::int32_t box_width,
                                std::int32_t box_height) {
    // The products need 64 bits: 65535 x 65535 is 4294836225, more than an int32 holds.
    const std::int64_t pixels = std::int64_t(width) * height;
    const std::int64_t box = std::int64_t(box_width) * box_height;
    // With the 1920 x 1200 box (2304000 pixels), a 6000 x 4000 picture has 24000000 pixels, which
    // is below 16 boxes but above 4, so the denominator is 2. Exactly 4 boxes, as with 3840 x
    // 2400, is not reduced. Areas are compared, not sides, so a long narrow picture may stay wider
    // than the box.
    for (std::size_t i = 0; i < std::size(kPixelFactors); ++i)
        if (pixels > kPixelFactors[i] * box) return kPreviewDenominators[i];
    return 1;
}

std::uint64_t JpegDecodeBytes(const TJpegHeader& header, std::int32_t denominator,
                              std::uint64_t file_bytes) {
    const auto padded = [](std::int32_t dimension) {
        // Rounds up to a multiple of 16, the largest usual JPEG block unit: 1001 becomes 1008, and
        // 1008 stays.
        return (std::uint64_t(dimension) + 15) & ~15ull;
    };
    const std::uint64_t bitmap = std::uint64_t(ScaledDimension(header.Width, denominator)) *
                                 std::uint64_t(ScaledDimension(header.Height, denominator)) * 4;
    // Two bytes for each coefficient of each component, counted at full size whatever the
    // denominator, so a preview lowers only the bitmap's share. For 6000 x 4000 with 3 components
    // this is 144000000 bytes.
    const std::uint64_t coefficients =
        padded(header.Width) * padded(header.Height) * 2 * std::uint64_t(header.Components);
    return file_bytes + bitmap + coefficients;
}

} // namespace pelvor
