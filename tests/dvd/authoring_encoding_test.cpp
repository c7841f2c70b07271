// What a title set prepares for its encode: sizes of everything but the video, the video
// rate that fills the target, the preset it recommends, and the encoder's option lists.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "dvd/authoring/input_titleset.h"
#include "dvd/authoring/titleset_conversion.h"
#include "dvd/authoring/titleset_media_file.h"
#include "media/codec_registry.h"
#include "media/codec_seam.h"
#include "media/input/input_file_cluster.h"
#include "tests/common/recording_log.h"
#include "tests/dvd/authoring_model_builder.h"

namespace pelvor::test {
namespace authoring_encoding_test {

// Durations given to AddFile are in microseconds, so one second is 1,000,000 units.
constexpr std::int64_t kSecond = 1'000'000;

// A title set of `seconds` whose one file plays video, with a picture-settings entry.
Tinput_titleset& AddPlayingSet(Tinput_titlesets& sets, double seconds) {
    // Tests keep this reference while they add further title sets to the same list, so an earlier
    // title set has to stay valid when another one joins.
    Tinput_titleset& set = sets.Add();
    set.SetPal(true);
    // The file goes to position 0 of queue 0. The product is taken before the cast, so a fraction
    // of a second survives down to whole microseconds.
    AddFile(set, 0, 0, {Video()}, static_cast<std::int64_t>(seconds * kSecond));
    // Getprocessors(0) needs this entry: the threads test below shows fill_output_options throwing
    // std::out_of_range for a title set that lacks it.
    set.img_processings().Add();
    return set;
}

// Codec and bit rate are enough for the size and rate sums; the other fields keep the values they
// have after Add.
Tbase_output_stream& AddOutput(Tbase_output_streams& streams, TCodecID codec, int bit_rate) {
    Tbase_output_stream& out = *streams.Add();
    out.codec_id = codec;
    out.bit_rate = bit_rate;
    return out;
}

TEST(AuthoringEncoding, AudioSizeCountsSectorsByTheCodecsPayload) {
    // An hour at 192 kbit/s is 86,400,000 bytes. With 2,016 payload bytes to a sector that makes
    // 42,858 sectors, or 87,773,184 bytes. The 448 kbit/s stream holds 201,600,000 bytes, exactly
    // 100,000 payloads, yet counts 100,001 sectors. Rounding happens per stream, not on the sum of
    // the streams.
    const struct {
        std::vector<std::pair<TCodecID, int>> outputs;
        double seconds;
        std::int64_t bytes;
    } cases[] = {
        {{{kCodecAc3, 192'000}}, 3'600, 87'773'184},
        {{{kCodecAc3, 192'000}, {kCodecAc3, 448'000}}, 3'600, 292'575'232},
        {{{kCodecPcmS16be, 1'536'000}}, 10, 1'959'936},
        {{{kCodecPcmDvd, 1'536'000}}, 10, 1'959'936},
        {{{kCodecMp2, 224'000}}, 10, 284'672},
        {{{kCodecDts, 768'000}}, 10, 978'944},
        // A codec without a pack rule counts a sector per byte.
        {{{kCodecPcmS16le, 1'536'000}}, 1, 192'000LL * 2'048},
    };
    for (const auto& c : cases) {
        // A new list for each case keeps the outputs of earlier cases out of the sum.
        Tinput_titlesets sets;
        Tinput_titleset& set = AddPlayingSet(sets, c.seconds);
        for (const auto& [codec, rate] : c.outputs)
            AddOutput(set.output().audio(), codec, rate);
        EXPECT_EQ(set.output_audio_size(), c.bytes) << c.outputs.size() << " " << c.bytes;
    }
}

TEST(AuthoringEncoding, SubpictureAndNavigationPackSizes) {
    Tinput_titlesets sets;
    // Two streams at 8,000 bit/s each carry 200,000 bytes in 100 seconds. The expected size is
    // larger because it counts whole packs: 204,800 bytes are 100 packs of 2,048, or 50 per
    // stream.
    Tinput_titleset& subtitled = AddPlayingSet(sets, 100);
    subtitled.output().subtitle().Add();
    subtitled.output().subtitle().Add();
    EXPECT_EQ(subtitled.output_stt_size(), 204'800);
    EXPECT_EQ(subtitled.output_stt_bitrate(), 16'000);

    Tinput_titleset& minute = AddPlayingSet(sets, 60);
    // There is one navigation pack per group of pictures: 60 s at 25 pictures a second, in groups
    // of 12, gives 125.
    EXPECT_EQ(minute.output_headers_size(), 125 * 2'048);
    // The size is worked out from the standard in force at the call: 60 s at 30 pictures a second,
    // in groups of 15, gives 120.
    minute.SetPal(false);
    EXPECT_EQ(minute.output_headers_size(), 120 * 2'048);
}

TEST(AuthoringEncoding, AudioAndSubpicturesCapTheVideoRate) {
    Tinput_titlesets sets;
    Tinput_titleset& crowded = AddPlayingSet(sets, 100);
    // Eight streams of 448,000 take 3,584,000 bit/s and 32 subpictures of 8,000 take 256,000. The
    // cap is what these leave of 9,800,000: 5,960,000.
    for (int i = 0; i < 8; ++i)
        AddOutput(crowded.output().audio(), kCodecAc3, 448'000);
    for (int i = 0; i < 32; ++i)
        crowded.output().subtitle().Add();
    EXPECT_EQ(crowded.max_output_video_bitrate(), 5'960'000);
    // A request above the cap is cut down to it rather than refused.
    crowded.Setoutput_video_bitrate(9'000'000);
    EXPECT_EQ(crowded.output_video_bitrate(), 5'960'000);

    Tinput_titleset& plain = AddPlayingSet(sets, 100);
    AddOutput(plain.output().audio(), kCodecAc3, 192'000);
    // The total adds the title sets together, while the maximum takes the most demanding one:
    // 3,840,000 for the crowded set against 192,000 for the plain one.
    EXPECT_EQ(sets.Total_non_video_Bitrate(), 3'584'000 + 256'000 + 192'000);
    EXPECT_EQ(sets.Max_non_video_Bitrate(), 3'584'000 + 256'000);
    // Menus and navigation packs are not part of this size. The plain set has no subpictures, so
    // its audio is its whole share.
    EXPECT_EQ(sets.Total_non_video_Size(),
              crowded.output_audio_size() + crowded.output_stt_size() + plain.output_audio_size());
    EXPECT_EQ(Tinput_titlesets().Max_non_video_Bitrate(), 0);
}

TEST(AuthoringEncoding, VideoRateFillsTheTargetAfterEverythingElse) {
    Tinput_titlesets sets;
    Tinput_titleset& set = AddPlayingSet(sets, 3'600);
    // The audio takes 87,773,184 bytes; with 16,384 for the menu and 15,360,000 for navigation
    // this makes the 103,149,568 subtracted below.
    AddOutput(set.output().audio(), kCodecAc3, 192'000);
    // 8 menu sectors, the audio and 7,500 navigation packs are fixed; the default target is
    // 4,300 MB of 1,024,000 bytes.
    const double expected = (4'403'200'000.0 - 103'149'568) * 8 / 3'600;
    // An argument of 0 selects the default target. The returned figure, about 9,555,667.63, is not
    // rounded, while the title set stores 9,555,668. The audio leaves a cap of 9,608,000, so no
    // cut takes place.
    EXPECT_NEAR(sets.Compute_video_bitrate(0), expected, 1e-6);
    EXPECT_EQ(set.output_video_bitrate(), 9'555'668);
    // This call takes bytes, whereas Recommended_encoder_preset takes megabytes.
    EXPECT_NEAR(sets.Compute_video_bitrate(4'403'200'000.0), expected, 1e-6);
}

TEST(AuthoringEncoding, NoRateWithoutRoomTargetOrDuration) {
    Tinput_titlesets small;
    // An hour of PAL needs 15,360,000 bytes of navigation packs, more than the 1,000,000 bytes
    // offered, so the rate comes out negative. Such a rate is not stored, and the 1,234 set before
    // stays.
    AddPlayingSet(small, 3'600).Setoutput_video_bitrate(1'234);
    EXPECT_LT(small.Compute_video_bitrate(1'000'000), 0);
    EXPECT_EQ(small.Recommended_encoder_preset(1), VEP_IMPOSSIBLE);
    EXPECT_EQ(small.GetSegment(0)->output_video_bitrate(), 1'234);

    Tinput_titlesets silent;
    // Without any duration there is nothing to divide by, so the answer is 0 and the stored rate
    // stays as it was.
    AddPlayingSet(silent, 0).Setoutput_video_bitrate(1'234);
    EXPECT_EQ(silent.Compute_video_bitrate(0), 0);
    EXPECT_EQ(silent.GetSegment(0)->output_video_bitrate(), 1'234);

    Tinput_titlesets untargeted;
    // The argument 0 falls back to target_size_mb; with that at 0 too, no target is left.
    untargeted.target_size_mb = 0;
    AddPlayingSet(untargeted, 60);
    EXPECT_EQ(untargeted.Compute_video_bitrate(0), 0);
    EXPECT_EQ(untargeted.Recommended_encoder_preset(0), VEP_IMPOSSIBLE);
}

TEST(AuthoringEncoding, PresetFollowsTheRateAndTheResolution) {
    // The limits shift with the resolution: 0.5 Mbit/s is impossible for full D1 but still a very
    // long project for SIF.
    const struct {
        double megabits;
        EOutputResolutionMode resolution;
        TVideoEncoderPreset preset;
    } cases[] = {
        {8.5, ORM_FULL_D1, VEP_VERY_SHORT_PROJECT}, {7.0, ORM_FULL_D1, VEP_SHORT_PROJECT},
        {4.0, ORM_FULL_D1, VEP_MEDIUM_PROJECT},     {2.0, ORM_FULL_D1, VEP_LONG_PROJECT},
        {1.0, ORM_FULL_D1, VEP_VERYLONG_PROJECT},   {0.5, ORM_FULL_D1, VEP_IMPOSSIBLE},
        {6.6, ORM_BROADCAST_D1, VEP_SHORT_PROJECT}, {3.0, ORM_HALF_D1, VEP_MEDIUM_PROJECT},
        {0.5, ORM_SIF, VEP_VERYLONG_PROJECT},
    };
    for (const auto& c : cases) {
        Tinput_titlesets sets;
        Tinput_titleset& set = AddPlayingSet(sets, 1'000);
        set.Setoutput_resolution(c.resolution);
        // The target is worked backwards from the wanted rate. For 4.0 Mbit/s, 1,000 seconds of
        // video take 500,000,000 bytes; the menu and navigation sizes are added, and the sum is
        // divided by 1,024,000. The title set has no audio or subtitles that would take more room.
        const double fixed = static_cast<double>(set.estimate_menu_size(sets.menu_template()) +
                                                 set.output_headers_size());
        const double megabytes = (fixed + c.megabits * 1e6 * 1'000 / 8) / 1'024'000;
        // The call also stores the rate it found, which the next check reads, so the order of the
        // two matters.
        EXPECT_EQ(sets.Recommended_encoder_preset(megabytes), c.preset) << c.megabits;
        EXPECT_NEAR(set.output_video_bitrate(), c.megabits * 1e6, 1) << c.megabits;
    }
}

TEST(AuthoringEncoding, VideoOptionsForPalWideAndNtsc) {
    // The aspect text describes the shape of a pixel, not of the picture: 16/9 times 576/720 is
    // 64/45 for wide PAL, and 4/3 times 480/720 is 8/9 for NTSC.
    const struct {
        bool pal, wide;
        const char *aspect, *gop, *height;
    } cases[] = {
        {true, true, "16*576/(9*720)", "12", "576"},
        {false, false, "4*480/(3*720)", "15", "480"},
    };
    for (const auto& c : cases) {
        Tinput_titlesets sets;
        // A preset chosen by hand keeps the rate set below; with the default preset the rate would
        // be recomputed from the target.
        sets.video_encoder_preset = VEP_SHORT_PROJECT;
        Tinput_titleset& set = AddPlayingSet(sets, 60);
        set.SetPal(c.pal);
        set.SetWide(c.wide);
        set.Setoutput_video_bitrate(5'000'000);
        TOptionLines video;
        ASSERT_TRUE(set.fill_video_options(video));
        EXPECT_EQ(OptionText(video, "codec"), "mpeg2video");
        EXPECT_EQ(OptionText(video, "aspect"), c.aspect);
        EXPECT_EQ(OptionText(video, "g"), c.gop);
        EXPECT_EQ(OptionText(video, "width"), "720");
        EXPECT_EQ(OptionText(video, "height"), c.height);
        EXPECT_EQ(OptionText(video, "b"), "5000000");
        EXPECT_EQ(OptionText(video, "mpv_flags"), "+strict_gop");
        EXPECT_EQ(OptionText(video, "flags2"), "");
    }
}

TEST(AuthoringEncoding, QminFollowsThePresetAndAutomaticRecomputesTheRates) {
    const struct {
        TVideoEncoderPreset preset;
        const char* qmin;
    } cases[] = {{VEP_VERY_SHORT_PROJECT, "1"}, {VEP_SHORT_PROJECT, "1"},
                 {VEP_MEDIUM_PROJECT, "2"},     {VEP_LONG_PROJECT, "3"},
                 {VEP_VERYLONG_PROJECT, "3"},   {VEP_IMPOSSIBLE, "1"}};
    for (const auto& c : cases) {
        Tinput_titlesets sets;
        sets.video_encoder_preset = c.preset;
        TOptionLines video;
        ASSERT_TRUE(AddPlayingSet(sets, 60).fill_video_options(video));
        EXPECT_EQ(OptionText(video, "qmin"), c.qmin) << c.preset;
    }

    // The preset keeps its default here, so fill_video_options finds the preset and rate itself.
    // Navigation takes 512,000 of the 10,240,000 bytes, which leaves just under 650,000 bit/s over
    // 120 seconds. Had this counted as impossible, qmin would be 1.
    Tinput_titlesets sets;
    sets.target_size_mb = 10; // two minutes in 10 MB: about 0.65 Mbit/s, a very long project
    Tinput_titleset& set = AddPlayingSet(sets, 60);
    Tinput_titleset& other = AddPlayingSet(sets, 60);
    TOptionLines video;
    ASSERT_TRUE(set.fill_video_options(video));
    EXPECT_EQ(OptionText(video, "qmin"), "3");
    EXPECT_GT(set.output_video_bitrate(), 0);
    // Filling the options of one title set stores the common rate in the other as well.
    EXPECT_EQ(other.output_video_bitrate(), set.output_video_bitrate());
    EXPECT_EQ(OptionText(video, "b"), std::to_string(set.output_video_bitrate()));
}

TEST(AuthoringEncoding, MpegTwoEncoderTakesEveryOption) {
    Tinput_titlesets sets;
    Tinput_titleset& set = AddPlayingSet(sets, 60);
    set.SetWide(true);
    TOptionLines video;
    ASSERT_TRUE(set.fill_video_options(video));
    // The picture settings' own lines are the picture filter's; the encoder gets the rest.
    TOptionLines picture;
    // This list serves for its names alone; the loop below drops lines that share a name with it.
    set.img_processings().Getprocessors(0).fill_options(picture);
    TOptionLines encoder;
    for (const std::string& line : video) {
        // For a line without "=", find returns npos and the whole line becomes the name.
        const std::string name = line.substr(0, line.find('='));
        if (OptionText(picture, name).empty() && name != "codec" && name != "width" &&
            name != "height" && name != "pix_fmt" && name != "aspect" && name != "b")
            encoder.push_back(line);
    }
    std::unique_ptr<IEncoder> opened;
    TOptionLines remaining;
    // The encoder needs size, pixel format and time base on its context before it opens, so these
    // values are set here and their option lines are left out above.
    const auto configure = [](AVCodecContext& context) {
        context.width = 720;
        context.height = 576;
        context.pix_fmt = AV_PIX_FMT_YUV420P;
        context.time_base = {1, 25};
        context.bit_rate = 6'000'000;
    };
    ASSERT_EQ(OpenEncoder(FindEncoderByName("mpeg2video"), configure, encoder, opened, &remaining),
              0);
    // Options the encoder does not take end up in this list, so it has to be empty.
    EXPECT_EQ(remaining, TOptionLines{});
}

TEST(AuthoringEncoding, NoVideoRoomRefusesTheVideoOptions) {
    Tinput_titlesets sets;
    sets.video_encoder_preset = VEP_SHORT_PROJECT;
    Tinput_titleset& set = AddPlayingSet(sets, 60);
    // Together they need 13,824,000 bit/s, more than the 9,800,000 available, so nothing is left
    // for video.
    for (int i = 0; i < 3; ++i) // three 6-channel LPCM streams
        AddOutput(set.output().audio(), kCodecPcmS16be, 4'608'000);
    // The log must exist before the call, or the message would not be recorded.
    RecordingLog log;
    TOptionLines video;
    EXPECT_FALSE(set.fill_video_options(video));
    ASSERT_EQ(log.Lines().size(), 1U);
    EXPECT_EQ(log.Lines()[0].kind, LK_ERROR);
    // Messages count title sets from 1, so the one at index 0 is #1.
    EXPECT_NE(log.Lines()[0].text.find("Titleset #1"), std::string::npos);
}

TEST(AuthoringEncoding, ThreadsGoToTitleSetsOfAtLeastTwoThirdsOfTheAverage) {
    Tinput_titlesets sets;
    // The average length is 550 seconds and two thirds of it about 367: the longer set lies above
    // that and the shorter one below.
    Tinput_titleset& shorter = AddPlayingSet(sets, 100);
    Tinput_titleset& longer = AddPlayingSet(sets, 1'000);
    longer.img_processings().Getprocessors(0).set_max_threads(64);
    // The count is read back, so the test does not rely on 64 being kept as given.
    const int threads = longer.img_processings().Getprocessors(0).max_threads();
    TOptionLines options;
    longer.fill_output_options(options);
    EXPECT_EQ(options, TOptionLines{"threads=" + std::to_string(threads)});
    shorter.img_processings().Getprocessors(0).set_max_threads(64);
    // The list still holds the line from the call before; expecting a single line shows that the
    // call replaces the contents.
    shorter.fill_output_options(options);
    EXPECT_EQ(options, TOptionLines{"threads=1"});

    Tinput_titleset& bare = sets.Add();
    EXPECT_THROW(bare.fill_output_options(options), std::out_of_range);
}

TEST(AuthoringEncoding, InputLinesListActiveUsedFilesInOrder) {
    Tinput_titlesets sets;
    Tinput_titleset& set = AddPlayingSet(sets, 60);
    // Files are named in the order they are added, so this is file2. File3 drops out as inactive
    // and file4 because its one stream is discarded. The number between the signs in a line is the
    // file's position.
    AddFile(set, 0, 1, {Audio()});
    AddFile(set, 1, 0, {Video()}).Active = false;
    AddFile(set, 1, 0, {Video()}).streams().Getsegment_stream(0)->Discard = true;
    AddFile(set, 1, 1, {Audio()});
    set.FileSet().map_dvd_output();
    TOptionLines options;
    set.fill_input_options(options);
    EXPECT_EQ(options, (TOptionLines{"#0#file1.mkv", "#0#file2.mkv", "#1#file5.mkv", "threads=1"}));
}

TEST(AuthoringEncoding, SubtitleOptionsGiveStylesTheRenderSize) {
    Tinput_titlesets sets;
    sets.default_subtitle_language = "fr";
    sets.default_audio_language = "de";
    Tinput_titleset& set = AddPlayingSet(sets, 60);
    set.Setoutput_resolution(ORM_HALF_D1);
    Tinput_stream& text = AddStream(*set.FileSet().GetFiles(0), Subtitle());
    text.TypeSettings().Add();
    text.TypeSettings().Add();
    TOptionLines options;
    // Besides filling the list, the call writes the render size, 352x576 for PAL half D1, into
    // both style entries.
    set.fill_subtitle_options(options);
    EXPECT_EQ(options, (TOptionLines{"width=352", "height=576", "language=fr"}));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(text.TypeSettings().GetSettings(i)->RenderResX(), 352);
        EXPECT_EQ(text.TypeSettings().GetSettings(i)->RenderResY(), 576);
    }
    set.fill_audio_options(options);
    EXPECT_EQ(options, TOptionLines{"language=de"});
}

TEST(AuthoringEncoding, JobInputLinesCarryTheRecordAndTheSections) {
    Tinput_titlesets sets;
    Tinput_titleset& set = AddPlayingSet(sets, 60);
    AddFile(set, 1, 0, {Video()});
    set.FileSet().map_dvd_output();
    std::vector<TConverterInputLine> lines = TitlesetInputLines(set);
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[0].text, "#0#file1.mkv");
    EXPECT_EQ(lines[1].text, "#1#file2.mkv");
    EXPECT_EQ(lines[2].text, "threads=1");
    // The first operand keeps two null records from passing as equal.
    EXPECT_TRUE(lines[0].authoring && lines[0].authoring == lines[1].authoring);
    EXPECT_FALSE(lines[2].authoring);
    EXPECT_FALSE(lines[0].sections);

    // Sections are attached once the title set has one. The lines are built again afterwards and
    // point to the title set's own sections, not to a copy.
    set.Sections().Add();
    lines = TitlesetInputLines(set);
    EXPECT_EQ(lines[0].sections.get(), &set.Sections());
    EXPECT_FALSE(lines[2].sections);
}

TEST(AuthoringEncoding, TitleSetFilesJoinTheClusterAtTheirPositions) {
    Tinput_titlesets sets;
    Tinput_titleset& set = sets.Add();
    const auto empty = std::make_shared<TFFmpegInputFileCluster>();
    EXPECT_EQ(AddTitlesetFiles(set, *empty, {}), 0);
    EXPECT_EQ(empty->block_count(), 0U);

    AddFile(set, 0, 0, {Video()});
    AddFile(set, 0, 1, {Audio()});
    AddFile(set, 1, 0, {Video()});
    const auto shared = std::make_shared<TFFmpegInputFileCluster>();
    TFFmpegInputFileCluster& cluster = *shared;
    // The first two entries do not reach the files. Each file keeps "threads=2" and gains a
    // prototype line with its own name.
    const TOptionLines options = {"PROTOTYPE", "Tinput_titleset", "threads=2"};
    // The second file of position 0 is the block's second.
    EXPECT_EQ(AddTitlesetFiles(set, cluster, options), 1);
    ASSERT_EQ(cluster.block_count(), 2U);
    // The position becomes the block and the queue the index within it, so file3 at position 1,
    // queue 0 opens the second block.
    const struct {
        std::size_t block, index;
        const char* name;
    } placed[] = {{0, 0, "file1.mkv"}, {0, 1, "file2.mkv"}, {1, 0, "file3.mkv"}};
    for (const auto& p : placed) {
        ASSERT_LT(p.index, cluster.block(p.block)->files().size()) << p.name;
        const TFFmpegInputFile& file = *cluster.block(p.block)->files()[p.index];
        EXPECT_EQ(file.filename(), p.name);
        EXPECT_EQ(file.options(), (TOptionLines{"threads=2", std::string("prototype=") + p.name}));
    }
}

} // namespace authoring_encoding_test
} // namespace pelvor::test
