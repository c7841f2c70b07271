/*
 * Parses INI text into vectors of sections and values, with hash maps from lower-cased names to
 * positions for lookup, and writes it back. Loading goes from bytes to UTF-8 text to lines, and
 * each accepted entry is stored through WriteString, as the integer and bool writers do. Value
 * reads go through Find. Saving runs the other way, from ToText through UTF-16 to the file.
 * Comments and lines that are neither header nor entry are dropped on parsing, so a saved file
 * lacks them.
 */
#include "foundation/unicode_ini_file.h"

#include <charconv>
#include <fstream>
#include <iterator>

#include "foundation/byte_order.h"
#include "foundation/unicode_text.h"
#include "platform/atomic_file.h"

namespace pelvor {
namespace {

// Bytes of multi-byte UTF-8 characters lie outside A-Z and pass unchanged, so names differing only
// in the case of such letters stay distinct.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::string Utf16LeBytesToUtf8(std::string_view bytes) {
    // Two bytes make a unit, so an odd last byte is left out: 5 bytes give 2 units.
    std::u16string units(bytes.size() / 2, u'\0');
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = LoadLE16(p + 2 * i);
    return Utf16ToUtf8(units);
}

} // namespace

std::optional<TUnicodeIniFile> TUnicodeIniFile::LoadFromFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return FromBytes(bytes);
}

TUnicodeIniFile TUnicodeIniFile::FromBytes(std::string_view bytes) {
    // The mark alone picks the encoding, and it is removed either way: left in place, it would
    // stand before the first '[' and keep that line from being read as a header.
    if (bytes.starts_with("\xFF\xFE")) return FromText(Utf16LeBytesToUtf8(bytes.substr(2)));
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return FromText(bytes);
}

TUnicodeIniFile TUnicodeIniFile::FromText(std::string_view text) {
    TUnicodeIniFile ini;
    // Points into sections_, which grows only when a header adds a section, and that header sets
    // the pointer anew. The WriteString call below finds its section already present, so nothing
    // moves under the pointer.
    Section* current = nullptr;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end);
        if (text.starts_with("\r\n"))
            text.remove_prefix(2);
        else if (!text.empty())
            text.remove_prefix(1);

        const std::string_view trimmed = Trim(line);
        if (trimmed.empty() || trimmed.front() == ';') continue;
        if (trimmed.front() == '[' && trimmed.back() == ']') {
            // A header seen again continues the earlier section.
            current = &ini.SectionFor(trimmed.substr(1, trimmed.size() - 2));
            continue;
        }
        const std::size_t equals = line.find('=');
        // Entries before the first header belong to no section and are skipped.
        if (!current || equals == std::string_view::npos) continue;
        // The first equals sign splits and only the key is trimmed: "Title = a=b" gives the key
        // "Title" and the value " a=b".
        const std::string_view key = Trim(line.substr(0, equals));
        // A repeated key keeps its first value, as the lookup of such files always did.
        if (!current->index.contains(Lower(key)))
            ini.WriteString(current->name, key, line.substr(equals + 1));
    }
    return ini;
}

bool TUnicodeIniFile::SectionExists(std::string_view section) const {
    return section_index_.contains(Lower(section));
}

bool TUnicodeIniFile::ValueExists(std::string_view section, std::string_view key) const {
    return Find(section, key) != nullptr;
}

std::vector<std::string> TUnicodeIniFile::SectionNames() const {
    std::vector<std::string> names;
    for (const Section& s : sections_)
        names.push_back(s.name);
    return names;
}

// The pointer leads into the stored values, so use it before the next write, which may move or
// replace them.
const std::string* TUnicodeIniFile::Find(std::string_view section, std::string_view key) const {
    const auto s = section_index_.find(Lower(section));
    if (s == section_index_.end()) return nullptr;
    const Section& found = sections_[s->second];
    const auto k = found.index.find(Lower(key));
    return k == found.index.end() ? nullptr : &found.values[k->second].second;
}

TUnicodeIniFile::Section& TUnicodeIniFile::SectionFor(std::string_view section) {
    // The size before the push is the position the new section will take. Positions, unlike
    // pointers, stay right when the vector grows.
    const auto [it, added] = section_index_.try_emplace(Lower(section), sections_.size());
    if (added) sections_.push_back(Section{std::string(section), {}, {}});
    return sections_[it->second];
}

std::string TUnicodeIniFile::ReadString(std::string_view section, std::string_view key,
                                        std::string_view default_value) const {
    const std::string* value = Find(section, key);
    return value ? *value : std::string(default_value);
}

std::int64_t TUnicodeIniFile::ReadInteger(std::string_view section, std::string_view key,
                                          std::int64_t default_value) const {
    const std::string* value = Find(section, key);
    if (!value) return default_value;
    const std::string_view text = Trim(*value);
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole trimmed text must be the number: " 42 " gives 42, while "12px", an empty value or
    // one beyond 64 bits gives the default.
    if (error != std::errc() || end != text.data() + text.size()) return default_value;
    return number;
}

bool TUnicodeIniFile::ReadBool(std::string_view section, std::string_view key,
                               bool default_value) const {
    // The default travels as 1 or 0, so a value such as "true", not being a number, comes back as
    // the default.
    return ReadInteger(section, key, default_value ? 1 : 0) != 0;
}

void TUnicodeIniFile::WriteString(std::string_view section, std::string_view key,
                                  std::string_view value) {
    Section& s = SectionFor(section);
    // A key already present keeps its place and first spelling; only its value is replaced.
    const auto [it, added] = s.index.try_emplace(Lower(key), s.values.size());
    if (added)
        s.values.emplace_back(std::string(key), std::string(value));
    else
        s.values[it->second].second = std::string(value);
}

void TUnicodeIniFile::WriteInteger(std::string_view section, std::string_view key,
                                   std::int64_t value) {
    WriteString(section, key, std::to_string(value));
}

void TUnicodeIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

std::string TUnicodeIniFile::ToText() const {
    std::string text;
    for (const Section& s : sections_) {
        text += "[" + s.name + "]\r\n";
        for (const auto& [key, value] : s.values)
            text += key + "=" + value + "\r\n";
        text += "\r\n";
    }
    return text;
}

std::string TUnicodeIniFile::ToUtf16Bytes() const {
    const std::u16string units = Utf8ToUtf16(ToText());
    std::string bytes = "\xFF\xFE";
    // The mark fills bytes 0 and 1, so unit i lands at 2 + 2 * i: a leading '[' is stored as 5B 00
    // from offset 2.
    bytes.resize(2 + 2 * units.size());
    for (std::size_t i = 0; i < units.size(); ++i)
        StoreLE16(reinterpret_cast<std::uint8_t*>(&bytes[2 + 2 * i]), units[i]);
    return bytes;
}

bool TUnicodeIniFile::SaveToFile(const std::filesystem::path& file) const {
    return platform::WriteFileAtomically(file, ToUtf16Bytes());
}

} // namespace pelvor
