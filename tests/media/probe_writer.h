// ffprobe's sections and its compact and csv writers: which fields a command selects and how
// each record is laid out, the separators, section prefixes and blank lines included, so that
// an answer made in the test process reads byte for byte as ffprobe's.
#pragma once

#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace pelvor::test {

enum class ProbeSection {
    Root,
    Packets,
    Packet,
    PacketTags,
    PacketSideDataList,
    PacketSideData,
    Programs,
    Program,
    ProgramTags,
    ProgramStreams,
    ProgramStream,
    ProgramStreamDisposition,
    ProgramStreamTags,
    Streams,
    Stream,
    StreamDisposition,
    StreamTags,
    StreamSideDataList,
    StreamSideData,
    Chapters,
    Chapter,
    ChapterTags,
    Format,
    FormatTags,
    Count
};

// What `-show_entries`, `-show_streams`, `-show_format` and `-show_packets` select.
class ProbeSelection {
public:
    // One "-show_entries" text ("packet=pts_time,flags:stream"); false where it names a
    // section this reader does not know.
    bool AddEntries(const std::string& text);
    // A whole section with its children ("-show_streams").
    void ShowAll(ProbeSection section);
    // Whether the section or one of its children shows anything (ffprobe's do_show_*).
    bool Shows(ProbeSection section) const;
    bool Prints(ProbeSection section, const std::string& key) const;
    // Whether no field of the section but `key` (none where empty) is printed.
    bool PrintsOnly(ProbeSection section, const std::string& key) const;

private:
    struct State {
        bool all = false;
        bool listed = false;
        std::set<std::string> keys;
    };
    static std::size_t Index(ProbeSection section) { return std::size_t(section); }
    void Mark(ProbeSection section, bool all, const std::set<std::string>& keys);
    std::array<State, std::size_t(ProbeSection::Count)> state_{};
};

struct ProbeFormatOptions {
    // ffprobe's default writer: "[SECTION]" lines around a record, a field a line.
    bool sections_as_blocks = false;
    char separator = '|';
    bool no_keys = false;
    bool section_names = true; // the blocks' wrappers in the default writer
    bool csv_escape = false;
};

// Writes to `out` as ffprobe's compact writer (csv is the same with its own options) or its
// default writer.
class ProbeTextWriter {
public:
    ProbeTextWriter(const ProbeSelection& selection, ProbeFormatOptions options, FILE* out)
        : selection_(selection), options_(options), out_(out) {}
    void Open(ProbeSection section);
    void Close();
    void Integer(const char* key, long long value);
    void Text(const char* key, const std::string& value);
    // A field ffprobe prints only in writers that show optional fields, compact among them.
    void Optional(const char* key, const std::string& value) { Text(key, value); }

private:
    struct Level {
        ProbeSection section = ProbeSection::Root;
        int items = 0;
        std::string prefix;
        bool terminate_line = false;
        bool nested = false; // kept once set, as ffprobe keeps it
        bool has_nested = false;
    };
    void OpenBlock(Level& level, Level* parent);
    bool Selected(const char* key) const;
    void Key(const char* key);
    void EndField();
    std::string Escaped(const std::string& value) const;

    const ProbeSelection& selection_;
    const ProbeFormatOptions options_;
    FILE* const out_;
    int depth_ = -1;
    std::array<Level, 10> levels_{};
};

} // namespace pelvor::test
