// The font catalogue: every font file the text renderer may draw with, its faces, each face's
// name records and the code points it covers (as ranges). It answers which file and face
// index to use for a family and a code point. One catalogue serves the process
// (GlobalFontCache); its cache file spares reopening known fonts at the next start.
//
// Files are only ever added, never removed, so pointers to entries stay valid for the
// catalogue's lifetime. Every public operation takes the catalogue's lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "foundation/unicode_text.h"

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

namespace pelvor {

class ByteReader;
class TFace_MetaInfo;
class TFontFile_MetaInfo;

// Code points start_code .. end_code, both inclusive.
struct TGlyph_range {
    std::uint32_t start_code = 0;
    std::uint32_t end_code = 0;
    // 1 when code lies below the range, -1 above it, 0 inside.
    int compare(std::uint32_t code) const;
    bool operator==(const TGlyph_range&) const = default;
};

// The code points a face covers: ascending, disjoint ranges separated by at least one
// uncovered code point.
class TGlyph_map {
public:
    // Reads the face's active character map; answers the number of ranges. An empty map
    // gives the single range [0, 0].
    int parse_glyphs(FT_Face aFace);
    bool have_glyph(std::uint32_t ucs4_code) const;

    std::int32_t num_Glyphs() const { return Fnum_Glyphs; }
    std::uint32_t min_Code() const { return Fmin_Code; }
    std::uint32_t max_code() const { return Fmax_code; }
    const std::vector<TGlyph_range>& ranges() const { return FRanges; }

    void write_stream(std::string& out) const;
    bool read_stream(ByteReader& in);
    bool operator==(const TGlyph_map&) const = default;

private:
    std::int32_t Fnum_Glyphs = 0;
    std::uint32_t Fmin_Code = 0xFFFFFFFF;
    std::uint32_t Fmax_code = 0;
    std::vector<TGlyph_range> FRanges;
};

// One name record of a face (Microsoft platform).
class TFont_MetaInfo {
public:
    TFont_MetaInfo(const TFace_MetaInfo* owner, std::int32_t aName_id, std::int32_t aLcid,
                   std::string aValue);

    const TFace_MetaInfo* owner() const { return Fowner; }
    std::int32_t face_index() const;
    std::int32_t name_id() const { return Fname_id; }
    std::int32_t lcid() const { return Flcid; }
    const std::string& value() const { return Fvalue; }
    // A label for name_id: "family", "full name", ..., "id #23".
    std::string name() const;
    // The record's language: localised, English and native names; empty when unknown.
    std::string lang_name() const;
    std::string lang_english_name() const;
    std::string lang_native_name() const;

private:
    const TFace_MetaInfo* Fowner;
    std::int32_t Fname_id;
    std::int32_t Flcid;
    std::string Fvalue;
};

// One face of a font file.
class TFace_MetaInfo {
public:
    explicit TFace_MetaInfo(const TFontFile_MetaInfo* owner) : Fowner(owner) {}
    // From an opened FreeType face: its Microsoft name records (or, without a name table,
    // records 6 and 2 from its family name) and its code points.
    TFace_MetaInfo(const TFontFile_MetaInfo* owner, FT_Face aFace);

    const TFontFile_MetaInfo* owner() const { return Fowner; }
    std::int32_t index() const { return Findex; }
    std::uint32_t style_flags() const { return Fstyle_flags; }
    bool Bold() const { return (Fstyle_flags & 2) != 0; }
    bool Italic() const { return (Fstyle_flags & 1) != 0; }
    const TGlyph_map& glyph_map() const { return Fglyph_map; }
    const std::vector<std::unique_ptr<TFont_MetaInfo>>& names() const { return FNames; }
    // The value of the first record of name_id, replaced by a later one of language 1033.
    std::optional<std::string> name_value(std::int32_t name_id) const;

    void write_stream(std::string& out) const;
    bool read_stream(ByteReader& in);

private:
    const TFontFile_MetaInfo* Fowner;
    std::int32_t Findex = 0;
    std::uint32_t Fstyle_flags = 0;
    TGlyph_map Fglyph_map;
    std::vector<std::unique_ptr<TFont_MetaInfo>> FNames;
};

// A font file (or a font held in memory, by the name it was added under) and its faces.
class TFontFile_MetaInfo {
public:
    const std::string& font_file() const { return Ffont_file; }
    const std::vector<std::unique_ptr<TFace_MetaInfo>>& faces() const { return FFaces; }

    // Opens every face of the file (or of the memory block); faces without name records
    // are not kept. False when the file (face 0) cannot be opened.
    bool load(FT_Library lib, const std::string& afont_file);
    bool load_data(FT_Library lib, const std::string& afont_name,
                   std::span<const std::uint8_t> data);

