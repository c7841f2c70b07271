/*
 * Keeps a catalogue of fonts and answers which file and face to use for a family, a style and a
 * code point. FreeType opens a font file or a block of memory, and each face is reduced to its
 * names, style flags and sorted code point ranges, so no face stays open. Entries are kept sorted
 * by file name ignoring case; the family index is built from them at the first lookup and then
 * kept up as files are added. One lock guards the shared state: the public catalogue methods take
 * it, while helpers such as insert_file, scan_folder and those ending in _locked expect it to be
 * held.
 */
#include "picture/text/font_catalogue.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <algorithm>
#include <array>
#include <system_error>

#include "foundation/locale_info.h"
#include "foundation/system_folders.h"
#include "picture/text/font_folders.h"
#include "picture/text/freetype_stream.h"
#include "storage/zel_file_stream.h"

namespace pelvor {
namespace {

constexpr std::int32_t kEnglishUs = 1033;
constexpr std::int32_t kTrueTypeFamilyNameId = 1;

bool IsFontFileName(const std::filesystem::path& path) {
    static constexpr std::array<std::string_view, 7> kExtensions = {".ttf", ".ttc", ".fnt", ".otf",
                                                                    ".pfa", ".pfb", ".pfm"};
    // The comparison is in lower case, so "FONT.TTF" is accepted. The lambda takes an unsigned
    // char because std::tolower is undefined for negative values.
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

// A UTF-16 big-endian name record; an odd trailing byte is ignored.
std::string Utf16BeToUtf8(const FT_Byte* bytes, FT_UInt length) {
    // The high byte comes first: 0x00 0x41 is "A". A length of 5 gives two units.
    std::u16string units(length / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    return Utf16ToUtf8(units);
}

bool Styled(const TFace_MetaInfo& face) {
    return face.Bold() || face.Italic();
}

} // namespace

// --- glyph ranges ------------------------------------------------------------------------

int TGlyph_range::compare(std::uint32_t code) const {
    // The sign is that of the range relative to the code: positive when the range lies above it,
    // so that the search must go on to the left.
    if (code < start_code) return 1;
    if (code > end_code) return -1;
    return 0;
}

// FreeType walks the selected character map in ascending order and sets the glyph index to 0 at
// its end. Runs of neighbouring codes are merged, which yields the sorted, separate ranges that
// have_glyph needs. Codes 32, 33, 34 and 65 give the ranges 32-34 and 65-65 and a return value of
// 2.
int TGlyph_map::parse_glyphs(FT_Face aFace) {
    FRanges.clear();
    Fnum_Glyphs = static_cast<std::int32_t>(aFace->num_glyphs);
    Fmin_Code = 0xFFFFFFFF;
    Fmax_code = 0;
    FT_UInt gindex = 0;
    auto code = static_cast<std::uint32_t>(FT_Get_First_Char(aFace, &gindex));
    TGlyph_range current{code, code};
    while (gindex != 0) {
        Fmin_Code = std::min(Fmin_Code, code);
        Fmax_code = std::max(Fmax_code, code);
        // The next code in sequence extends the current range, and a gap of at least one code
        // closes it.
        if (code > current.end_code + 1u) {
            FRanges.push_back(current);
            current = {code, code};
        } else {
            current.end_code = code;
        }
        code = static_cast<std::uint32_t>(FT_Get_Next_Char(aFace, code, &gindex));
    }
    // The loop stores a range when the following one begins, so the last one is still pending
    // here.
    FRanges.push_back(current);
    FRanges.shrink_to_fit();
    return static_cast<int>(FRanges.size());
}

bool TGlyph_map::have_glyph(std::uint32_t ucs4_code) const {
    // The indices are signed because hi becomes -1 when there are no ranges or the code lies below
    // the first one; an unsigned index would wrap round and keep the loop running.
    std::ptrdiff_t lo = 0;
    std::ptrdiff_t hi = static_cast<std::ptrdiff_t>(FRanges.size()) - 1;
    while (lo <= hi) {
        const std::ptrdiff_t mid = (lo + hi) / 2;
        const int side = FRanges[static_cast<std::size_t>(mid)].compare(ucs4_code);
        if (side == 0) return true;
        if (side > 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return false;
}

// --- name records ------------------------------------------------------------------------

TFont_MetaInfo::TFont_MetaInfo(const TFace_MetaInfo* owner, std::int32_t aName_id,
                               std::int32_t aLcid, std::string aValue)
    : Fowner(owner), Fname_id(aName_id), Flcid(aLcid), Fvalue(std::move(aValue)) {}

std::int32_t TFont_MetaInfo::face_index() const {
    return Fowner ? Fowner->index() : 0;
}

std::string TFont_MetaInfo::name() const {
    static constexpr std::array<std::string_view, 23> kLabels = {
        "copyright",        "family",
        "subfamily",        "uid",
        "full name",        "version",
        "psname",           "trademark",
        "manufacturer",     "designer",
        "description",      "vendor url",
        "designer url",     "license",
        "license url",      "",
        "preferred family", "preferred subfamily",
        "mac full name",    "sample text",
        "find name",        "wws family",
        "wws subfamily"};
    // Id 15 has an empty entry that just keeps the later labels in step with their ids, so it
    // takes the numeric form like ids outside the table, as "id #15".
    if (Fname_id >= 0 && Fname_id < static_cast<std::int32_t>(kLabels.size()) && Fname_id != 15)
        return std::string(kLabels[static_cast<std::size_t>(Fname_id)]);
    return "id #" + std::to_string(Fname_id);
}

std::string TFont_MetaInfo::lang_name() const {
    return GetLocaleInfoText(static_cast<std::uint32_t>(Flcid), TLocaleInfo::LocalisedLanguage);
}

std::string TFont_MetaInfo::lang_english_name() const {
    return GetLocaleInfoText(static_cast<std::uint32_t>(Flcid), TLocaleInfo::EnglishLanguageName);
}

std::string TFont_MetaInfo::lang_native_name() const {
    return GetLocaleInfoText(static_cast<std::uint32_t>(Flcid), TLocaleInfo::NativeLanguageName);
}

// --- faces -------------------------------------------------------------------------------

TFace_MetaInfo::TFace_MetaInfo(const TFontFile_MetaInfo* owner, FT_Face aFace)
    : Fowner(owner), Findex(static_cast<std::int32_t>(aFace->face_index & 0xFFFF)),
      Fstyle_flags(static_cast<std::uint32_t>(aFace->style_flags)) {
    // Names are copied out of the face here, so the record remains usable after FreeType closes
    // it.
    const FT_UInt count = FT_Get_Sfnt_Name_Count(aFace);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName record{};
        if (FT_Get_Sfnt_Name(aFace, i, &record) != 0) continue;
        // Only Microsoft records are kept: their text is UTF-16 big-endian and their language ids
        // are Windows locale ids, which is what the decoding and the lcid comparisons assume.
        if (record.platform_id != TT_PLATFORM_MICROSOFT) continue;
        FNames.push_back(
            std::make_unique<TFont_MetaInfo>(this, record.name_id, record.language_id,
                                             Utf16BeToUtf8(record.string, record.string_len)));
    }
    // Tests the number of records in the font and not the number kept. A face whose records are
    // all for other platforms ends up without names, and add_face rejects it.
    if (count == 0 && aFace->family_name) {
        // Without a name table the family name only names the face's PostScript and style
        // records, so such a face is reached by code point only.
        FNames.push_back(std::make_unique<TFont_MetaInfo>(this, 6, kEnglishUs, aFace->family_name));
        FNames.push_back(std::make_unique<TFont_MetaInfo>(this, 2, kEnglishUs, aFace->family_name));
    }
    Fglyph_map.parse_glyphs(aFace);
}

// The US English record wins wherever it stands in the list; failing that, the first record with
// this id is used, and without one the result is empty. A German "Schrift" followed by an English
// "Font" gives "Font".
std::optional<std::string> TFace_MetaInfo::name_value(std::int32_t name_id) const {
    std::optional<std::string> value;
    for (const auto& record : FNames) {
        if (record->name_id() != name_id) continue;
        if (record->lcid() == kEnglishUs) return record->value();
        if (!value) value = record->value();
    }
    return value;
}

// --- files -------------------------------------------------------------------------------

TFace_MetaInfo* TFontFile_MetaInfo::add_face(FT_Face face) {
    auto entry = std::make_unique<TFace_MetaInfo>(this, face);
    // A face without names is dropped, and the null return tells that nothing was added.
    if (entry->names().empty()) return nullptr;
    FFaces.push_back(std::move(entry));
    return FFaces.back().get();
}

// The callback returns a FreeType error code, 0 for success. Face 0 has to open, since it tells
// how many faces there are; a later face that fails is skipped. The result can be true although no
// face was kept.
bool TFontFile_MetaInfo::load_faces(const std::function<int(long index, FT_Face*)>& open) {
    FT_Face face = nullptr;
    if (open(0, &face) != 0) return false;
    const long count = face->num_faces;
    add_face(face);
    // The face count was read beforehand, because the face is gone after this call.
    FT_Done_Face(face);
    for (long i = 1; i < count; ++i) {
        if (open(i, &face) != 0) continue;
        add_face(face);
        FT_Done_Face(face);
    }
    return true;
}

bool TFontFile_MetaInfo::load(FT_Library lib, const std::string& afont_file) {
    std::error_code error;
    if (!lib || !std::filesystem::is_regular_file(afont_file, error)) return false;
    // The name is set before the file is opened, so after a false return the entry is not fit for
    // use; the catalogue throws it away.
    Ffont_file = afont_file;
    TZelFileStream stream(afont_file, false, TFileAccess::Read, TFileDisposition::OpenExisting);
    if (!stream.Opened()) return false;
    // FreeType reads through the record while a face is open; each face is closed before
    // the next one opens, so one record serves them all.
    FT_StreamRec record;
    return load_faces([&](long index, FT_Face* face) {
        // The previous face left the stream at some other position, so it is rewound and the
        // record filled afresh before each open.
        stream.SetPosition(0);
        InitFreeTypeStream(record, &stream, true);
        FT_Open_Args args{};
        args.flags = FT_OPEN_STREAM;
        args.stream = &record;
        return static_cast<int>(FT_Open_Face(lib, &args, index, face));
    });
}

bool TFontFile_MetaInfo::load_data(FT_Library lib, const std::string& afont_name,
                                   std::span<const std::uint8_t> data) {
    // The bytes have to stay in place just for the duration of this call, since each face is
    // closed before load_faces moves on.
    if (!lib || data.empty()) return false;
    Ffont_file = afont_name;
    return load_faces([&](long index, FT_Face* face) {
        return static_cast<int>(
            FT_New_Memory_Face(lib, data.data(), static_cast<FT_Long>(data.size()), index, face));
    });
}

// --- the catalogue -----------------------------------------------------------------------

TFont_Cache::TFont_Cache(std::filesystem::path cache_path) : Fcache_path(std::move(cache_path)) {
    // Without FreeType the library handle is null: loading fonts then fails and folder scans
    // return 0, but a cache file can still be read and searched.
    if (FT_Init_FreeType(&FT_lib) != 0) FT_lib = nullptr;
}

TFont_Cache::~TFont_Cache() {
    // The index holds plain pointers into the entries, so it goes before them.
    FList.reset();
    FFiles.clear();
    if (FT_lib) FT_Done_FreeType(FT_lib);
}

std::filesystem::path TFont_Cache::cache_path() const {
    // Returns a copy made under the lock, so a concurrent set_cache_path cannot change it in the
    // caller's hands.
    std::lock_guard lock(FLock);
    return Fcache_path;
}

void TFont_Cache::set_cache_path(std::filesystem::path path) {
    std::lock_guard lock(FLock);
    Fcache_path = std::move(path);
}

std::string TFont_Cache::default_family() const {
    std::lock_guard lock(FLock);
    return Fdefault_family;
}

void TFont_Cache::set_default_family(std::string family) {
    std::lock_guard lock(FLock);
    Fdefault_family = std::move(family);
}

const TFace_MetaInfo* TFont_Cache::alt_face() const {
    // This is the face that find_face_locked found last; it is null until a search has succeeded.
    std::lock_guard lock(FLock);
    return Falt_face;
}

std::int32_t TFont_Cache::datafont_count() const {
    std::lock_guard lock(FLock);
    return FDataFont_Count;
}

std::size_t TFont_Cache::file_count() const {
    std::lock_guard lock(FLock);
    return FFiles.size();
}

const TFontFile_MetaInfo* TFont_Cache::file_entry(const std::string& file_name) const {
    std::lock_guard lock(FLock);
    std::size_t index = 0;
    return find_FontFile(file_name, index) ? FFiles[index].get() : nullptr;
}

bool TFont_Cache::find_FontFile(const std::string& file_name, std::size_t& Index) const {
    // Index is set on failure too: it is where the name belongs in the sorted list, and
    // insert_file puts the new entry there. Among "a.ttf" and "c.ttf", "b.ttf" gives false and 1.
    // Names that differ only in case count as the same file.
    const auto it = std::lower_bound(FFiles.begin(), FFiles.end(), file_name,
                                     [](const auto& entry, const std::string& name) {
                                         return CompareIgnoringCase(entry->font_file(), name) < 0;
                                     });
    Index = static_cast<std::size_t>(it - FFiles.begin());
    return it != FFiles.end() && CompareIgnoringCase((*it)->font_file(), file_name) == 0;
}

bool TFont_Cache::insert_file(std::unique_ptr<TFontFile_MetaInfo> entry) {
    std::size_t index = 0;
    if (find_FontFile(entry->font_file(), index)) return false;
    // Done before the entry is moved. The faces live on the heap, so their addresses survive the
    // move and any growth of the list. If the index does not exist yet, init_family_cache picks
    // these faces up later.
    if (FList)
        for (const auto& face : entry->faces())
            index_face(*face);
    FFiles.insert(FFiles.begin() + static_cast<std::ptrdiff_t>(index), std::move(entry));
    return true;
}

bool TFont_Cache::add_font_file(const std::string& file_name) {
    std::size_t index = 0;
    // insert_file would refuse a duplicate as well, but testing first saves opening and parsing a
    // file that is already known.
    if (find_FontFile(file_name, index)) return false;
    auto entry = std::make_unique<TFontFile_MetaInfo>();
    if (!entry->load(FT_lib, file_name)) return false;
    return insert_file(std::move(entry));
}

bool TFont_Cache::parse_font_file(const std::string& file_name) {
    std::lock_guard lock(FLock);
    return add_font_file(file_name);
}

bool TFont_Cache::parse_font_data(const std::string& name, std::span<const std::uint8_t> data) {
    std::lock_guard lock(FLock);
    std::size_t index = 0;
    // The given name takes the place of a path, so it must differ from the names already
    // catalogued, those of real files included.
    if (find_FontFile(name, index)) return false;
    auto entry = std::make_unique<TFontFile_MetaInfo>();
    if (!entry->load_data(FT_lib, name, data)) return false;
    if (!insert_file(std::move(entry))) return false;
    // Counted only after the entry is in place, so refused or unreadable data leaves the count
    // unchanged.
    ++FDataFont_Count;
    return true;
}

int TFont_Cache::parse_folder(const std::filesystem::path& folder) {
    std::lock_guard lock(FLock);
    // No file could be loaded without FreeType, so the walk through the folders is spared.
    if (!FT_lib) return 0;
    std::set<std::filesystem::path> seen;
    return scan_folder(folder, seen);
}

int TFont_Cache::scan_folder(const std::filesystem::path& folder,
                             std::set<std::filesystem::path>& seen) {
    std::error_code error;
    // Links are resolved before the folder is noted as seen, so a link back to a parent folder
    // ends the recursion and a folder reached by two paths is scanned once.
    const std::filesystem::path real = std::filesystem::canonical(folder, error);
    if (error || !seen.insert(real).second) return 0;
    int added = 0;
    // An error in walking ends this folder but keeps what was added. Errors about a single entry
    // go to kind_error, so they pass over that entry and the loop goes on.
    for (std::filesystem::directory_iterator it(real, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code kind_error;
        if (it->is_directory(kind_error))
            added += scan_folder(it->path(), seen);
        else if (it->is_regular_file(kind_error) && IsFontFileName(it->path()) &&
                 add_font_file(it->path().string()))
            ++added;
    }
    return added;
}

int TFont_Cache::build_cachelist(TFaceNameList& S, std::int32_t name_id) const {
    // Results are appended, so what S already holds stays. Faces without a name of this id are
    // left out, and the return value counts just the additions made here.
    std::lock_guard lock(FLock);
    int offered = 0;
    for (const auto& file : FFiles)
        for (const auto& face : file->faces())
            if (auto value = face->name_value(name_id)) {
                S.emplace_back(*value, face.get());
                ++offered;
            }
    return offered;
}

void TFont_Cache::init_family_cache() {
    // Built once; afterwards insert_file adds new faces to it. The walk follows the sorted file
    // list, which decides which of two equal faces comes first.
    if (FList) return;
    FList.emplace();
    for (const auto& file : FFiles)
        for (const auto& face : file->faces())
            index_face(*face);
}

// A family answers with its first regular face; a bold or italic face only until a regular
// one comes, so a plain request never gets the bold file because its name sorts first.
void TFont_Cache::index_face(const TFace_MetaInfo& face) {
    // A face without a family name stays out of the index, but find_face_locked can still reach it
    // by code point.
    const auto family = face.name_value(kTrueTypeFamilyNameId);
    if (!family) return;
    const auto [it, added] = FList->try_emplace(*family, &face);
    // If "FooBold.ttf" is indexed before "FooRegular.ttf", the bold face is entered first and then
    // gives way to the regular one. A regular face is not displaced by a later one.
    if (!added && Styled(*it->second) && !Styled(face)) it->second = &face;
}

const TFace_MetaInfo* TFont_Cache::styled_face(const TFace_MetaInfo* regular, bool bold,
                                               bool italic) const {
    // A null face is passed straight back, so callers may hand over a failed lookup and test the
    // result once.
    if (!regular || (regular->Bold() == bold && regular->Italic() == italic)) return regular;
    const auto family = regular->name_value(kTrueTypeFamilyNameId);
    if (!family) return regular;
    // Both flags must match exactly. If bold italic is asked for and the family has just bold, the
    // search fails and the face passed in is returned.
    for (const auto& file : FFiles)
        for (const auto& face : file->faces())
            if (face->Bold() == bold && face->Italic() == italic &&
                CompareIgnoringCase(face->name_value(kTrueTypeFamilyNameId).value_or(""),
                                    *family) == 0)
                return face.get();
    return regular;
}

std::vector<std::string> TFont_Cache::family_files(const std::string& family_name) const {
    std::lock_guard lock(FLock);
    std::vector<std::string> files;
    for (const auto& file : FFiles)
        for (const auto& face : file->faces())
            if (auto family = face->name_value(kTrueTypeFamilyNameId);
                family && CompareIgnoringCase(*family, family_name) == 0) {
                files.push_back(file->font_file());
                // One matching face is enough to list the file, so a collection with several faces
                // of the family appears once.
                break;
            }
    return files;
}

bool TFont_Cache::has_family(const std::string& family_name) {
    std::lock_guard lock(FLock);
    init_family_cache();
    // Answers for the family itself, without the default face that family_face would fall back to.
    return FList->contains(family_name);
}

const TFace_MetaInfo* TFont_Cache::family_face(const std::string& family_name) {
    std::lock_guard lock(FLock);
    return family_face_locked(family_name);
}

const TFace_MetaInfo* TFont_Cache::family_face_locked(const std::string& family_name) {
    init_family_cache();
    const auto it = FList->find(family_name);
    // An unknown family gets the default face; null comes back only when the index is empty and
    // there is no default to give.
    return it != FList->end() ? it->second : default_face_locked();
}

bool TFont_Cache::find_family(std::string& font_path, std::int32_t& face_index,
                              const std::string& family_name, std::uint32_t ucs4_code, bool bold,
                              bool italic) {
    // There are three outcomes. True means that the face given has the code point. False with the
    // outputs filled means that no face has it and the family's face is offered anyway. False with
    // the outputs untouched means that there is no face at all.
    std::lock_guard lock(FLock);
    const TFace_MetaInfo* face = styled_face(family_face_locked(family_name), bold, italic);
    if (!face) return false;
    // Code point 0 stands for no particular character, so the family's face is accepted unchecked.
    bool covered = ucs4_code == 0 || face->glyph_map().have_glyph(ucs4_code);
    if (!covered) {
        // The remembered fallback face may lack the code point: only a face that has it
        // replaces the family's face.
        const TFace_MetaInfo* fallback = find_face_locked(ucs4_code);
        if (fallback && fallback->glyph_map().have_glyph(ucs4_code)) {
            // The fallback family's face of the asked style, when it has the code point too.
            const TFace_MetaInfo* styled = fallback;
            // A fallback face without a family name cannot be looked up by style and is used as it
            // is.
            if (const auto family = fallback->name_value(kTrueTypeFamilyNameId))
                styled = styled_face(family_face_locked(*family), bold, italic);
            // The character matters more than the style: if the styled face lacks the code point,
            // the plain fallback is taken.
            face = styled->glyph_map().have_glyph(ucs4_code) ? styled : fallback;
            covered = true;
        }
    }
    face_index = face->index();
    font_path = face->owner()->font_file();
    return covered;
}

const TFace_MetaInfo* TFont_Cache::find_face(std::uint32_t ucs4_code) {
    std::lock_guard lock(FLock);
    return find_face_locked(ucs4_code);
}

const TFace_MetaInfo* TFont_Cache::find_face_locked(std::uint32_t ucs4_code) {
    // Trying the last fallback first spares a scan of the whole catalogue and keeps a run of
    // characters in one font where that font has them.
    if (Falt_face && Falt_face->glyph_map().have_glyph(ucs4_code)) return Falt_face;
    for (const auto& file : FFiles)
        for (const auto& face : file->faces())
            if (face->glyph_map().have_glyph(ucs4_code)) return Falt_face = face.get();
    // Nothing has the code point, so this is the earlier fallback or null. Callers that need the
    // glyph must check for it, as find_family does.
    return Falt_face;
}

const TFace_MetaInfo* TFont_Cache::default_face() {
    std::lock_guard lock(FLock);
    return default_face_locked();
}

const TFace_MetaInfo* TFont_Cache::default_face_locked() {
    // The choice is remembered after the first success. A null result is not, so fonts added later
    // can still provide a default.
    if (Fdefault_face) return Fdefault_face;
    init_family_cache();
    // Must come before the last branch below, which dereferences the first element of the index.
    if (FList->empty()) return nullptr;
    const auto it = FList->find(Fdefault_family);
    // Three steps in order: the configured family, then the first of fontconfig's matches that is
    // in the catalogue, then the first family in the index.
    if (it != FList->end())
        Fdefault_face = it->second;
    else if (const TFace_MetaInfo* match = fontconfig_choice(Fdefault_family))
        Fdefault_face = match;
    else
        Fdefault_face = FList->begin()->second;
    return Fdefault_face;
}

// The first of fontconfig's matches for the family, in its order of preference, that the
// catalogue holds: what the desktop would draw a missing family with.
const TFace_MetaInfo* TFont_Cache::fontconfig_choice(const std::string& family) {
    const TFace_MetaInfo* chosen = nullptr;
    for (const TFontFolderMatch& match : FontconfigMatches(family)) {
        std::size_t index = 0;
        if (!find_FontFile(match.file, index)) continue;
        // Fontconfig names a file and a face index, and both must agree. Asking for a family name
        // as well keeps the choice among faces that the family index would accept.
        for (const auto& face : FFiles[index]->faces())
            if (face->index() == match.index && face->name_value(kTrueTypeFamilyNameId))
                chosen = face.get();
        if (chosen) break;
    }
    return chosen;
}

std::filesystem::path DefaultFontCachePath() {
    return std::filesystem::path(GetCommonAppDataFolder()) / "Zel" / "font.cache";
}

TFont_Cache& GlobalFontCache() {
    // The initialiser of a local static runs once even if several threads arrive together, and the
    // others wait for it to finish.
    static const std::unique_ptr<TFont_Cache> cache = [] {
        auto created = std::make_unique<TFont_Cache>(DefaultFontCachePath());
        // Read first so that the scan skips files that are already known. The result can be
        // ignored: without a usable cache the scan simply parses everything.
        created->read_cache();
        int added = 0;
        for (const std::filesystem::path& folder : FontFolders())
            added += created->parse_folder(folder);
        // Fonts dropped as changed are parsed again and counted in added, so they cause a rewrite.
        // If fonts were merely deleted, the old file stays, and its missing entries are dropped at
        // each reading.
        if (added > 0) created->write_cache();
        return created;
    }();
    return *cache;
}

} // namespace pelvor
