#include "media/options/field_path.h"

#include "foundation/text_helpers.h"
#include "media/av_records.h"
#include "media/options/field_members.h"

namespace pelvor {
namespace {

using field_paths::TFieldKind;
using field_paths::TFieldMember;
using field_paths::TRecordType;

bool IsFieldNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Beyond any array FFmpeg makes; larger indices are simply out of range.
constexpr long long kIndexCap = 1LL << 40;

struct TSegment {
    std::string name;
    long long index = -1; // -1: none given
};

// The next segment of `path`, consumed up to and including its full stop. Characters that
// belong in no name are skipped; after "]" a letter starts the next segment.
TSegment NextSegment(std::string_view& path) {
    TSegment segment;
    std::size_t at = 0;
    while (at < path.size()) {
        const char c = path[at];
        if (c == '.') {
            ++at;
            break;
        }
        if (c == '[') {
            long long index = 0;
            for (++at; at < path.size() && path[at] != ']'; ++at)
                if (IsAsciiDigit(path[at]) && index < kIndexCap)
                    index = index * 10 + (path[at] - '0');
            segment.index = index;
            if (at < path.size()) ++at; // "]"
            while (at < path.size() && !IsLetter(path[at]) && path[at] != '.')
                ++at;
            if (at < path.size() && path[at] == '.') ++at;
            break;
        }
        if (IsFieldNameChar(c)) segment.name += c;
        ++at;
    }
    path.remove_prefix(at);
    return segment;
}

// Reads (`out` given) or writes (`text` given) the member `path` names in `record`.
class TFieldWalk {
public:
    TFieldWalk(std::string* out, std::string_view text) : out(out), text(text) {}

    bool Walk(const TRecordType& type, void* record, std::string_view path) {
        const TSegment segment = NextSegment(path);
        const TFieldMember* member = type.Find(segment.name);
        if (!member) return Metadata(type, record, segment.name);
        const bool at_end = path.empty();
        switch (member->kind) {
        case TFieldKind::Untyped:
            return true;
        case TFieldKind::Dictionary:
            return false; // the dictionary's entries are reached by their keys alone
        case TFieldKind::Value:
            if (!at_end) return Enter(*member, record, segment.index, path);
            if (segment.index >= 0) return false;
            return out ? member->get(record, *out) : member->set && member->set(record, text);
        case TFieldKind::Record:
            return !at_end && Enter(*member, record, segment.index, path);
        }
        return false;
    }

private:
    bool Enter(const TFieldMember& member, void* record, long long index, std::string_view path) {
        if (!member.nested || !member.child) return false;
        void* child = member.child(record, index);
        return child && Walk(*member.nested, child, path);
    }

    // A name that is not a member: a key of the record's metadata, created on writing.
    bool Metadata(const TRecordType& type, void* record, const std::string& key) {
        if (!type.metadata || key.empty()) return false;
        AVDictionary** dictionary = type.metadata(record);
        if (out) return metadata_get(*dictionary, key, *out, 0);
        return metadata_set(dictionary, key, text, 0);
    }

    std::string* out;
    std::string_view text;
};

bool Get(const TRecordType& type, const void* record, std::string_view path, std::string& out) {
    out.clear();
    if (!record || path.empty()) return false;
    // Reading goes through the same walk as writing and never writes.
    const bool found = TFieldWalk(&out, {}).Walk(type, const_cast<void*>(record), path);
    if (!found) out.clear();
    return found;
}

bool Set(const TRecordType& type, void* record, std::string_view path, std::string_view text) {
    if (!record || path.empty()) return false;
    return TFieldWalk(nullptr, text).Walk(type, record, path);
}

} // namespace

bool GetField(const AVFormatContext* record, std::string_view path, std::string& out) {
    return Get(field_paths::kFormatContextType, record, path, out);
}
bool GetField(const AVStream* record, std::string_view path, std::string& out) {
    return Get(field_paths::kStreamType, record, path, out);
}
bool GetField(const AVFrame* record, std::string_view path, std::string& out) {
    return Get(field_paths::kFrameType, record, path, out);
}

bool SetField(AVFormatContext* record, std::string_view path, std::string_view text) {
    return Set(field_paths::kFormatContextType, record, path, text);
}
bool SetField(AVStream* record, std::string_view path, std::string_view text) {
    return Set(field_paths::kStreamType, record, path, text);
}
bool SetField(AVFrame* record, std::string_view path, std::string_view text) {
    return Set(field_paths::kFrameType, record, path, text);
}

} // namespace pelvor
