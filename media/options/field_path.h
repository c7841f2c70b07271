// Members of FFmpeg's records read and written by a textual path, so that override lines such
// as "streams[1].codec.sample_aspect_ratio=16:11" or "streams[0].language=fre" reach a member
// without code of their own.
//
// A path is segments separated by full stops; a segment is a member name (letters, digits,
// "_"; other characters are skipped) with an optional index in brackets. A name that is not a
// member of a record with a "metadata" dictionary is a key of that dictionary. "codec" in a
// stream reaches its codec parameters, "filename" in a format context its URL, cut at 1024
// bytes. Numbers are written as expressions (expression_evaluator.h), enumerations by name
// or number, rationals as "16:9" or "30000/1001".
//
// The answer is false for an empty path, an unknown member, an index out of range, a value
// that does not parse or does not fit the member, and for the element counts of arrays
// (read-only: they bound the arrays); the record is then unchanged. Pointers the paths do not
// follow answer true without reading or writing. Reading never changes the record.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include <string>
#include <string_view>

namespace pelvor {

bool GetField(const AVFormatContext* record, std::string_view path, std::string& out);
bool GetField(const AVStream* record, std::string_view path, std::string& out);
bool GetField(const AVFrame* record, std::string_view path, std::string& out);

bool SetField(AVFormatContext* record, std::string_view path, std::string_view text);
bool SetField(AVStream* record, std::string_view path, std::string_view text);
bool SetField(AVFrame* record, std::string_view path, std::string_view text);

} // namespace pelvor
