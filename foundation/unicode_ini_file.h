// An INI text held in memory and stored as UTF-16LE with a byte-order mark, the form of the
// translation and master files. Section and key names compare without regard to ASCII case;
// sections and keys keep the order in which they were first written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pelvor {

class TUnicodeIniFile {
public:
    // Reads a file: UTF-16LE after an FF FE mark, UTF-8 otherwise. Nothing when it cannot be read.
    static std::optional<TUnicodeIniFile> LoadFromFile(const std::filesystem::path& file);
    // Parses INI text held as UTF-16LE bytes (with or without the mark) or UTF-8.
    static TUnicodeIniFile FromBytes(std::string_view bytes);
    static TUnicodeIniFile FromText(std::string_view utf8_text);

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    std::vector<std::string> SectionNames() const;

    // Missing values read as the default.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view default_value = {}) const;
    // A value that is not a whole number reads as the default.
    std::int64_t ReadInteger(std::string_view section, std::string_view key,
                             std::int64_t default_value) const;
    // "0" is false, any other number true; a non-number reads as the default.
    bool ReadBool(std::string_view section, std::string_view key, bool default_value) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, std::int64_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

    // The INI text as UTF-8, lines ended by CR LF, a blank line after each section.
    std::string ToText() const;
    // The file's bytes: FF FE and the text in UTF-16LE.
    std::string ToUtf16Bytes() const;
    // Written to a temporary file and renamed over `file`; false on failure.
    bool SaveToFile(const std::filesystem::path& file) const;

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> values;
        std::unordered_map<std::string, std::size_t> index; // lower-cased key -> position
    };

    const std::string* Find(std::string_view section, std::string_view key) const;
    Section& SectionFor(std::string_view section);

    std::vector<Section> sections_;
    std::unordered_map<std::string, std::size_t> section_index_; // lower-cased name -> position
};

} // namespace pelvor
