// The font cache file: a 16-byte magic, the file version, the payload length, then the
// payload as one zlib stream. Every count and length in it is checked against what remains
// of the payload before anything is allocated.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "foundation/byte_order.h"
#include "foundation/unicode_text.h"
#include "picture/text/font_catalogue.h"
#include "platform/atomic_file.h"

namespace pelvor {
namespace {

constexpr char kMagic[] = "*ZEL FONT CACHE*";
// The array also holds the terminating zero, which is not part of the file; this count leaves it
// out.
constexpr std::size_t kMagicSize = 16;
constexpr std::uint32_t kFileVersion = 80;
constexpr std::size_t kHeaderSize = kMagicSize + 8;
constexpr std::int32_t kFileRecordVersion = 64;
constexpr std::int32_t kFaceRecordVersion = 48;
constexpr std::int32_t kGlyphMapVersion = 32;
constexpr std::int32_t kNameRecordVersion = 16;
// Smallest encodings, used to bound counts by the bytes that remain.
constexpr std::size_t kRangeBytes = 8;
// Four 32-bit fields: version, name id, language id and the length of an empty string.
constexpr std::size_t kNameRecordMinBytes = 16;
// Version, index and style flags take 12 bytes, a glyph map without ranges 20, and the name count
// 4. A new field in any of these records has to be counted here too.
constexpr std::size_t kFaceMinBytes = 36;
// Version, the length of an empty path and the face count.
constexpr std::size_t kFileMinBytes = 12;

void PutLE32(std::string& out, std::uint32_t v) {
    std::uint8_t bytes[4];
    StoreLE32(bytes, v);
    out.append(reinterpret_cast<const char*>(bytes), 4);
}

// The length counts UTF-16 units and not bytes, so "Arial" takes 4 + 5 * 2 = 14 bytes.
void PutString(std::string& out, const std::string& text) {
    const std::u16string units = Utf8ToUtf16(text);
    PutLE32(out, static_cast<std::uint32_t>(units.size()));
    for (char16_t unit : units) {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    }
}

bool GetString(ByteReader& in, std::string& text) {
    const std::uint32_t count = in.LE32();
    // Dividing what remains, instead of doubling the count, cannot overflow, and the check comes
    // before the string is allocated.
    if (!in.ok() || count > in.Remaining() / 2) return false;
    std::u16string units(count, u'\0');
    for (char16_t& unit : units)
        unit = in.LE16();
    text = Utf16ToUtf8(units);
    return in.ok();
}

// A count that cannot exceed the records left: each takes at least min_bytes.
bool GetCount(ByteReader& in, std::size_t min_bytes, std::size_t& count) {
    // Read as signed, so counts from 2^31 up are refused as negative. With 100 bytes left and 36
    // per face, a count of 2 passes and 3 fails.
    const auto value = static_cast<std::int32_t>(in.LE32());
    if (!in.ok() || value < 0 || static_cast<std::size_t>(value) > in.Remaining() / min_bytes)
        return false;
    count = static_cast<std::size_t>(value);
    return true;
}

bool VersionIs(ByteReader& in, std::int32_t version) {
    // Takes four bytes from the reader whether or not they match, and the reader's state is tested
    // too, so a value from a short read does not pass as a version.
    return static_cast<std::int32_t>(in.LE32()) == version && in.ok();
}

// Inflates into a buffer that never grows past the declared length; none when the data
// does not inflate to exactly that length.
std::optional<std::vector<std::uint8_t>> Inflate(std::span<const std::uint8_t> packed,
                                                 std::size_t declared) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    std::vector<std::uint8_t> out;
    std::uint8_t chunk[16384];
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        status = inflate(&z, Z_NO_FLUSH);
        const std::size_t produced = sizeof chunk - z.avail_out;
        // Tested before the chunk is appended, so data that expands further than declared costs at
        // most one chunk more. Errors are kept in status and not returned at once, so that
        // inflateEnd below still runs.
        if (out.size() + produced > declared)
            status = Z_DATA_ERROR;
        else
            out.insert(out.end(), chunk, chunk + produced);
        // Without output and without input left, the stream is cut short; this ends the loop.
        if (status == Z_OK && produced == 0 && z.avail_in == 0) status = Z_BUF_ERROR;
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END || out.size() != declared) return std::nullopt;
    return out;
}

} // namespace

