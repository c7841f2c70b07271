/*
 * Turns a command's section and field choices into marks on a tree of sections, and prints records
 * through those marks as compact, csv or default text. AddEntries and ShowAll both go through
 * Mark, and the writer asks Prints before each field, so an unselected field leaves neither text
 * nor separator. Open and Close keep a stack of levels that must be opened parent first and closed
 * in reverse, because separators, key prefixes and line ends depend on the parent level. The
 * writer holds the selection by reference, so the selection must outlive it.
 */
#include "tests/media/probe_writer.h"

#include <algorithm>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace pelvor::test {
namespace {

// A section with neither flag is a record, the only kind that gets a name, a line or a block of
// its own.
enum SectionFlags : unsigned { kWrapper = 1, kArray = 2 };

struct SectionKind {
    const char* name;
    const char* unique_name; // where `name` is shared with another section
    const char* element_name;
    unsigned flags;
    // Mark and Shows recurse through these, so the tree must stay free of cycles.
    std::vector<ProbeSection> children;
};

using S = ProbeSection;

// ffprobe's section tree, as far as this reader goes.
const SectionKind& SectionKindOf(ProbeSection section) {
    // The enum's value is the index here, so entries stand in the order of ProbeSection. The
    // assertion below catches a missing or extra entry but not two that are swapped.
    static const SectionKind kKinds[] = {
        {"root",
         nullptr,
         nullptr,
         kWrapper,
         {S::Packets, S::Programs, S::Streams, S::Chapters, S::Format}},
        {"packets", nullptr, "packet", kArray, {S::Packet}},
        {"packet", nullptr, nullptr, 0, {S::PacketTags, S::PacketSideDataList}},
        {"tags", "packet_tags", "tag", 0, {}},
        {"side_data_list", "packet_side_data_list", "side_data", kArray, {S::PacketSideData}},
        {"side_data", "packet_side_data", nullptr, 0, {}},
        {"programs", nullptr, "program", kArray, {S::Program}},
        {"program", nullptr, nullptr, 0, {S::ProgramTags, S::ProgramStreams}},
        {"tags", "program_tags", "tag", 0, {}},
        {"streams", "program_streams", "stream", kArray, {S::ProgramStream}},
        {"stream",
         "program_stream",
         nullptr,
         0,
         {S::ProgramStreamDisposition, S::ProgramStreamTags}},
        {"disposition", "program_stream_disposition", nullptr, 0, {}},
        {"tags", "program_stream_tags", "tag", 0, {}},
        {"streams", nullptr, "stream", kArray, {S::Stream}},
        {"stream",
         nullptr,
         nullptr,
         0,
         {S::StreamDisposition, S::StreamTags, S::StreamSideDataList}},
        {"disposition", "stream_disposition", nullptr, 0, {}},
        {"tags", "stream_tags", "tag", 0, {}},
        {"side_data_list", "stream_side_data_list", "side_data", kArray, {S::StreamSideData}},
        {"side_data", "stream_side_data", nullptr, 0, {}},
        {"chapters", nullptr, "chapter", kArray, {S::Chapter}},
        {"chapter", nullptr, nullptr, 0, {S::ChapterTags}},
        {"tags", "chapter_tags", "tag", 0, {}},
        {"format", nullptr, nullptr, 0, {S::FormatTags}},
        {"tags", "format_tags", "tag", 0, {}},
    };
    static_assert(std::size(kKinds) == std::size_t(ProbeSection::Count));
    return kKinds[std::size_t(section)];
}

// ffprobe's upcase_string, which keeps 31 characters.
std::string UpperCase(std::string text) {
    // Cuts before converting, and only ASCII letters change, whatever the locale.
    text.resize(std::min<std::size_t>(text.size(), 31));
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

} // namespace

void ProbeSelection::Mark(ProbeSection section, bool all, const std::set<std::string>& keys) {
    State& state = state_[Index(section)];
    // The last mention decides: "packet:packet=flags" first selects the whole packet, then narrows
    // it to flags, while the packet's children stay wholly selected from the first mention.
    state.all = all;
    if (all) {
        for (const ProbeSection child : SectionKindOf(section).children)
            Mark(child, true, keys);
        return;
    }
    // An empty list ("packet=") marks nothing, so the section is known but does not show. Keys
    // from repeated mentions add up.
    state.listed = state.listed || !keys.empty();
    state.keys.insert(keys.begin(), keys.end());
}

void ProbeSelection::ShowAll(ProbeSection section) {
    Mark(section, true, {});
}

// Walks the text one section at a time. For "packet=pts_time,flags:stream" the name ends at 6, the
// fields end at the colon at 21, and the next round starts at 22 with "stream", which has no "="
// and so is selected whole. Marks made before an unknown name stay in place when it returns false.
bool ProbeSelection::AddEntries(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find_first_of("=:", at);
        // With no separator left, `end` is npos and the huge length makes substr stop at the end
        // of the text; the field list below relies on the same clipping.
        const std::string name = text.substr(at, end - at);
        std::set<std::string> keys;
        bool all = true;
        at = end;
        if (at != std::string::npos && text[at] == '=') {
            all = false;
            const std::size_t fields_end = text.find(':', at);
            std::istringstream fields(text.substr(at + 1, fields_end - at - 1));
            for (std::string key; std::getline(fields, key, ',');)
                if (!key.empty()) keys.insert(key);
            at = fields_end;
        }
        bool matched = false;
        // Goes on after a match because names are shared: "tags" marks six sections and "stream"
        // marks both the programme's streams and the file's, while "stream_tags" marks one.
        for (std::size_t i = 0; i < state_.size(); ++i) {
            const SectionKind& kind = SectionKindOf(ProbeSection(i));
            if (name == kind.name || (kind.unique_name && name == kind.unique_name)) {
                Mark(ProbeSection(i), all, keys);
                matched = true;
            }
        }
        if (!matched) return false;
        // Stepping on from npos would wrap to 0 and parse the text again without end.
        if (at != std::string::npos) ++at;
    }
    return true;
}

