/*
 * Checks how libavutil options are described, set from text, read back as text and compared with
 * their limits and defaults. The options come from a table over a plain struct, reached through an
 * AVClass as libavutil expects. The fixture fills a fresh object with the table's defaults for
 * each test and frees what it owns afterwards. Tests find an option by name, write text through
 * Set and check either the field itself or what Value returns.
 */
#include "media/options/option_text.h"

#include <cfloat>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/version.h>
}

namespace pelvor {
namespace option_text_test {

// A small options-enabled object with one option of each kind.
struct TTestObject {
    // Must stay the first member: libavutil takes the object as an untyped pointer and reads its
    // AVClass pointer from the start.
    const AVClass* av_class;
    int flags;
    int threads;
    std::int64_t big;
    double ratio;
    float gain;
    char* title;
    ::AVRational aspect;
    std::uint8_t* key;
    // Has no table entry of its own: libavutil keeps the length of a binary option in the int
    // directly after the pointer, so nothing may come between the two.
    int key_size;
    int mode;
    int on;
};

constexpr int E = AV_OPT_FLAG_ENCODING_PARAM;
#define OFFSET(member) static_cast<int>(offsetof(TTestObject, member))
// Constants belong to the option with the same unit, here "f" or "m", and have no field, so their
// offset of 0 means nothing. The empty entry at the end stops libavutil's walk through the table.
const AVOption kOptions[] = {
    {"flags", "what to do", OFFSET(flags), AV_OPT_TYPE_FLAGS, {.i64 = 5}, 0, UINT_MAX, E, "f"},
    {"a", nullptr, 0, AV_OPT_TYPE_CONST, {.i64 = 1}, 0, 0, E, "f"},
    {"b", nullptr, 0, AV_OPT_TYPE_CONST, {.i64 = 2}, 0, 0, E, "f"},
    {"c", nullptr, 0, AV_OPT_TYPE_CONST, {.i64 = 4}, 0, 0, E, "f"},
    {"threads",
     "thread count",
     OFFSET(threads),
     AV_OPT_TYPE_INT,
     {.i64 = 1},
     0,
     16,
     AV_OPT_FLAG_DECODING_PARAM | AV_OPT_FLAG_AUDIO_PARAM | AV_OPT_FLAG_VIDEO_PARAM,
     nullptr},
    {"big",
     nullptr,
     OFFSET(big),
     AV_OPT_TYPE_INT64,
     {.i64 = 0},
     static_cast<double>(INT64_MIN),
     static_cast<double>(INT64_MAX),
     E,
     nullptr},
    {"ratio", nullptr, OFFSET(ratio), AV_OPT_TYPE_DOUBLE, {.dbl = 0.5}, 0, 1, E, nullptr},
    {"gain", nullptr, OFFSET(gain), AV_OPT_TYPE_FLOAT, {.dbl = 1}, -FLT_MAX, FLT_MAX, E, nullptr},
    {"title", nullptr, OFFSET(title), AV_OPT_TYPE_STRING, {.str = "none yet"}, 0, 0, E, nullptr},
    {"aspect", nullptr, OFFSET(aspect), AV_OPT_TYPE_RATIONAL, {.dbl = 0}, 0, 10, E, nullptr},
    {"key", nullptr, OFFSET(key), AV_OPT_TYPE_BINARY, {.str = nullptr}, 0, 0, E, nullptr},
    {"mode", nullptr, OFFSET(mode), AV_OPT_TYPE_INT, {.i64 = 2}, 0, 3, E, "m"},
    {"slow", nullptr, 0, AV_OPT_TYPE_CONST, {.i64 = 1}, 0, 0, E, "m"},
    {"fast", nullptr, 0, AV_OPT_TYPE_CONST, {.i64 = 2}, 0, 0, E, "m"},
    {"on", nullptr, OFFSET(on), AV_OPT_TYPE_BOOL, {.i64 = -1}, -1, 1, E, nullptr},
    {},
};
#undef OFFSET

AVClass MakeTestClass() {
    AVClass av_class{};
    av_class.class_name = "test";
    av_class.item_name = av_default_item_name;
    av_class.option = kOptions;
    av_class.version = LIBAVUTIL_VERSION_INT;
    return av_class;
}
// Objects keep a pointer to this, so it has to outlive them all.
const AVClass kTestClass = MakeTestClass();

class OptionText : public ::testing::Test {
protected:
    // The class pointer goes in first, because av_opt_set_defaults finds the table through it.
    void SetUp() override {
        object.av_class = &kTestClass;
        av_opt_set_defaults(&object);
    }
    // Frees the texts and the bytes; LeakSanitizer sees any value a setter lost.
    void TearDown() override { av_opt_free(&object); }

