// Encoder profiles: the adjustments a read makes, the feature questions, the bit-rate
// estimates and copies.
#include "media/conversion/encoder_profile.h"

#include <gtest/gtest.h>

#include "media/conversion/encoder_templates.h"

namespace pelvor {
namespace encoder_profile_test {

// Lets a table row hold a whole list in one string, such as "codec=mp2,profile=3".
TOptionLines Lines(std::string_view comma_text) {
    return OptionLinesFromDelimitedText(comma_text, ',');
}

// Replaces the list of `type` by the items of a comma text.
void SetList(TZELEncoderContext& profile, AVMediaType type, std::string_view comma_text) {
    // The setters take text with one option per line, so the items are joined again with newlines.
    // An empty comma text empties the list, and a type other than these three changes nothing.
    // Setting a list does not adjust it yet; that waits for a read.
    std::string text;
    for (const std::string& line : Lines(comma_text))
        text += line + "\n";
    if (type == AVMEDIA_TYPE_VIDEO) profile.SetVideoProfile(text);
    if (type == AVMEDIA_TYPE_AUDIO) profile.SetAudioProfile(text);
    if (type == AVMEDIA_TYPE_SUBTITLE) profile.SetSubtitleProfile(text);
}

std::string Value(const TOptionLines& lines, std::string_view name) {
    return OptionText(lines, name, "<none>");
}

// The match takes the stars and the capitals literally, and the mark may be the whole name.
TEST(EncoderProfile, HqProfilesNeedTheStars) {
    const struct {
        const char* name;
        bool hq;
    } cases[] = {{"DVD *HQ*", true}, {"*HQ*", true}, {"DVD HQ", false}, {"DVD *hq*", false}};
    for (const auto& c : cases) {
        TZELEncoderContext profile;
        profile.SetContextName(c.name);
        EXPECT_EQ(profile.IsHQProfile(), c.hq) << c.name;
    }
}

// The limit counts bytes, not characters. In the last row 254 + 2 = 256 bytes is one too many, and
// cutting at 255 would leave half a UTF-8 character, so 254 remain.
TEST(EncoderProfile, ExtensionKeepsTheTextAfterTheFirstDot) {
    const struct {
        std::string written, stored;
    } cases[] = {{".mp3", "mp3"},
                 {"mp3", "mp3"},
                 {"tar.gz", "gz"},
                 {"", ""},
                 {std::string(300, 'x'), std::string(255, 'x')},
                 // a two-byte character across the limit is dropped whole
                 {std::string(254, 'x') + "\xC3\xA9", std::string(254, 'x')}};
    for (const auto& c : cases) {
        TZELEncoderContext profile;
        profile.SetDefaultFileExtension(c.written);
        EXPECT_EQ(profile.DefaultFileExtension(), c.stored) << c.written;
    }
}

TEST(EncoderProfile, GlobalHeaderIsAddedOnceAndRemovedForOtherContainers) {
    TZELEncoderContext profile;
    profile.SetDefaultFileExtension("mkv");
    profile.SetVideoProfile("codec=CODEC_ID_H264\nflags=+qscale\n");
    // Called for its effect: the read rewrites the stored list, and RawProfile then shows the
    // result without a further adjustment.
    profile.VideoProfile();
    EXPECT_EQ(Value(*profile.RawProfile(AVMEDIA_TYPE_VIDEO), "flags"), "+qscale+global_header");
    // A second read must find the flag and leave it, or the value would grow with each read.
    profile.VideoProfile();
    EXPECT_EQ(Value(*profile.RawProfile(AVMEDIA_TYPE_VIDEO), "flags"), "+qscale+global_header");

    // The same object changes container, so the flag that an earlier read added has to be taken
    // out again while +qscale, set by the user of the profile, stays.
    profile.SetDefaultFileExtension("avi");
    profile.VideoProfile();
    EXPECT_EQ(Value(*profile.RawProfile(AVMEDIA_TYPE_VIDEO), "flags"), "+qscale");

    // A list whose only flag was the header loses the line.
    TZELEncoderContext audio;
    audio.SetDefaultFileExtension("mp4");
    // The list starts empty, so the one line counted next is the flags line the read added. After
    // the change to mp3 that line must go altogether, not stay behind as an empty "flags=".
    audio.AudioProfile();
    EXPECT_EQ(audio.RawProfile(AVMEDIA_TYPE_AUDIO)->size(), 1u);
    audio.SetDefaultFileExtension("mp3");
    audio.AudioProfile();
    EXPECT_TRUE(audio.RawProfile(AVMEDIA_TYPE_AUDIO)->empty());
}

// What a read makes of the lists, by extension, codec and switches.
TEST(EncoderProfile, ReadingAdjustsTheListsToContainerAndCodec) {
    struct Case {
        const char* what;
        const char* extension;
        AVMediaType type;
        const char* list;
        bool custom, high_compatibility;
        // A row names just the options it is about; others that the read adds go unchecked.
        std::vector<std::pair<const char*, const char*>> expected; // name, value or <none>
    };
    // Three things steer a read here: the container, whether the profile is custom, and the
    // compatibility switches. MP2 in AVI shows all three: a built-in profile without high
    // compatibility turns to AC-3 with profile 1, while either of the other settings keeps mp2 and
    // drops the profile line. A codec that is replaced comes back in its CODEC_ID_ spelling and
    // one that is kept stays as written, so the expected text also shows which of the two
    // happened.
    const Case cases[] = {
        {"MP2 in a built-in AVI profile becomes AC-3",
         "avi",
         AVMEDIA_TYPE_AUDIO,
         "codec=mp2,profile=3",
         false,
         false,
         {{"codec", "CODEC_ID_AC3"}, {"profile", "1"}}},
        {"MP2 with high compatibility stays",
         "avi",
         AVMEDIA_TYPE_AUDIO,
         "codec=mp2,profile=3",
         false,
         true,
         {{"codec", "mp2"}, {"profile", "<none>"}}},
        {"MP2 in a custom AVI profile stays",
         "avi",
         AVMEDIA_TYPE_AUDIO,
         "codec=mp2",
         true,
         false,
         {{"codec", "mp2"}, {"profile", "<none>"}}},
        {"AAC with high compatibility becomes MP2",
         "avi",
         AVMEDIA_TYPE_AUDIO,
         "codec=CODEC_ID_AAC,profile=2",
         false,
         true,
         {{"codec", "CODEC_ID_MP2"}, {"profile", "<none>"}}},
        {"AAC elsewhere gets the low-complexity profile",
         "mp4",
         AVMEDIA_TYPE_AUDIO,
         "codec=aac",
         false,
         false,
         {{"codec", "aac"}, {"profile", "1"}}},
        {"a copied audio list is left alone",
         "avi",
         AVMEDIA_TYPE_AUDIO,
         "codec=raw",
         false,
         false,
         {{"codec", "raw"}, {"profile", "<none>"}}},
        {"MPEG-4 with high compatibility in AVI",
         "avi",
         AVMEDIA_TYPE_VIDEO,
         "codec=mpeg4",
         false,
         true,
         {{"codec", "CODEC_ID_MSMPEG4V3"}, {"flags", "+loop"}, {"mbd", "bits"}}},
        {"MS-MPEG-4 without it in AVI",
         "avi",
         AVMEDIA_TYPE_VIDEO,
         "codec=msmpeg4v3",
         false,
         false,
         {{"codec", "CODEC_ID_MPEG4"}, {"profile", "15"}}},
        {"H.264 in AVI, high compatibility",
         "avi",
         AVMEDIA_TYPE_VIDEO,
         "codec=h264",
         false,
         true,
         {{"profile", "main"}, {"preset", "fast"}}},
        {"H.264 in AVI",
         "avi",
         AVMEDIA_TYPE_VIDEO,
         "codec=h264",
         false,
         false,
         {{"profile", "high"}, {"preset", "fast"}}},
        {"MPEG-2 in AVI gets no H.264 profile",
         "avi",
         AVMEDIA_TYPE_VIDEO,
         "codec=mpeg2video,g=15",
         false,
         false,
         {{"profile", "<none>"},
          {"flags", "+cgop"},
          {"flags2", "<none>"},
          {"mpv_flags", "+strict_gop"},
          {"strict", "normal"},
          {"sc_threshold", "1000000000"},
          {"g", "15"},
          {"rc_eq", "tex^qComp"},
          {"bf", "2"},
          {"rc_init_occupancy", "1468006"},
          {"pix_fmt", "yuv420p"},
          {"aspect", "<none>"}}},
        {"MPEG-2 saved with the old strict-GOP switch",
         "mpg",
         AVMEDIA_TYPE_VIDEO,
         "codec=mpeg2video,flags2=+sgop",
         false,
         false,
         {{"flags2", "<none>"}, {"mpv_flags", "+strict_gop"}}},
        {"MPEG-2 in Matroska",
         "mkv",
         AVMEDIA_TYPE_VIDEO,
         "codec=mpeg2video,pix_fmt=yuv422p",
         false,
         false,
         {{"flags", "+global_header+cgop"}, {"pix_fmt", "yuv422p"}}},
        {"an MP3 output takes one track",
         "mp3",
         AVMEDIA_TYPE_VIDEO,
         "codec=mpeg4",
         false,
         false,
         {{"single_track_container", "1"}, {"profile", "15"}}},
        {"a lossless codec keeps the source's picture layout",
         "mkv",
         AVMEDIA_TYPE_VIDEO,
         "codec=ffv1",
         false,
         false,
         {{"pix_fmt", "<none>"}, {"aspect", "<none>"}}},
        {"a video list without codec gets no defaults",
         "avi",
         AVMEDIA_TYPE_VIDEO,
         "b=100",
         false,
         false,
         {{"pix_fmt", "<none>"}, {"aspect", "<none>"}}},
    };
    for (const Case& c : cases) {
        TZELEncoderContext profile;
        // Container and switches must be set before the read below, because the read looks at them
        // when it adjusts the list.
        profile.SetDefaultFileExtension(c.extension);
        if (c.custom) profile.SetImageIndex(TZELEncoderContext::kCustomImageIndex);
        // Both switches take the row's value; a row reads one list, so it needs no separate
        // settings for sound and picture.
        profile.HighAudioCompatibility = c.high_compatibility;
        profile.HighVideoCompatibility = c.high_compatibility;
        SetList(profile, c.type, c.list);
        // The read that makes the adjustments. The pointer can be followed unchecked because the
        // rows use audio and video alone; a type without a list would give null.
        const TOptionLines& read = *profile.EncoderProfile(c.type);
        for (const auto& [name, value] : c.expected)
            EXPECT_EQ(Value(read, name), value) << c.what << ": " << name;
    }
}

// The preset is decided at the read, from the name and the GPU switch. An HQ name gives slow
// whatever the switch says; otherwise the GPU takes the preset away, and without it the preset is
// fast.
TEST(EncoderProfile, H264PresetFollowsQualityAndGpuEncoding) {
    const struct {
        const char* name;
        bool gpu;
        const char* preset;
    } cases[] = {{"Phone", false, "fast"},
                 {"Phone *HQ*", false, "slow"},
                 {"Phone", true, "<none>"},
                 // an HQ profile is never given to the GPU encoder
                 {"Phone *HQ*", true, "slow"}};
    for (const auto& c : cases) {
        TZELEncoderContext profile;
        profile.SetContextName(c.name);
        profile.SetCUDAEncoderEnabled(c.gpu);
        // The written medium survives in none of the rows, which shows that the read replaces or
        // removes a preset already there and does not just fill a gap.
        profile.SetVideoProfile("codec=CODEC_ID_H264\npreset=medium\n");
        EXPECT_EQ(Value(*profile.EncoderProfile(AVMEDIA_TYPE_VIDEO), "preset"), c.preset)
            << c.name << (c.gpu ? " on the GPU" : "");
    }
}

TEST(EncoderProfile, RemuxProfileAndFeatures) {
    TZELEncoderContext profile;
    profile.SetVideoProfile("codec=raw\n");
    profile.SetAudioProfile("codec=ac3\n");
    // A list counts as a remux when its codec is raw or when it names none. Data streams have no
    // list at all, so they answer false, and asking for their list gives null.
    EXPECT_TRUE(profile.RemuxProfile(AVMEDIA_TYPE_VIDEO));
    EXPECT_FALSE(profile.RemuxProfile(AVMEDIA_TYPE_AUDIO));
    EXPECT_TRUE(profile.RemuxProfile(AVMEDIA_TYPE_SUBTITLE)); // no codec
    EXPECT_FALSE(profile.RemuxProfile(AVMEDIA_TYPE_DATA));
    EXPECT_EQ(profile.EncoderProfile(AVMEDIA_TYPE_DATA), nullptr);

    // The last four columns are the expected answers for several sound tracks, several subtitle
    // tracks, DVD menus and chapters. The two mkv rows differ in the subtitle codec alone, and the
    // subtitle answer changes with it. A codec is not enough by itself: avi and mp4 have one and
    // still refuse.
    const struct {
        const char* extension;
        bool subtitle_codec;
        bool audio, subtitles, menus, chapters;
    } cases[] = {
        {"mkv", true, true, true, false, true},   {"mkv", false, true, false, false, true},
        {"avi", true, true, false, false, false}, {"vob", true, true, true, false, false},
        {"IFO", true, true, true, true, true},    {"mp4", true, false, false, false, false},
    };
    for (const auto& c : cases) {
        TZELEncoderContext features;
        features.SetDefaultFileExtension(c.extension);
        if (c.subtitle_codec) features.SetSubtitleProfile("codec=dvdsub\n");
        EXPECT_EQ(features.SupportFeature(To_MultipleAudioStreamsSupport), c.audio) << c.extension;
        EXPECT_EQ(features.SupportFeature(To_MultipleSubtitleStreamsSupport), c.subtitles)
            << c.extension;
        EXPECT_EQ(features.SupportFeature(To_DVDMenuSupport), c.menus) << c.extension;
        EXPECT_EQ(features.SupportFeature(To_ChaptersSupport), c.chapters) << c.extension;
    }
}

TEST(EncoderProfile, BitrateEstimates) {
    struct Case {
        const char* what;
        const char* name;
        const char* video;
        const char* audio;
        // Bits per second, in the order the loop below checks them.
        std::int64_t average, max, low, min;
    };
    // The average is picture area times a factor for the codec, less the sound's rate. For MPEG-2
    // at 720 x 576 that is 414,720 x 13.985 = 5,800,000, and 160,000 of sound leaves 5,640,000.
    // The low and least rates are shares of that average: 46% and 28%, or 52% and 32% for H.264.
    // Fractions are cut off, not rounded: H.264 at 176 x 144 comes to just under 192,500 and gives
    // 192,499.
    const Case cases[] = {
        {"MPEG-2 PAL", "DVD", "codec=mpeg2video,width=720,height=576", "", 5800000, 9800000,
         2668000, 1624000},
        {"MPEG-2 PAL with audio", "DVD", "codec=mpeg2video,width=720,height=576",
         "codec=mp2,ab=160000", 5640000, 9800000, 2594400, 1579200},
        {"MPEG-2 above PAL", "DVD", "codec=mpeg2video,width=1280,height=720", "", 12888888,
         11800000, 5928888, 3608888},
        {"MPEG-4 PAL", "AVI", "codec=mpeg4,width=720,height=576", "", 3600000, 15000000, 1656000,
         1008000},
        {"H.264 HQ", "Box *HQ*", "codec=h264,width=720,height=576", "", 3600000, 15000000, 1872000,
         1152000},
        // 7.595486111111111 x 1920 x 1080 lies just below 15,750,000
        {"H.264", "Box", "codec=h264,width=1920,height=1080", "", 15749999, 20500000, 8189999,
         5039999},
        {"H.264 QCIF", "Phone", "codec=h264,width=176,height=144", "", 192499, 240000, 100099,
         61599},
        {"a cap on the rate", "Box", "codec=h264,width=1920,height=1080,max_bitrate=8M",
         "codec=aac,ab=128k", 7872000, 7600000, 4093440, 2519040},
        {"no picture size", "Box", "codec=h264", "", 0, 0, 1, 0},
        {"no codec", "Box", "width=720,height=576", "", 4950000, 0, 2277000, 1386000},
        {"a size that is no number", "Box", "codec=h264,width=wide,height=576", "", 0, 0, 1, 0},
    };
    // In the capped row the cap comes before the sound: 15,749,999 is brought down to 8,000,000,
    // then 128,000 is taken off, giving 7,872,000. Taking the sound off first would have left the
    // full 8,000,000. Without a usable picture size the average is 0, yet the low limit is still
    // 1.
    for (const Case& c : cases) {
        TZELEncoderContext profile;
        profile.SetContextName(c.name);
        SetList(profile, AVMEDIA_TYPE_VIDEO, c.video);
        SetList(profile, AVMEDIA_TYPE_AUDIO, c.audio);
        // Zero for width and height means that the sizes in the list are used.
        EXPECT_EQ(profile.AverageBitrate(0, 0), c.average) << c.what;
        EXPECT_EQ(profile.MaxVideoBitrate(), c.max) << c.what;
        EXPECT_EQ(profile.LowBitrateLimit(), c.low) << c.what;
        EXPECT_EQ(profile.MinBitrate(), c.min) << c.what;
    }
}

// Width and height fall back to the list separately, and a negative number counts as not given,
// like zero. 352 x 576 is 202,752 pixels, which times 13.985 gives 2,835,555.
TEST(EncoderProfile, AverageBitrateTakesAGivenSizeOverTheList) {
    TZELEncoderContext profile;
    profile.SetVideoProfile("codec=mpeg2video\nwidth=720\nheight=576\n");
    EXPECT_EQ(profile.AverageBitrate(352, 0), 2835555); // 352 x 576
    EXPECT_EQ(profile.AverageBitrate(-1, -1), 5800000);
}

// This form starts from the file's own rate: bytes x 8 / seconds, scaled by how much the profile's
// codec needs against the file's. The durations at the end include NaN, for which "duration <= 0"
// is false, so that check alone would let it through.
TEST(EncoderProfile, AverageBitrateFromAFile) {
    TZELEncoderContext profile;
    // 10 MB in 10 s is 8 Mbit/s; H.264 needs 7.595 / 13.985 of what MPEG-2 needs.
    profile.SetVideoProfile("codec=h264\n");
    // 8,000,000 x 7.595 / 13.985 gives 4,344,827. The next codec needs as much as the profile's
    // own, so the rate stays whole.
    EXPECT_EQ(profile.AverageBitrate(TCodecID{2}, 10000000, 10.0), 4344827);
    EXPECT_EQ(profile.AverageBitrate(TCodecID{28}, 10000000, 10.0), 8000000);
    profile.SetVideoProfile("codec=h264\nmax_bitrate=3000000\n");
    // The scaled 4,344,827 is above the cap of 3,000,000, so the cap is the answer.
    EXPECT_EQ(profile.AverageBitrate(TCodecID{2}, 10000000, 10.0), 3000000);
    // Without a video codec the file's own rate.
    profile.SetVideoProfile("");
    EXPECT_EQ(profile.AverageBitrate(TCodecID{2}, 10000000, 10.0), 8000000);
    // A file without a known duration has no rate (not a division by zero).
    for (const double duration : {0.0, -1.0, std::nan("")})
        EXPECT_EQ(profile.AverageBitrate(TCodecID{2}, 10000000, duration), 0) << duration;
}

// The source lives inside a template and the copy stands alone, which lets the test see what
// AssignTo carries over by itself.
TEST(EncoderProfile, CopiesTakeNamesListsAndTemplateButNotTheMenuData) {
    TZELEncoderTemplate source_template;
    source_template.TemplateName = "Phones";
    source_template.ImageIndex = 3;
    source_template.SoftwareMode = Sm_Smartphone;
    // A reference into the template's collection, so the template has to outlive it.
    TZELEncoderContext& source = source_template.Contexts.AddContext(true);
    source.SetContextName("Phone *HQ*");
    source.SetDescription("for phones");
    source.SetDefaultFileName("clip");
    source.SetDefaultFileExtension("mp4");
    source.SetVideoProfile("codec=h264\nb=1M\n");
    source.SetAudioProfile("codec=aac\n");
    source.SetSubtitleProfile("codec=mov_text\n");
    source.HighAudioCompatibility = true;
    source.SetCUDAEncoderEnabled(true);
    EXPECT_EQ(source.Template(), &source_template);
    EXPECT_EQ(source.TemplateName(), "Phones");

    TZELEncoderContext copy;
    // Before the copy there is no template, so what is found afterwards came through AssignTo.
    EXPECT_EQ(copy.Template(), nullptr);
    source.AssignTo(copy);
    EXPECT_EQ(copy.ContextName(), "Phone *HQ*");
    EXPECT_EQ(copy.DefaultFileName(), "clip");
    EXPECT_EQ(copy.DefaultFileExtension(), "mp4");
    // The lists as they stood: nothing read them yet.
    EXPECT_EQ(*copy.RawProfile(AVMEDIA_TYPE_VIDEO), Lines("codec=h264,b=1M"));
    // Checked through RawProfile on purpose: an ordinary read would add lines of its own, such as
    // profile=1 for AAC in mp4.
    EXPECT_EQ(*copy.RawProfile(AVMEDIA_TYPE_AUDIO), Lines("codec=aac"));
    EXPECT_EQ(*copy.RawProfile(AVMEDIA_TYPE_SUBTITLE), Lines("codec=mov_text"));
    EXPECT_TRUE(copy.HighAudioCompatibility);
    EXPECT_EQ(copy.TemplateName(), "Phones");
    ASSERT_NE(copy.Template(), nullptr);
    EXPECT_EQ(copy.Template()->TemplateName, "Phones");
    EXPECT_EQ(copy.Template()->ImageIndex, 3);
    EXPECT_EQ(copy.Template()->SoftwareMode, Sm_Smartphone);
    // Not copied.
    EXPECT_EQ(copy.Description(), "");
    // Still the value of a fresh profile.
    EXPECT_EQ(copy.ImageIndex(), -1);
    // GPU encoding is wanted but an HQ profile never uses it.
    EXPECT_FALSE(copy.CUDAEncoderEnabled());
    // Taking HQ out of the name turns GPU encoding on without setting the switch again. The wish
    // was copied as it stood, and the name is weighed when the question is asked.
    copy.SetContextName("Phone");
    EXPECT_TRUE(copy.CUDAEncoderEnabled());
}

TEST(EncoderTemplates, CollectionsCopyTheirProfilesAsBuiltInOnes) {
    TZELEncoderTemplateCollection source;
    source.Name = "Targets";
    TZELEncoderTemplate& avi = source.AddTemplate();
    avi.TemplateName = "AVI";
    avi.SoftwareMode = Sm_AVI;
    // One profile is added with true and one with false, to show below that the copy of the first
    // is no longer custom. That matters for reads, since MP2 in AVI is replaced in built-in
    // profiles but not in custom ones.
    avi.Contexts.AddContext(true).SetContextName("Xvid");
    avi.Contexts.AddContext(false).SetContextName("DivX");

    TZELEncoderTemplateCollection copy;
    // An item already in the target; the count of 1 shows that copying replaces the target's items
    // and does not append to them.
    copy.AddTemplate().TemplateName = "old";
    source.AssignTo(copy);
    EXPECT_EQ(copy.Name, "Targets");
    ASSERT_EQ(copy.Count(), 1u);
    const TZELEncoderTemplate& copied = *copy.GetTemplate(0);
    EXPECT_EQ(copied.TemplateName, "AVI");
    EXPECT_EQ(copied.SoftwareMode, Sm_AVI);
    ASSERT_EQ(copied.Contexts.Count(), 2u);
    EXPECT_EQ(copied.Contexts.GetContext(0)->ContextName(), "Xvid");
    EXPECT_FALSE(copied.Contexts.GetContext(0)->CustomContext());
    // Profiles inside a template answer with that template, not the one they came from.
    EXPECT_EQ(copied.Contexts.GetContext(1)->Template(), &copied);

    TZELEncoderTemplate replacement;
    replacement.TemplateName = "MKV";
    copy.SetTemplate(0, replacement);
    EXPECT_EQ(copy.GetTemplate(0)->TemplateName, "MKV");
    // The replacement has no profiles, so the two of the old template must be gone: the item is
    // replaced whole, not merged. It is fetched anew here because `copied` refers to the item as
    // it was before.
    EXPECT_EQ(copy.GetTemplate(0)->Contexts.Count(), 0u);
    copy.SetTemplate(5, replacement); // no such item: nothing happens
}

// The other tests build their lists through this function, so a change in how it splits shows up
// there too.
TEST(EncoderProfile, DelimitedTextGivesOneLinePerItem) {
    EXPECT_EQ(OptionLinesFromDelimitedText(
                  "ar=44100,sample_fmt=s16,ac=2,codec=CODEC_ID_MP3,ab=192000,threads=1", ','),
              (TOptionLines{"ar=44100", "sample_fmt=s16", "ac=2", "codec=CODEC_ID_MP3", "ab=192000",
                            "threads=1"}));
    // Empty items are dropped at the start, in the middle and at the end, so a stray comma makes
    // no blank option line.
    EXPECT_EQ(OptionLinesFromDelimitedText(",a=1,,b=2,", ','), (TOptionLines{"a=1", "b=2"}));
    // No text gives no lines, not one empty line. The bit-rate table relies on this where a row
    // has no sound.
    EXPECT_TRUE(OptionLinesFromDelimitedText("", ',').empty());
}

} // namespace encoder_profile_test
} // namespace pelvor