bool ProbeSelection::Shows(ProbeSection section) const {
    const State& state = state_[Index(section)];
    if (state.all || state.listed) return true;
    // A parent must show for its child to be reached: "format_tags=title" alone makes Format and
    // Root show too, though Format prints no field of its own.
    for (const ProbeSection child : SectionKindOf(section).children)
        if (Shows(child)) return true;
    return false;
}

bool ProbeSelection::Prints(ProbeSection section, const std::string& key) const {
    const State& state = state_[Index(section)];
    return state.all || state.keys.count(key) > 0;
}

bool ProbeSelection::PrintsOnly(ProbeSection section, const std::string& key) const {
    const State& state = state_[Index(section)];
    // True for an empty key set as well, so a section with nothing selected passes for whatever
    // key is asked.
    return !state.all && std::all_of(state.keys.begin(), state.keys.end(),
                                     [&key](const std::string& shown) { return shown == key; });
}

void ProbeTextWriter::Open(ProbeSection section) {
    ++depth_;
    if (depth_ >= int(levels_.size())) throw std::logic_error("probe sections nested too deep");
    // Level slots are reused by later sections at the same depth, so what the previous one left is
    // reset here, apart from `nested`.
    Level& level = levels_[std::size_t(depth_)];
    level.section = section;
    level.items = 0;
    level.terminate_line = true;
    level.has_nested = false;
    level.prefix.clear();
    Level* parent = depth_ > 0 ? &levels_[std::size_t(depth_ - 1)] : nullptr;
    if (options_.sections_as_blocks) return OpenBlock(level, parent);
    const SectionKind& kind = SectionKindOf(section);
    // True only where the parent is a record; a child of an array or of the root starts a line of
    // its own.
    const bool parent_holds_records =
        parent && !(SectionKindOf(parent->section).flags & (kWrapper | kArray));
    if (!(kind.flags & kArray) && parent_holds_records) {
        // A record inside a record (a stream's tags): its fields join the parent's line,
        // each key prefixed with the section's element name.
        level.nested = true;
        parent->has_nested = true;
        level.prefix = parent->prefix + (kind.element_name ? kind.element_name : kind.name) + ":";
        // Carries on the parent's count, so a stream's first tag gets a separator if the stream
        // has already printed a field: "index=0|tag:title=x".
        level.items = parent->items;
        return;
    }
    // A programme that had its tags open before its streams array drops its own line end at Close.
    // Without such a nested record the line end stays, and after the last stream's line it shows
    // as a blank line.
    if (parent && parent->has_nested && (kind.flags & kArray)) parent->terminate_line = false;
    // Only arrays inside a record get this far. The separator parts the programme's fields from
    // the first stream on the same line, as in "program|program_id=1|stream|index=0".
    if (parent_holds_records && parent->items > 0) std::fputc(options_.separator, out_);
    if (options_.section_names && !(kind.flags & (kWrapper | kArray)))
        std::fprintf(out_, "%s%c", kind.name, options_.separator);
}