    void write_stream(std::string& out) const;
    bool read_stream(ByteReader& in);

private:
    bool load_faces(const std::function<int(long index, FT_Face*)>& open);
    TFace_MetaInfo* add_face(FT_Face face);

    std::string Ffont_file;
    std::vector<std::unique_ptr<TFace_MetaInfo>> FFaces;
};

// (family or other name value, face) pairs offered by build_cachelist.
using TFaceNameList = std::vector<std::pair<std::string, const TFace_MetaInfo*>>;

class TFont_Cache {
public:
    explicit TFont_Cache(std::filesystem::path cache_path);
    ~TFont_Cache();
    TFont_Cache(const TFont_Cache&) = delete;
    TFont_Cache& operator=(const TFont_Cache&) = delete;

    bool FreeTypeStarted() const { return FT_lib != nullptr; }
    std::filesystem::path cache_path() const;
    void set_cache_path(std::filesystem::path path);
    std::string default_family() const;
    void set_default_family(std::string family);
    const TFace_MetaInfo* alt_face() const;
    std::int32_t datafont_count() const;
    std::size_t file_count() const;
    // The catalogued entry of a path or memory-font name; none when absent.
    const TFontFile_MetaInfo* file_entry(const std::string& file_name) const;

    // Scans a folder and its subfolders (links followed, each folder once); answers how
    // many files were added.
    int parse_folder(const std::filesystem::path& folder);
    // True only when the file was added now.
    bool parse_font_file(const std::string& file_name);
    // A font held in memory; the block is read during the call only.
    bool parse_font_data(const std::string& name, std::span<const std::uint8_t> data);

    // Every face's value of name_id offered to S; answers the number offered.
    int build_cachelist(TFaceNameList& S, std::int32_t name_id) const;

    // The file and face index for a family and a code point (0: any), the family's bold or
    // italic face when asked and present. True when the face
    // answered covers the code point; the family's face (or the default face) is given back
    // with false when no catalogued face covers it. An empty catalogue answers false with
    // the outputs unchanged.
    bool find_family(std::string& font_path, std::int32_t& face_index,
                     const std::string& family_name, std::uint32_t ucs4_code, bool bold,
                     bool italic);
    // The files holding a face of the family (its regular, bold and italic files).
    std::vector<std::string> family_files(const std::string& family_name) const;
    // True when a face is indexed under the family name (case ignored).
    bool has_family(const std::string& family_name);
    // The face for a family name, or the default face; none in an empty catalogue.
    const TFace_MetaInfo* family_face(const std::string& family_name);
    // The first face (the last one found first) covering the code point; the previous
    // fallback face (or none) when no face covers it.
    const TFace_MetaInfo* find_face(std::uint32_t ucs4_code);
    const TFace_MetaInfo* default_face();

    bool read_cache();
    bool write_cache() const;
    // Cached files whose font changed after `written` are left out, so they are read again.
    bool read_stream(std::span<const std::uint8_t> bytes,
                     std::optional<std::filesystem::file_time_type> written = std::nullopt);
    // The whole cache file (header and compressed payload); none when a record fails.
    std::optional<std::string> write_stream() const;

private:
    struct FamilyLess {
        bool operator()(const std::string& a, const std::string& b) const {
            return CompareIgnoringCase(a, b) < 0;
        }
    };

    bool find_FontFile(const std::string& file_name, std::size_t& Index) const;
    bool insert_file(std::unique_ptr<TFontFile_MetaInfo> entry);
    bool add_font_file(const std::string& file_name);
    int scan_folder(const std::filesystem::path& folder, std::set<std::filesystem::path>& seen);
    void init_family_cache();
    void index_face(const TFace_MetaInfo& face);
    const TFace_MetaInfo* styled_face(const TFace_MetaInfo* regular, bool bold, bool italic) const;
    const TFace_MetaInfo* family_face_locked(const std::string& family_name);
    const TFace_MetaInfo* find_face_locked(std::uint32_t ucs4_code);
    const TFace_MetaInfo* default_face_locked();
    const TFace_MetaInfo* fontconfig_choice(const std::string& family);

    mutable std::mutex FLock;
    FT_Library FT_lib = nullptr;
    std::filesystem::path Fcache_path;
    std::vector<std::unique_ptr<TFontFile_MetaInfo>> FFiles;
    std::optional<std::map<std::string, const TFace_MetaInfo*, FamilyLess>> FList;
    std::string Fdefault_family;
    const TFace_MetaInfo* Fdefault_face = nullptr;
    const TFace_MetaInfo* Falt_face = nullptr;
    std::int32_t FDataFont_Count = 0;
};

// The process-wide catalogue: created on the first call from the cache file and a scan of
// the font folders (the cache is rewritten when the scan added files).
TFont_Cache& GlobalFontCache();

// The path of the process-wide cache file.
std::filesystem::path DefaultFontCachePath();

} // namespace pelvor
