/*
 * Checks the text forms of an RcOverride: a named one of key=value pairs and a positional one in
 * brackets. The first test feeds RcOverrideFromText regular and odd inputs, the second writes a
 * value in both forms and reads each back.
 */
#include "media/options/rc_override_text.h"

#include <string>

#include <gtest/gtest.h>

namespace pelvor {
namespace option_text_rc_override_test {

struct ReadCase {
    const char* text;
    int start_frame, end_frame, qscale;
    float quality_factor;
};

TEST(OptionTextRcOverride, ReadsBothForms) {
    // Fields that are not read stay 0, and keys match in any case. A number too large is held at
    // 2147483647. In the positional form the blank in "2 3" is dropped, giving 23, and the ";"
    // stops reading after the 1.
    const ReadCase cases[] = {
        {"(10, 20, 2, 0.5)", 10, 20, 2, 0.5f},
        {"start_frame=10 qscale=3", 10, 0, 3, 0},
        {"START_FRAME=1 End_Frame=9 QSCALE=4 quality_factor=1.25", 1, 9, 4, 1.25f},
        {"quality_factor=0,75 qscale= = 7", 0, 0, 7, 0.75f}, // "," as separator, "=" skipped
        {"quality_factor=1.5.5", 0, 0, 0, 1.5f},             // a second separator ends it
        {"start_frame=1 2", 1, 0, 0, 0},                     // a space after a digit ends it
        {"start_frame =5", 0, 0, 0, 0},                      // the key must touch its "="
        {"qscale=-3", 0, 0, 0, 0},                           // signs are not read
        {"start_frame=99999999999999999999", 2147483647, 0, 0, 0},
        {"x(1,2 3)", 1, 23, 0, 0},
        {"(1;2", 1, 0, 0, 0},
        {"", 0, 0, 0, 0},
    };
    for (const ReadCase& c : cases) {
        const RcOverride value = RcOverrideFromText(c.text);
        EXPECT_EQ(value.start_frame, c.start_frame) << c.text;
        EXPECT_EQ(value.end_frame, c.end_frame) << c.text;
        EXPECT_EQ(value.qscale, c.qscale) << c.text;
        EXPECT_FLOAT_EQ(value.quality_factor, c.quality_factor) << c.text;
    }
}

TEST(OptionTextRcOverride, WritesBothFormsThatReadBack) {
    const RcOverride value{10, 20, 2, 0.5f};
    const std::string named = AsString_explicit(value);
    const std::string positional = AsString_implicit(value);
    EXPECT_EQ(named, "start_frame=10 end_frame=20 qscale=2 quality_factor=0.500");
    EXPECT_EQ(positional, "(10, 20, 2, 0.50)");
    // The forms write the factor with three and two decimals. 0.5 survives both, whereas 0.125
    // would lose its last digit in the shorter one.
    for (const std::string& text : {named, positional}) {
        const RcOverride back = RcOverrideFromText(text);
        EXPECT_EQ(back.start_frame, 10);
        EXPECT_EQ(back.end_frame, 20);
        EXPECT_EQ(back.qscale, 2);
        EXPECT_FLOAT_EQ(back.quality_factor, 0.5f);
    }
}

} // namespace option_text_rc_override_test
} // namespace pelvor
