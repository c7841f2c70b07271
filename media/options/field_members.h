// The accessor tables behind field paths: one table of members per FFmpeg record, each row
// built from a pointer to the member, so that its type decides how it is read and written.
#pragma once

extern "C" {
#include <libavutil/dict.h>
}

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace pelvor::field_paths {

enum class TFieldKind {
    Value,      // read and written as text (numbers, names, rationals, texts)
    Record,     // a record the path continues into
    Dictionary, // the metadata dictionary: a record without members
    Untyped,    // pointers and arrays the paths do not follow: true, untouched
};

struct TRecordType;

struct TFieldMember {
    std::string_view name;
    TFieldKind kind = TFieldKind::Value;
    // Value: the member as text; a null setter makes the member read-only.
    bool (*get)(const void* record, std::string& out) = nullptr;
    bool (*set)(void* record, std::string_view text) = nullptr;
    // Record: the type of the records reached, and the one at `index` (indexed arrays) or the
    // only one (index < 0); null when there is none.
    const TRecordType* nested = nullptr;
    void* (*child)(void* record, long long index) = nullptr;
};

struct TRecordType {
    std::string_view name;
    std::span<const TFieldMember> members;
    // The record's "metadata" dictionary, for names that are not members; null without one.
    AVDictionary** (*metadata)(void* record) = nullptr;

    const TFieldMember* Find(std::string_view member) const;
};

extern const TRecordType kFormatContextType;
extern const TRecordType kStreamType;
extern const TRecordType kFrameType;

} // namespace pelvor::field_paths
