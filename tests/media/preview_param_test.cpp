/*
 * Tests a stream's parameter record on its own, with no file opened: who owns the picture after a
 * copy, which fields count as a change of format, how a language name is stored and how the
 * one-line description is composed. Where the fields of one media type matter, Init with that type
 * comes first and the fields are set after it.
 */
#include "media/streams/preview_param.h"

#include <gtest/gtest.h>

#include <cstring>

namespace pelvor {
namespace preview_param_test {

TEST(PreviewParam, FreeingACopyLeavesTheSourcesUnit) {
    TPreviewParam source;
    source.Init(AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(source.pict.alloc(32, 16, PFMT_YUV420P, false, false));
    source.pict.data[0][0] = 77;
    {
        TPreviewParam copy;
        copy.assign(source);
        // A copy that took itself for the owner could release the source's picture in frame_free.
        EXPECT_FALSE(copy.pict.own_buffer);
        copy.frame_free();
    }
    ASSERT_NE(source.pict.data[0], nullptr);
    EXPECT_EQ(source.pict.data[0][0], 77);
}

struct ChangeCase {
    AVMediaType type;
    void (*edit)(TPreviewParam&);
    bool changed;
};

TEST(PreviewParam, ChangedOnlyByTheFormat) {
    const ChangeCase cases[] = {
        {AVMEDIA_TYPE_AUDIO, [](TPreviewParam& p) { p.aud.sample_rate = 44100; }, true},
        {AVMEDIA_TYPE_AUDIO, [](TPreviewParam& p) { p.bitrate = 1; }, false},
        {AVMEDIA_TYPE_VIDEO, [](TPreviewParam& p) { p.pict.width = 2; }, true},
        {AVMEDIA_TYPE_SUBTITLE, [](TPreviewParam& p) { p.stt.render_height = 576; }, true},
        {AVMEDIA_TYPE_ATTACHMENT, [](TPreviewParam& p) { p.extradata_size = 9; }, false},
    };
    for (const ChangeCase& c : cases) {
        TPreviewParam a, b;
        a.Init(c.type);
        b.Init(c.type);
        // Only b is edited, so the result hangs on one field: the bit rate and the extradata size
        // do not count as a change of format.
        c.edit(b);
        EXPECT_EQ(a.is_changed(b), c.changed) << c.type;
    }
}

TEST(PreviewParam, LanguageTextIsCutAndTerminated) {
    TPreviewParam p;
    // Forty letters come back as 27, and a text that matches no language leaves lang_rec null.
    p.set_lang_name(std::string(40, 'q'));
    EXPECT_EQ(p.lang_text(), std::string(27, 'q'));
    EXPECT_EQ(p.lang_rec, nullptr);
    p.set_lang_name("ger");
    ASSERT_NE(p.lang_rec, nullptr);
    EXPECT_STREQ(p.lang_rec->latin_name, "German");
}

TEST(PreviewParam, DescriptionsByType) {
    TPreviewParam p;
    p.Init(AVMEDIA_TYPE_SUBTITLE);
    p.codec_id = AV_CODEC_ID_DVD_SUBTITLE;
    p.index = 2;
    EXPECT_EQ(p.description(), "#3 - dvd_subtitle subtitle");
    p.stt.render_width = 720;
    p.stt.render_height = 576;
    EXPECT_EQ(p.description(), "#3 - dvd_subtitle subtitle, 720x576");
    // Init also puts the index back: the number shown is the index plus one, so #3 becomes #1.
    p.Init(AVMEDIA_TYPE_ATTACHMENT);
    p.codec_id = AV_CODEC_ID_TTF;
    p.extradata_size = 1234;
    EXPECT_EQ(p.description(), "#1 - ttf attachment, 1234 bytes");
    p.Init(AVMEDIA_TYPE_AUDIO);
    p.codec_id = AV_CODEC_ID_MP2;
    p.aud.sample_rate = 44100;
    p.aud.channel_count = 3;
    p.set_lang_name("xyz");
    EXPECT_EQ(p.description(), "#1 - mp2 main audio, 44 kHz, 3 Ch. [xyz]");
}

} // namespace preview_param_test
} // namespace pelvor
