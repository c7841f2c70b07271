/*
 * Extracts a title, a language and thumbnail paths from one metadata file by plain text search.
 * Load gathers the stream's bytes and LoadFromBytes does the work: it resets the object, takes the
 * language from the file name, then searches the text for the title and the thumbnails. Problems
 * are collected in FIsCorrupted, separately from the return value, so a load can return 1 and
 * still be marked corrupted.
 */
#include "bluray/database/disc_library_metadata.h"

#include <filesystem>

#include "bluray/database/hd_errors.h"
#include "bluray/database/stream_bytes.h"
#include "foundation/host_file_lookup.h"
#include "foundation/iso639_table.h"
#include "foundation/path_names.h"
#include "foundation/unicode_text.h"
#include "storage/path_text.h"

namespace pelvor {

namespace {

constexpr std::string_view kTitleOpen = "<di:name>";
constexpr std::string_view kTitleClose = "</di:name>";
// Ends before the opening quote, which TakeThumbnails steps over with its + 1.
constexpr std::string_view kThumbnailTag = "<di:thumbnail href=";
// "bdmt" and the separator before the language.
constexpr std::size_t kLanguageStart = 5;

std::string ValidUtf8(std::string_view bytes) {
    return Utf16ToUtf8(Utf8ToUtf16(bytes));
}

// The path of a thumbnail named `href` beside the metadata file, or empty when the name
// would leave the metadata folder (absolute, or climbing with "..").
std::string ThumbnailPath(std::string_view fileName, std::string_view href) {
    if (href.empty() || href.front() == '/' || href.front() == '\\') return {};
    const char delimiter = PathDelimiterOf(fileName);
    std::string path = ExtractFilePath(fileName);
    std::string component;
    bool first = true;
    // Runs one step past the end so that the last component is handled like those followed by a
    // separator. "./img//a.jpg" gives "img" and "a.jpg": empty and "." components are dropped,
    // while ".." anywhere refuses the whole name.
    for (std::size_t i = 0; i <= href.size(); ++i) {
        if (i < href.size() && href[i] != '/' && href[i] != '\\') {
            component += href[i];
            continue;
        }
        if (component == "..") return {};
        if (!component.empty() && component != ".") {
            if (!first) path += delimiter;
            path += component;
            first = false;
        }
        component.clear();
    }
    // If no component was left, as with ".", the result is empty rather than the bare folder.
    return first ? std::string() : path;
}

// The error_code overload turns a failed query into false instead of an exception; a folder is not
// accepted either.
bool IsHostFile(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

} // namespace

int THdBdmT::Load(TStream* iStream, std::string_view fileName) {
    // Returning here or after a read error leaves the title, language and thumbnails of an earlier
    // load in place, since the reset happens in LoadFromBytes.
    if (!iStream) {
        FIsCorrupted = true;
        return 0;
    }
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeStream(*iStream, bytes)) { // a read error leaves nothing usable
        FIsCorrupted = true;
        return 0;
    }
    return LoadFromBytes(bytes, fileName);
}

int THdBdmT::LoadFromBytes(std::span<const std::uint8_t> bytes, std::string_view fileName) {
    FIsCorrupted = false;
    Title.clear();
    Thumbnails.clear();
    TakeLanguage(fileName);
    // An unknown language name stops the load before the text is searched, so Title and Thumbnails
    // stay empty.
    if (FIsCorrupted) return 0;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Both searches run before the results are combined; joining the calls with || would skip the
    // thumbnails whenever a title was found.
    const bool titleFound = TakeTitle(text);
    const bool thumbnailFound = TakeThumbnails(text, fileName);
    return titleFound || thumbnailFound ? 1 : 0;
}

// Takes what follows the fifth character of the name: "bdmt_eng.xml" gives "eng". Up to three
// characters are looked up as a code, longer text as a language name. A name without a language
// part leaves Language empty and is not an error; an unknown language name stays in Language as
// written.
void THdBdmT::TakeLanguage(std::string_view fileName) {
    const std::string name = RemoveFileExt(ExtractFileName(fileName));
    const std::string code = name.size() > kLanguageStart ? name.substr(kLanguageStart) : "";
    Language = code;
    if (code.empty()) return;
    if (code.size() < 4) {
        Language = Iso639ByCode(code).Iso639_2;
        return;
    }
    if (const TISO639_Table* row = FindIso639ByName(code))
        Language = row->Iso639_2;
    else
        FIsCorrupted = true;
}

bool THdBdmT::TakeTitle(std::string_view text) {
    const std::size_t open = text.find(kTitleOpen);
    if (open == std::string_view::npos) return false;
    const std::size_t start = open + kTitleOpen.size();
    const std::size_t close = text.find(kTitleClose);
    // The closing tag is searched from the beginning of the text, so it may lie before `start`;
    // the comparison keeps the unsigned subtraction from wrapping. An opening tag without a usable
    // closing one still counts as found, with an empty Title.
    if (close != std::string_view::npos && close >= start)
        Title = ValidUtf8(text.substr(start, close - start));
    return true;
}

bool THdBdmT::TakeThumbnails(std::string_view text, std::string_view fileName) {
    bool found = false;
    std::size_t from = 0;
    for (;;) {
        const std::size_t tag = text.find(kThumbnailTag, from);
        if (tag == std::string_view::npos) break;
        found = true;
        const std::size_t nameStart = tag + kThumbnailTag.size() + 1; // after the opening quote
        // When the text ends right after the tag, nameStart is one past its size, and this counts
        // as an unterminated name.
        const std::size_t close =
            nameStart <= text.size() ? text.find('"', nameStart) : std::string_view::npos;
        if (close == std::string_view::npos) { // an unterminated name ends the search
            FIsCorrupted = true;
            break;
        }
        from = close + 1;
        const std::string path = ThumbnailPath(fileName, text.substr(nameStart, close - nameStart));
        // Thumbnails receives the path as found on the host, whose letter case may differ from the
        // metadata. A refused or missing picture marks the file corrupted, but the search goes on
        // to the next tag.
        const std::string existing = path.empty() ? std::string() : FindHostPathIgnoringCase(path);
        if (IsHostFile(existing))
            Thumbnails.push_back(existing);
        else
            FIsCorrupted = true;
    }
    return found;
}

// Entries are stored by value, so a reference obtained here may become invalid when a later Add
// makes the vector grow.
THdBdmT& THDBdmTCollection::GetItem(std::size_t index) {
    return CheckedItem(FItems, index);
}

const THdBdmT& THDBdmTCollection::GetItem(std::size_t index) const {
    return CheckedItem(FItems, index);
}

THdBdmT& THDBdmTCollection::Last() {
    return CheckedLast(FItems);
}

const THdBdmT* THDBdmTCollection::FindByLanguage(std::string_view lang) const {
    for (const THdBdmT& item : FItems)
        if (item.Language == lang) return &item;
    return nullptr;
}

} // namespace pelvor