// read_stream takes the fields in this same order, so a change to one needs the same change in the
// other and a new version number.
void TGlyph_map::write_stream(std::string& out) const {
    PutLE32(out, kGlyphMapVersion);
    PutLE32(out, static_cast<std::uint32_t>(Fnum_Glyphs));
    PutLE32(out, Fmin_Code);
    PutLE32(out, Fmax_code);
    PutLE32(out, static_cast<std::uint32_t>(FRanges.size()));
    // The ranges go out in ascending order as they are held, and have_glyph's binary search
    // depends on that order after they are read back.
    for (const TGlyph_range& range : FRanges) {
        PutLE32(out, range.start_code);
        PutLE32(out, range.end_code);
    }
}

bool TGlyph_map::read_stream(ByteReader& in) {
    if (!VersionIs(in, kGlyphMapVersion)) return false;
    Fnum_Glyphs = static_cast<std::int32_t>(in.LE32());
    Fmin_Code = in.LE32();
    Fmax_code = in.LE32();
    std::size_t count = 0;
    // The count is checked against the remaining bytes first, so the resize below is bounded by
    // the size of the payload.
    if (!GetCount(in, kRangeBytes, count)) return false;
    FRanges.resize(count);
    for (TGlyph_range& range : FRanges) {
        range.start_code = in.LE32();
        range.end_code = in.LE32();
    }
    return in.ok();
}

void TFace_MetaInfo::write_stream(std::string& out) const {
    PutLE32(out, kFaceRecordVersion);
    PutLE32(out, static_cast<std::uint32_t>(Findex));
    PutLE32(out, Fstyle_flags);
    Fglyph_map.write_stream(out);
    PutLE32(out, static_cast<std::uint32_t>(FNames.size()));
    for (const auto& record : FNames) {
        PutLE32(out, kNameRecordVersion);
        PutLE32(out, static_cast<std::uint32_t>(record->name_id()));
        PutLE32(out, static_cast<std::uint32_t>(record->lcid()));
        PutString(out, record->value());
    }
}

bool TFace_MetaInfo::read_stream(ByteReader& in) {
    if (!VersionIs(in, kFaceRecordVersion)) return false;
    Findex = static_cast<std::int32_t>(in.LE32());
    Fstyle_flags = in.LE32();
    // The glyph map is nested here without a length of its own, so it must consume exactly what
    // its writer produced for the names to be found after it.
    if (!Fglyph_map.read_stream(in)) return false;
    std::size_t count = 0;
    if (!GetCount(in, kNameRecordMinBytes, count)) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (!VersionIs(in, kNameRecordVersion)) return false;
        const auto name_id = static_cast<std::int32_t>(in.LE32());
        const auto lcid = static_cast<std::int32_t>(in.LE32());
        std::string value;
        if (!GetString(in, value)) return false;
        // Each name keeps a pointer to this face, so the face must already be at its final
        // address; the file record therefore creates it on the heap before reading it.
        FNames.push_back(std::make_unique<TFont_MetaInfo>(this, name_id, lcid, std::move(value)));
    }
    return true;
}

void TFontFile_MetaInfo::write_stream(std::string& out) const {
    PutLE32(out, kFileRecordVersion);
    PutString(out, Ffont_file);
    PutLE32(out, static_cast<std::uint32_t>(FFaces.size()));
    for (const auto& face : FFaces)
        face->write_stream(out);
}

