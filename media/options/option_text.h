// FFmpeg's option tables as readable texts, and option values written as text: constant
// names, flag terms ("+naq-mv0"), the words "default", "min", "max", "none", "all", and
// expressions (expression_evaluator.h).
//
// `object` is an options-enabled FFmpeg object (it starts with its AVClass pointer) that the
// option belongs to; the constants an option accepts are those of the object's class with the
// option's unit. The types FFmpeg added later (boolean, uint64, duration, image size, pixel
// and sample format, video rate, colour, channel layout, dictionary) are read and written
// through av_opt_get/av_opt_set and described with the type words of FFmpeg's own help.
#pragma once

extern "C" {
#include <libavutil/opt.h>
}

#include <string>
#include <string_view>

namespace pelvor {

// "'threads'<integer>=1 [0..16] - thread count {.D.AV.}": the name, the type with its default
// and range, the help, and the flags encoding, decoding, metadata, audio, video, subtitle.
// Empty for an option without a name.
std::string getdescription(const AVOption& option);

// The value in `object`: a constant's name where one fits (flags as "+name-name" terms), else
// "0x%08X" for flags, "min"/"max" at the limits, the number, the text, "num/den", or the
// bytes in hexadecimal. Empty for constants and, unless `all`, for a value at its default.
std::string get_value(const AVOption& option, const void* object, bool all);
// "name=value", empty where get_value is.
std::string get_option(const AVOption& option, const void* object, bool all);

// Stores the value the text gives; false for constants, an empty text, a value that does not
// read or does not fit the option's type. Flag and number terms apply one after another: a
// sign adds or removes ("+a-b"), no sign replaces; a failed term keeps those before it.
// A text in double quotes is taken without them ("" inside stands for ").
bool set_value(const AVOption& option, void* object, std::string_view text);
// "name=value" for this option's name only.
bool set_option(const AVOption& option, void* object, std::string_view text);

// Whether the range is narrower than the whole range of the type (numbers and rationals).
bool has_limit(const AVOption& option);
bool is_default(const AVOption& option, const void* object);
bool is_min(const AVOption& option, const void* object);
bool is_max(const AVOption& option, const void* object);

} // namespace pelvor