// The default writer: a nested record's keys take its upper-case name as a prefix.
void ProbeTextWriter::OpenBlock(Level& level, Level* parent) {
    const SectionKind& kind = SectionKindOf(level.section);
    if (parent && !(SectionKindOf(parent->section).flags & (kWrapper | kArray))) {
        level.nested = true;
        level.prefix =
            parent->prefix + UpperCase(kind.element_name ? kind.element_name : kind.name) + ":";
    }
    // A nested record gets no lines of its own, as its prefix ("TAG:title=") tells its fields
    // apart. Side data sits in an array, not directly in a record, so it does get a block.
    if (!options_.section_names || level.nested || (kind.flags & (kWrapper | kArray))) return;
    std::fprintf(out_, "[%s]\n", UpperCase(kind.name).c_str());
}

// Ends the innermost open section and needs a matching Open, since it reads the level at the
// current depth before stepping back.
void ProbeTextWriter::Close() {
    const Level& level = levels_[std::size_t(depth_)];
    const unsigned flags = SectionKindOf(level.section).flags;
    if (options_.sections_as_blocks) {
        if (options_.section_names && !level.nested && !(flags & (kWrapper | kArray)))
            std::fprintf(out_, "[/%s]\n", UpperCase(SectionKindOf(level.section).name).c_str());
        --depth_;
        return;
    }
    // Nested records leave the line open for the parent to end; wrappers and arrays write nothing
    // themselves.
    if (!level.nested && level.terminate_line &&
        !(SectionKindOf(level.section).flags & (kWrapper | kArray)))
        std::fputc('\n', out_);
    --depth_;
}

bool ProbeTextWriter::Selected(const char* key) const {
    // The innermost open section decides, so the same key may print in a stream and not in its
    // programme.
    return selection_.Prints(levels_[std::size_t(depth_)].section, key);
}

void ProbeTextWriter::Key(const char* key) {
    Level& level = levels_[std::size_t(depth_)];
    // Counts printed fields only, as callers check Selected first. The separator goes before a
    // field, which leaves none trailing at the end of the line.
    if (level.items++ > 0 && !options_.sections_as_blocks) std::fputc(options_.separator, out_);
    // Dropping keys drops the nested prefix with them, leaving bare values.
    if (!options_.no_keys) std::fprintf(out_, "%s%s=", level.prefix.c_str(), key);
}

void ProbeTextWriter::Integer(const char* key, long long value) {
    if (!Selected(key)) return;
    Key(key);
    std::fprintf(out_, "%lld", value);
    EndField();
}

void ProbeTextWriter::EndField() {
    if (options_.sections_as_blocks) std::fputc('\n', out_);
}

void ProbeTextWriter::Text(const char* key, const std::string& value) {
    if (!Selected(key)) return;
    Key(key);
    const std::string escaped = options_.sections_as_blocks ? value : Escaped(value);
    // Written by length, so a zero byte inside the value does not cut it short.
    std::fwrite(escaped.data(), 1, escaped.size(), out_);
    EndField();
}

std::string ProbeTextWriter::Escaped(const std::string& value) const {
    std::string escaped;
    if (options_.csv_escape) {
        // The closing zero ends the set for find_first_of, which takes a C string here.
        const char meta[] = {options_.separator, '"', '\n', '\r', '\0'};
        const bool quoted = value.find_first_of(meta) != std::string::npos;
        if (quoted) escaped += '"';
        for (const char c : value) {
            // A quote is in the set above, so doubling happens only inside a quoted value: with a
            // comma as separator, a,"b becomes "a,""b".
            if (c == '"') escaped += '"';
            escaped += c;
        }
        if (quoted) escaped += '"';
        return escaped;
    }
    // Compact style: control characters become two-character escapes, and a separator inside a
    // value gets a backslash, so a|b is written a\|b.
    static const struct {
        char c;
        const char* text;
    } kEscapes[] = {{'\b', "\\b"}, {'\f', "\\f"}, {'\n', "\\n"}, {'\r', "\\r"}, {'\\', "\\\\"}};
    for (const char c : value) {
        const auto* escape = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                          [c](const auto& e) { return e.c == c; });
        if (escape != std::end(kEscapes)) {
            escaped += escape->text;
            continue;
        }
        if (c == options_.separator) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

} // namespace pelvor::test
