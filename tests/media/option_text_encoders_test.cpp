// Option texts over FFmpeg's real option tables: descriptions against `ffmpeg -h encoder=X`,
// and values written by set_value read back through av_opt_get.
#include "media/options/option_text.h"
#include "picture/core/av_owners.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include "tests/media/media_fixtures.h"

namespace pelvor {
namespace option_text_encoders_test {

// One option line of FFmpeg's help: "  -name  <type>  E..V....... help (from A to B) (default D)".
struct THelpLine {
    std::string type;
    std::string min, max; // empty without a range
    std::string def;      // empty without a default
};

// Runs ffmpeg and turns its help into a map from option name to type, range and default. The
// result is the reference for the descriptions, independent of the code under test.
std::map<std::string, THelpLine> EncoderHelp(const std::string& encoder) {
    std::map<std::string, THelpLine> lines;
    std::istringstream output(test::PeerOutput("ffmpeg -hide_banner -h encoder=" + encoder));
    // Only lines with exactly two spaces before the dash, a type in angle brackets and eleven flag
    // characters match. The named constants listed under an option have no such type and are
    // skipped.
    static const std::regex option_line(R"(^  -(\S+)\s+<(\w+)>\s+[A-Z.]{11} ?(.*)$)");
    static const std::regex range(R"(\(from (\S+) to (\S+)\))");
    // Anchored to the end of the line, so a default that itself contains brackets is taken whole.
    static const std::regex def(R"(\(default (.*)\)$)");
    for (std::string line; std::getline(output, line);) {
        std::smatch match;
        if (!std::regex_match(line, match, option_line)) continue;
        THelpLine help{match[2], {}, {}, {}};
        // The match results below point into the searched string, so it needs a named copy that
        // outlives them; regex_search refuses a temporary for that reason.
        const std::string rest = match[3];
        if (std::smatch m; std::regex_search(rest, m, range)) {
            help.min = m[1];
            help.max = m[2];
        }
        if (std::smatch m; std::regex_search(rest, m, def)) help.def = m[1];
        lines[match[1]] = help;
    }
    return lines;
}

// Our description in parts: "'name'<type>=default [min..max] - help {flags}".
struct TDescription {
    std::string type, def, min, max;
};
// Splits a description into its parts; an absent default or range comes back as empty strings. For
// "'g'<integer>=12 [0..600]" it yields integer, 12, 0 and 600.
TDescription ParseDescription(const std::string& text) {
    // Groups 2 and 4 only make "=default" and the range optional as a whole, which is why they are
    // not used below. A quoted default may contain spaces and keeps its quotes.
    static const std::regex form(R"(^'[^']*'<([^>]+)>(=("[^"]*"|\S+))?( \[(\S+?)\.\.(\S+?)\])?)");
    std::smatch match;
    EXPECT_TRUE(std::regex_search(text, match, form)) << text;
    return {match[1], match[3], match[5], match[6]};
}

// Turns a bound as printed by the help into a number; symbolic limits come from the table and the
// rest goes through strtod. The limits of int64 are given as powers of two because a double cannot
// hold 2^63 - 1 and rounds it to 2^63.
double HelpNumber(const std::string& text) {
    static const std::map<std::string, double> symbols = {
        {"INT_MAX", INT_MAX},   {"INT_MIN", INT_MIN}, {"UINT32_MAX", UINT32_MAX},
        {"I64_MAX", 0x1p63},    {"I64_MIN", -0x1p63}, {"FLT_MAX", FLT_MAX},
        {"-FLT_MAX", -FLT_MAX}, {"DBL_MAX", DBL_MAX}, {"-DBL_MAX", -DBL_MAX},
        {"FLT_MIN", FLT_MIN},   {"DBL_MIN", DBL_MIN},
    };
    const auto symbol = symbols.find(text);
    return symbol != symbols.end() ? symbol->second : std::strtod(text.c_str(), nullptr);
}

// FFmpeg's help prints numbers with six digits ("%g").
::testing::AssertionResult SameAsPrinted(const std::string& ours, const std::string& printed) {
    const double a = std::strtod(ours.c_str(), nullptr);
    const double b = HelpNumber(printed);
    // Rounding to six significant digits shifts a number by at most 5e-6 of its size: 1234567
    // prints as 1.23457e+06, which is 3 off where about 6 is allowed. For a printed 0 the
    // allowance is zero, so only an exact 0 passes.
    if (a == b || std::abs(a - b) <= 5e-6 * std::abs(b)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << ours << " against " << printed;
}

// The value a default of FFmpeg's help names: a number, or constants of the option's unit
// joined by "+".
double HelpDefault(const AVClass* av_class, const AVOption& option, const std::string& text) {
    if (text.empty()) return 0;
    if (text == "true") return 1;
    if (text == "false") return 0;
    // Only for a boolean does auto mean -1; for other types it may be a constant of the unit and
    // is looked up below.
    if (text == "auto" && option.type == AV_OPT_TYPE_BOOL) return -1;
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    // The text counts as a number only if strtod used all of it; otherwise it is read as names.
    if (*end == '\0') return number;
    std::int64_t bits = 0;
    std::istringstream names(text);
    for (std::string name; std::getline(names, name, '+');) {
        const AVOption* constant =
            av_opt_find2(&av_class, name.c_str(), option.unit, 0, AV_OPT_SEARCH_FAKE_OBJ, nullptr);
        EXPECT_NE(constant, nullptr) << option.name << ": " << name;
        // Flag names combine by OR; a single name simply gives its own value.
        if (constant) bits |= constant->default_val.i64;
    }
    return static_cast<double>(bits);
}

// Counterpart of HelpDefault for our own descriptions, with an absent default again read as 0.
// Masks are written in hex, so "0x00000010" gives 16.
double OurDefault(const std::string& text) {
    if (text.empty()) return 0;
    if (text == "true") return 1;
    if (text == "false") return 0;
    if (text == "auto") return -1;
    return text.rfind("0x", 0) == 0
               ? static_cast<double>(std::strtoll(text.c_str() + 2, nullptr, 16))
               : std::strtod(text.c_str(), nullptr);
}

// Tells whether a range covers everything its type can hold. Our description leaves such a range
// out while the help may print it, so this decides if the omission is right. Types not in the
// table have no range to miss and pass.
bool FullRange(const std::string& type, double min, double max) {
    static const std::map<std::string, std::pair<double, double>> ranges = {
        {"int", {INT_MIN, INT_MAX}},      {"int64", {-0x1p63, 0x1p63}},
        {"float", {-FLT_MAX, FLT_MAX}},   {"double", {-DBL_MAX, DBL_MAX}},
        {"rational", {INT_MIN, INT_MAX}},
    };
    const auto range = ranges.find(type);
    return range == ranges.end() || (min <= range->second.first && max >= range->second.second);
}

// Maps the help's type words to those of our descriptions. A word not listed is expected to be the
// same in both, and "avrationnal" has to be spelled as the description writes it.
const std::map<std::string, std::string> kTypeWords = {
    {"flags", "flags"},   {"int", "integer"},   {"int64", "int64"},          {"float", "float"},
    {"double", "double"}, {"string", "string"}, {"rational", "avrationnal"}, {"binary", "binary"},
};

TEST(OptionTextEncoders, DescriptionsAgreeWithFFmpegsHelp) {
    for (const char* encoder : {"mpeg2video", "libmp3lame", "aac"}) {
        SCOPED_TRACE(encoder);
        const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
        ASSERT_NE(codec, nullptr);
        // The options walked below are those of the encoder's private class, so without one there
        // is nothing to compare.
        ASSERT_NE(codec->priv_class, nullptr);
        const auto help = EncoderHelp(encoder);
        ASSERT_FALSE(help.empty());
        int compared = 0;
        // FFmpeg ends an option table with an entry whose name is null.
        for (const AVOption* option = codec->priv_class->option; option->name; ++option) {
            // Constants are values of an option's unit, not options, and the encoder help lists
            // only options flagged for encoding.
            if (option->type == AV_OPT_TYPE_CONST || !(option->flags & AV_OPT_FLAG_ENCODING_PARAM))
                continue;
            SCOPED_TRACE(option->name);
            const auto line = help.find(option->name);
            ASSERT_NE(line, help.end()) << "not in FFmpeg's help";
            ++compared;
            const TDescription ours = ParseDescription(getdescription(*option));
            const auto word = kTypeWords.find(line->second.type);
            EXPECT_EQ(ours.type, word != kTypeWords.end() ? word->second : line->second.type);

            // A missing range is right only if the help shows none or one as wide as the type.
            if (ours.min.empty()) {
                EXPECT_TRUE(line->second.min.empty() ||
                            FullRange(line->second.type, HelpNumber(line->second.min),
                                      HelpNumber(line->second.max)));
            } else {
                EXPECT_TRUE(SameAsPrinted(ours.min, line->second.min));
                EXPECT_TRUE(SameAsPrinted(ours.max, line->second.max));
            }

            // String defaults are compared as text, quotes included.
            if (option->type == AV_OPT_TYPE_STRING) {
                const std::string def = line->second.def;
                EXPECT_EQ(ours.def, def);
            } else {
                // Other defaults are compared as numbers, because the two sides may write one
                // value differently, such as names joined by "+" against a hex mask.
                const double def = HelpDefault(codec->priv_class, *option, line->second.def);
                const double our_def = OurDefault(ours.def);
                EXPECT_TRUE(our_def == def || std::abs(our_def - def) <= 5e-6 * std::abs(def))
                    << ours.def << " / " << line->second.def;
            }
        }
        // The loop proves that each option of the table is in the help; equal counts prove the
        // reverse, that the help has none beyond them.
        EXPECT_EQ(compared, static_cast<int>(help.size())) << "every option of the help";
    }
}

struct TReadBack {
    const char* option;
    const char* text;
    const char* expected; // av_opt_get afterwards
};

// Sets each option and reads it back through FFmpeg; `object` is an options-enabled object.
void ExpectReadBack(void* object, const std::vector<TReadBack>& cases) {
    for (const TReadBack& c : cases) {
        SCOPED_TRACE(std::string(c.option) + "=" + c.text);
        // Search flags of 0 keep the lookup to the object itself, so the private options of an
        // encoder need its priv_data as object.
        const AVOption* option = av_opt_find(object, c.option, nullptr, 0, 0);
        ASSERT_NE(option, nullptr);
        EXPECT_TRUE(set_value(*option, object, c.text));
        std::uint8_t* value = nullptr;
        ASSERT_GE(av_opt_get(object, c.option, 0, &value), 0);
        EXPECT_STREQ(reinterpret_cast<const char*>(value), c.expected);
        // av_opt_get allocates the text, and the caller has to free it. The comparison above does
        // not leave the function, so this line is reached even on a mismatch.
        av_free(value);
    }
}

// Writes a mask the way av_opt_get prints flags, with eight hex digits: 2 becomes 0x00000002. That
// is ten characters and the terminator, which fit the buffer.
std::string Hex(std::int64_t bits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(bits));
    return text;
}

// Looks up a named constant in its unit, so expected masks come from FFmpeg's tables and not from
// numbers copied here.
std::int64_t ConstantValue(void* object, const char* name, const char* unit) {
    const AVOption* constant = av_opt_find(object, name, unit, 0, 0);
    EXPECT_NE(constant, nullptr) << name;
    return constant ? constant->default_val.i64 : 0;
}

TEST(OptionTextEncoders, ValuesWrittenAsTextReadBackThroughFFmpeg) {
    const AVCodec* codec = avcodec_find_encoder_by_name("mpeg2video");
    ASSERT_NE(codec, nullptr);
    const TAvCodecContextPtr context(avcodec_alloc_context3(codec));
    ASSERT_NE(context.get(), nullptr);

    // Held in a named string because the case list stores only a pointer to its characters.
    const std::string flags = Hex(AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_GLOBAL_HEADER);
    // Covers suffixes, words and arithmetic: 5M is 5 * 1000000, max is the upper limit of the
    // option, and 2*6 is worked out to 12. The word default must undo the 5M written just before
    // it.
    ExpectReadBack(context.get(), {
                                      {"b", "5M", "5000000"},
                                      {"b", "default", "200000"},
                                      {"flags", "+qscale+global_header", flags.c_str()},
                                      {"g", "max", "2147483647"},
                                      {"g", "2*6", "12"},
                                      {"qcomp", "0.25", "0.250000"},
                                      {"aspect", "16/9", "16/9"},
                                      {"threads", "auto", "0"},
                                  });

    // The encoder's own options live in the private data, which is an option object of its own.
    void* mpeg2 = context->priv_data;
    const std::int64_t naq = ConstantValue(mpeg2, "naq", "mpv_flags");
    const std::int64_t mv0 = ConstantValue(mpeg2, "mv0", "mpv_flags");
    const std::string both = Hex(naq | mv0);
    const std::string mv0_only = Hex(mv0);
    // The second mpv_flags case depends on the first: "-naq" clears one bit of the mask just set
    // and leaves mv0. Arithmetic follows precedence, so 2*100+36 is 236, and 2^40 is a power that
    // needs 64 bits. Quotes around a timecode are removed.
    ExpectReadBack(mpeg2, {
                              {"video_format", "ntsc", "2"},
                              {"mpv_flags", "+naq+mv0", both.c_str()},
                              {"mpv_flags", "-naq", mv0_only.c_str()},
                              {"seq_disp_ext", "auto", "-1"},
                              {"b_strategy", "max", "2"},
                              {"b_sensitivity", "min", "1"},
                              {"lmin", "2*100+36", "236"},
                              {"gop_timecode", "01:00:00:00", "01:00:00:00"},
                              {"gop_timecode", "\"02:00:00:00\"", "02:00:00:00"},
                              {"timecode_frame_start", "2^40", "1099511627776"},
                              {"drop_frame_timecode", "true", "true"},
                              {"rc_qmod_amp", "1.5", "1.500000"},
                          });
    const AVOption* video_format = av_opt_find(mpeg2, "video_format", nullptr, 0, 0);
    // Reading goes the other way, from the stored 2 back to the name ntsc. It relies on the values
    // left by the cases above, as does the +mv0 below.
    EXPECT_EQ(get_value(*video_format, mpeg2, false), "ntsc");
    const AVOption* mpv_flags = av_opt_find(mpeg2, "mpv_flags", nullptr, 0, 0);
    EXPECT_EQ(get_value(*mpv_flags, mpeg2, false), "+mv0");

    // Booleans read back as words, so "0" returns as false and "1" as true, whereas the named
    // value fast of aac_coder reads back as its number 2.
    const std::vector<std::pair<const char*, std::vector<TReadBack>>> audio_cases = {
        {"aac",
         {{"aac_coder", "fast", "2"}, {"aac_ms", "auto", "auto"}, {"aac_pns", "0", "false"}}},
        {"libmp3lame", {{"reservoir", "false", "false"}, {"abr", "1", "true"}}},
    };
    for (const auto& [encoder, cases] : audio_cases) {
        SCOPED_TRACE(encoder);
        const TAvCodecContextPtr audio(
            avcodec_alloc_context3(avcodec_find_encoder_by_name(encoder)));
        ASSERT_NE(audio.get(), nullptr);
        ExpectReadBack(audio->priv_data, cases);
    }
}

} // namespace option_text_encoders_test
} // namespace pelvor