bool TFontFile_MetaInfo::read_stream(ByteReader& in) {
    if (!VersionIs(in, kFileRecordVersion) || !GetString(in, Ffont_file)) return false;
    std::size_t count = 0;
    if (!GetCount(in, kFaceMinBytes, count)) return false;
    for (std::size_t i = 0; i < count; ++i) {
        auto face = std::make_unique<TFace_MetaInfo>(this);
        // A failure can leave this record half filled; TFont_Cache::read_stream then discards it
        // with everything else it has read.
        if (!face->read_stream(in)) return false;
        FFaces.push_back(std::move(face));
    }
    return true;
}

std::optional<std::string> TFont_Cache::write_stream() const {
    std::string payload;
    {
        // The lock covers just the walk over the records; compression works on the private copy
        // and does not hold up other users of the catalogue.
        std::lock_guard lock(FLock);
        PutLE32(payload, static_cast<std::uint32_t>(FFiles.size()));
        for (const auto& file : FFiles)
            file->write_stream(payload);
    }
    // compressBound gives the worst case for the buffer, and compress2 then changes packed_size to
    // the length really used.
    uLongf packed_size = compressBound(static_cast<uLong>(payload.size()));
    std::string packed(packed_size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                  reinterpret_cast<const Bytef*>(payload.data()),
                  static_cast<uLong>(payload.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return std::nullopt;
    packed.resize(packed_size);
    std::string file(kMagic, kMagicSize);
    PutLE32(file, kFileVersion);
    // The uncompressed length is stored, since Inflate accepts the payload only if it expands to
    // exactly this size.
    PutLE32(file, static_cast<std::uint32_t>(payload.size()));
    return file + packed;
}

bool TFont_Cache::read_stream(std::span<const std::uint8_t> bytes,
                              std::optional<std::filesystem::file_time_type> written) {
    // The size is tested first so that the comparison and the header reads stay inside the data.
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, kMagicSize) != 0)
        return false;
    ByteReader header(bytes, kMagicSize);
    if (header.LE32() != kFileVersion) return false;
    const std::uint32_t declared = header.LE32();
    // Inflate stops at the end of the zlib stream, so bytes that follow it are not looked at.
    const auto payload = Inflate(bytes.subspan(kHeaderSize), declared);
    if (!payload) return false;

    ByteReader in(*payload);
    std::size_t count = 0;
    if (!GetCount(in, kFileMinBytes, count)) return false;
    // Nothing is taken from a payload that fails anywhere.
    std::vector<std::unique_ptr<TFontFile_MetaInfo>> entries;
    for (std::size_t i = 0; i < count; ++i) {
        auto entry = std::make_unique<TFontFile_MetaInfo>();
        if (!entry->read_stream(in)) return false;
        entries.push_back(std::move(entry));
    }
    std::lock_guard lock(FLock);
    for (auto& entry : entries) {
        std::error_code error;
        // An entry that was loaded from memory under a name that is no file has no write time, so
        // it is dropped here as well.
        const auto changed = std::filesystem::last_write_time(entry->font_file(), error);
        // A missing font is dropped; a font replaced since the cache was written is read
        // again by the next scan.
        if (error || (written && changed > *written)) continue;
        // A file already in the catalogue stays as it is, and the entry from the cache is
        // discarded.
        insert_file(std::move(entry));
    }
    return true;
}

bool TFont_Cache::read_cache() {
    const std::filesystem::path path = cache_path();
    std::error_code error;
    // Taken before the content is read. If the file is replaced in between, the older time merely
    // makes more fonts count as changed.
    const auto written = std::filesystem::last_write_time(path, error);
    if (error) return false;
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
    return read_stream(bytes, written);
}

bool TFont_Cache::write_cache() const {
    const auto file = write_stream();
    // Returns false if compression or writing failed, and in the first case the file is not
    // touched.
    return file && platform::WriteFileAtomically(cache_path(), *file);
}

} // namespace pelvor