    // Checks for a null name because the loop also visits the end entry. An unknown name throws,
    // so a misspelt one cannot pass as some other option.
    static const AVOption& Option(const char* name) {
        for (const AVOption& option : kOptions)
            if (option.name && std::string(option.name) == name) return option;
        throw std::invalid_argument(name);
    }
    bool Set(const char* name, std::string_view text) {
        return set_value(Option(name), &object, text);
    }
    // With all false, whatever still equals the default is left out, which gives an empty text for
    // an untouched option.
    std::string Value(const char* name, bool all = true) {
        return get_value(Option(name), &object, all);
    }

    // Zeroed because setting defaults frees the old text and bytes before replacing them, so these
    // pointers must start as null.
    TTestObject object{};
};

TEST_F(OptionText, Descriptions) {
    AVOption quoted{};
    quoted.name = "it's";
    quoted.type = AV_OPT_TYPE_BINARY;
    const AVOption unnamed{};
    const struct {
        // A reference, so quoted and unnamed have to live as long as the cases.
        const AVOption& option;
        const char* text;
    } cases[] = {
        {Option("threads"), "'threads'<integer>=1 [0..16] - thread count {.D.AV.}"},
        {Option("flags"), "'flags'<flags>=0x00000005 - what to do {E.....}"},
        {Option("a"), "'a'<flag of f>=0x00000001 {E.....}"},
        {Option("big"), "'big'<int64>=0 {E.....}"},
        {Option("ratio"), "'ratio'<double>=0.5 [0..1] {E.....}"},
        {Option("gain"), "'gain'<float>=1 {E.....}"},
        {Option("title"), "'title'<string>=\"none yet\" {E.....}"},
        {Option("aspect"), "'aspect'<avrationnal>=0 [0..10] {E.....}"},
        {Option("key"), "'key'<binary> {E.....}"},
        {Option("on"), "'on'<boolean>=auto {E.....}"},
        {quoted, "'it''s'<binary> {......}"},
        {unnamed, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getdescription(c.option), c.text);
}

// The steps build on each other, as signed terms change the current value. Flags start at 5 (a and
// c); "+b-a" adds 2 and removes 1, giving 6.
TEST_F(OptionText, FlagTermsSetAndClearBits) {
    ASSERT_EQ(object.flags, 5);
    EXPECT_TRUE(Set("flags", "+b-a"));
    EXPECT_EQ(object.flags, 6);
    EXPECT_EQ(Value("flags", false), "-a+b") << "c is as by default";
    EXPECT_EQ(Value("flags", true), "-a+b+c");
    EXPECT_EQ(get_option(Option("flags"), &object, false), "flags=-a+b");
    // Without a sign the term replaces the whole value, so c is cleared too.
    EXPECT_TRUE(Set("flags", "b"));
    EXPECT_EQ(object.flags, 2);
    EXPECT_TRUE(Set("flags", "all"));
    EXPECT_EQ(object.flags, -1);
    EXPECT_TRUE(Set("flags", "none +c; +a"));
    EXPECT_EQ(object.flags, 4) << "\";\" ends the terms";
    EXPECT_TRUE(Set("flags", "--a"));
    EXPECT_EQ(object.flags, 5) << "two minus signs add";
    EXPECT_EQ(Value("flags", false), "") << "back at the default";
    EXPECT_TRUE(is_default(Option("flags"), &object));
}

// A leading sign works from the current value: "+2" on the default of 1 gives 3. Names count as
// numbers, so "slow+2" is 1 + 2 = 3, which reads back as "max" because mode ends at 3.
TEST_F(OptionText, NumberTerms) {
    const struct {
        const char* option;
        const char* text;
        bool stored;
        const char* value; // get_value(all) afterwards; the option starts at its default
    } cases[] = {
        {"threads", "max+1", true, "17"}, // the range is not enforced
        {"threads", "min", true, "min"},
        {"threads", "max", true, "max"},
        {"threads", "default", true, "1"},
        {"threads", "2*3", true, "6"},
        {"threads", "  \"7\"  ", true, "7"},
        {"threads", "+2", true, "3"},
        {"threads", "-1", true, "min"},
        {"threads", "4 +2 -1", true, "5"},
        {"threads", "2.5", true, "2"},
        {"threads", "abc", true, "1"}, // a term that does not read gives the default
        {"threads", "nan", false, "1"},
        {"threads", "", false, "1"},
        {"threads", "\"\"", false, "1"},
        {"threads", "3G", false, "1"}, // beyond 32 bits
        {"mode", "fast", true, "fast"},
        {"mode", "slow+2", true, "max"},
        {"big", "2^62", true, "4611686018427387904"},
        {"big", "2^64", false, "0"},
        {"ratio", "1/4", true, "0.250"},
        {"ratio", "1", true, "max"},
        {"gain", "0.1", true, "0.100"},
        {"gain", "10^39", false, "1.000"}, // beyond single precision
        {"aspect", "16/9", true, "16/9"},
        {"aspect", "1.5", true, "3/2"},
        {"aspect", "10", true, "10/1"}, // rationals are shown as they are
    };
    for (const auto& c : cases) {
        // Signed terms and refused texts both depend on the value before them, so each case starts
        // again from the defaults.
        av_opt_set_defaults(&object);
        EXPECT_EQ(Set(c.option, c.text), c.stored) << c.option << " " << c.text;
        EXPECT_EQ(Value(c.option), c.value) << c.option << " " << c.text;
    }
}

TEST_F(OptionText, TextsAndBytesReplaceTheOldValue) {
    EXPECT_TRUE(is_default(Option("title"), &object));
    EXPECT_EQ(Value("title", false), "");
    EXPECT_TRUE(Set("title", "first"));
    // The outer blanks and quotes go, and each doubled quote inside becomes one.
    EXPECT_TRUE(Set("title", " \"say \"\"hi\"\"\" "));
    EXPECT_STREQ(object.title, "say \"hi\"");
    EXPECT_FALSE(is_default(Option("title"), &object));

    EXPECT_TRUE(Set("key", "0aff"));
    ASSERT_EQ(object.key_size, 2);
    EXPECT_EQ(object.key[1], 0xFF);
    EXPECT_EQ(Value("key"), "0AFF");
    // Two digits make a byte, so the odd "c" is dropped and 0xAB remains.
    EXPECT_TRUE(Set("key", "abc")) << "half the length: one byte";
    EXPECT_EQ(Value("key"), "AB");
    // A refused text leaves the earlier bytes in place.
    EXPECT_FALSE(Set("key", "zz"));
    EXPECT_EQ(Value("key"), "AB");
}

TEST_F(OptionText, NamedSettingsAndLaterTypes) {
    EXPECT_TRUE(set_option(Option("threads"), &object, " threads = 4"));
    EXPECT_EQ(object.threads, 4);
    // The name has to match in full; a mere beginning of it is refused.
    EXPECT_FALSE(set_option(Option("threads"), &object, "thread=5"));
    EXPECT_FALSE(set_option(Option("threads"), &object, "5"));
    EXPECT_EQ(object.threads, 4);

    EXPECT_EQ(Value("on", false), "");
    EXPECT_TRUE(Set("on", "true"));
    EXPECT_EQ(Value("on", false), "true");
    EXPECT_FALSE(Set("on", "perhaps"));
    EXPECT_EQ(object.on, 1);

    // A constant's offset of 0 is where av_class lies, so storing a value there would overwrite
    // the pointer that TearDown still needs.
    for (const char* constant : {"a", "fast"}) {
        EXPECT_FALSE(set_value(Option(constant), &object, "1"));
        EXPECT_EQ(get_value(Option(constant), &object, true), "");
    }
}

TEST_F(OptionText, LimitsAndDefaults) {
    EXPECT_TRUE(has_limit(Option("threads")));
    // Bounds that span the whole range of the type do not count as a limit.
    EXPECT_FALSE(has_limit(Option("big")));
    EXPECT_FALSE(has_limit(Option("gain")));
    EXPECT_FALSE(has_limit(Option("flags")));
    EXPECT_TRUE(is_min(Option("aspect"), &object));
    // The default is 0 as well, but the tolerance applies only to the minimum: 1/100000000 passes
    // as the minimum and not as the default.
    object.aspect = {1, 100000000}; // within the tolerance of the minimum
    EXPECT_TRUE(is_min(Option("aspect"), &object));
    EXPECT_FALSE(is_default(Option("aspect"), &object));
    // Floats just above 1 lie about 1.2e-7 apart, so this literal is stored as exactly 1.
    object.gain = 1.000000001f;
    EXPECT_TRUE(is_default(Option("gain"), &object));
    // Bytes are not reported as default even while the field is untouched.
    EXPECT_FALSE(is_default(Option("key"), &object));
}

} // namespace option_text_test
} // namespace pelvor
