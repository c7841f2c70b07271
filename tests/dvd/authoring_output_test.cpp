// Output streams of a DVD title set: their limits and codes, the mapping of source streams
// by position, gaplessness, the audio copy-or-encode choice and the option lines.
#include <gtest/gtest.h>

#include "dvd/authoring/input_titleset.h"
#include "media/encoding/option_lines.h"
#include "tests/common/recording_log.h"
#include "tests/dvd/authoring_model_builder.h"

namespace pelvor::test {
namespace authoring_output_test {

// Add reports a full list by returning null instead of growing it. The ninth audio stream, for
// example, is refused and Count stays at 8.
TEST(AuthoringOutputStreams, EachKindStopsAtTheDvdLimit) {
    TTitleset_output output;
    const struct {
        Tbase_output_streams* streams;
        int limit;
    } cases[] = {{&output.video(), 1}, {&output.audio(), 8}, {&output.subtitle(), 32}};
    for (const auto& c : cases) {
        for (int i = 0; i < c.limit; ++i)
            EXPECT_NE(c.streams->Add(), nullptr) << c.limit;
        EXPECT_EQ(c.streams->Add(), nullptr) << c.limit;
        EXPECT_EQ(static_cast<int>(c.streams->Count()), c.limit);
    }
}

// GetStreams takes an index and cuts it to the bits its kind uses, while find_stream takes a whole
// stream code and must first tell the kind from it. Both return null when no such stream has been
// added.
TEST(AuthoringOutputStreams, CodesAndIndexesAreCutToTheKindsBits) {
    TTitleset_output output;
    output.video().Add();
    output.audio().Add();
    output.audio().Add();
    output.subtitle().Add();
    // An audio index has three bits: 9 is binary 1001, which is cut to 001 and finds stream 1. The
    // 2 below survives the cut, but just streams 0 and 1 exist.
    EXPECT_EQ(output.audio().GetStreams(9), output.audio().Streams(1));
    EXPECT_EQ(output.audio().GetStreams(2), nullptr);
    // Low bits alone do not decide a match: 0x88 would cut to audio index 0, yet it finds nothing
    // because it lies past 0x87. 0x82 and 0x21 are in the range of their kind but name streams
    // that were not added.
    const struct {
        int code;
        Tbase_output_stream* expected;
    } cases[] = {
        {0x81, output.audio().Streams(1)},
        {0x80, output.audio().Streams(0)},
        {0x88, nullptr},
        {0x82, nullptr},
        {0xC0, output.video().Streams(0)},
        {0xC1, nullptr},
        {0xC4, nullptr},
        {0x20, output.subtitle().Streams(0)},
        {0x21, nullptr},
        {0x40, nullptr},
        {0x00, nullptr},
        {0xFF, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(output.find_stream(c.code), c.expected) << std::hex << c.code;
}

// The n-th stream of a kind in each file feeds the n-th output of that kind, and the file's
// position selects the input slot. A position without streams is closed up, which moves the last
// file from position 2 to 1 and changes the slot its streams take.
TEST(AuthoringMapping, StreamsFeedOutputsByKindAndPositionClosingEmptyPositions) {
    Tinput_titleset set;
    Tinput_file& first = AddFile(set, 0, 0, {Video(), Audio("en"), Audio("fr"), Subtitle("de")});
    Tinput_file& empty = AddFile(set, 1, 0, {});
    Tinput_file& last = AddFile(set, 2, 0, {Video(), Audio("en"), Audio("fr"), Subtitle("de")});
    // An unsupported stream gets no output, hence 0xFF below, while the French audio of the last
    // file still goes to 0x81. Output 1 therefore exists with an empty slot at position 0.
    first.streams().Getsegment_stream(2)->Unsupported = true;
    set.FileSet().map_dvd_output();

    EXPECT_EQ(empty.Queue_Pos(), 1);
    EXPECT_EQ(last.Queue_Pos(), 1);
    const int expectedFirst[] = {0xC0, 0x80, 0xFF, 0x20};
    const int expectedLast[] = {0xC0, 0x80, 0x81, 0x20};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(first.streams().Getsegment_stream(i)->dest_stream_index, expectedFirst[i]) << i;
        EXPECT_EQ(last.streams().Getsegment_stream(i)->dest_stream_index, expectedLast[i]) << i;
    }
    const Tbase_output_stream& audio0 = *set.output().audio().Streams(0);
    // There are two slots, not three, because the empty position was closed before the inputs were
    // entered. The size is asserted first since the checks after it read slots 0 and 1.
    ASSERT_EQ(audio0.input_sources().size(), 2u);
    EXPECT_EQ(audio0.input_at(0), first.streams().Getsegment_stream(1));
    EXPECT_EQ(audio0.input_at(1), last.streams().Getsegment_stream(1));
    EXPECT_EQ(first.streams().Getsegment_stream(1)->output_stream(), &audio0);
    EXPECT_EQ(set.output().audio().Streams(1)->input_at(0), nullptr);
    EXPECT_EQ(set.output().subtitle().Streams(0)->language(), "de");
    EXPECT_EQ(set.output().video().Streams(0)->codec_id, kCodecMpeg2Video);
}

// Surplus streams are marked kStreamNotOutput and the mapping goes on with the rest. The limit
// counts per kind: the second video is refused, yet eight audio streams after it are still mapped.
TEST(AuthoringMapping, StreamsBeyondTheLimitAreNotOutput) {
    Tinput_titleset set;
    Tinput_file& file = AddFile(set, 0, 0, {Video(), Video()});
    // The two videos hold indexes 0 and 1, so the audio streams get 2 to 10. Index 9 is the eighth
    // audio stream with code 0x87, the last one available, and index 10 is the ninth.
    for (int i = 0; i < 9; ++i)
        AddStream(file, Audio());
    set.FileSet().map_dvd_output();
    EXPECT_EQ(file.streams().Getsegment_stream(1)->dest_stream_index, kStreamNotOutput);
    EXPECT_EQ(file.streams().Getsegment_stream(9)->dest_stream_index, 0x87);
    EXPECT_EQ(file.streams().Getsegment_stream(10)->dest_stream_index, kStreamNotOutput);
    EXPECT_EQ(set.output().audio().Count(), 8u);
}

// What counts as a gap is a missing input before a later one. A second audio stream found just at
// position 0 leaves the set gapless, but one that first appears at position 2 has nothing to play
// at positions 0 and 1. The mapping returns the same answer that the output gives afterwards.
TEST(AuthoringMapping, GaplessWhenEveryPositionFeedsEveryOutput) {
    const struct {
        const char* name;
        bool audioAt[3];   // the first audio stream at each position
        int secondAudioAt; // the position of a second audio stream; -1 for none
        bool gapless;
    } cases[] = {
        {"audio everywhere", {true, true, true}, -1, true},
        {"audio missing in the middle", {true, false, true}, -1, false},
        {"second audio only first", {true, true, true}, 0, true},
        {"second audio only last", {true, true, true}, 2, false},
    };
    for (const auto& c : cases) {
        Tinput_titleset set;
        for (int pos = 0; pos < 3; ++pos) {
            Tinput_file& file = AddFile(set, pos, 0, {Video()});
            if (c.audioAt[pos]) AddStream(file, Audio());
            if (c.secondAudioAt == pos) AddStream(file, Audio());
        }
        EXPECT_EQ(set.FileSet().map_dvd_output(), c.gapless) << c.name;
        EXPECT_EQ(set.output().Is_GapLess(), c.gapless) << c.name;
    }
}

// Here dest_stream_index is the input and the pointers are the result, the reverse of
// map_dvd_output. Links that disagree with the codes have to go, on the output's side as well as
// on the stream's.
TEST(AuthoringMapping, SyncOutputRebuildsLinksFromStoredCodes) {
    Tinput_titleset set;
    Tinput_file& a = AddFile(set, 0, 0, {Video(), Audio(), Audio()});
    Tinput_file& b = AddFile(set, 1, 0, {Video(), Audio()});
    set.FileSet().map_dvd_output();
    // A code that names no output stream leaves its stream unmapped.
    b.streams().Getsegment_stream(1)->dest_stream_index = 0x85;
    set.FileSet().sync_output();
    const Tbase_output_stream& audio1 = *set.output().audio().Streams(1);
    EXPECT_EQ(audio1.input_at(0), a.streams().Getsegment_stream(2));
    EXPECT_EQ(a.streams().Getsegment_stream(2)->output_stream(), &audio1);
    // The stream sat in this slot until its code was changed to 0x85, so a null here shows that
    // sync_output drops old links and does not just add new ones.
    EXPECT_EQ(set.output().audio().Streams(0)->input_at(1), nullptr);
    EXPECT_EQ(b.streams().Getsegment_stream(1)->output_stream(), nullptr);
}

// The fields up to frame_size describe the source stream. The no_dts and boost values are applied
// to the output once it is mapped, and the fields from copy onwards are what the test expects.
struct AudioCase {
    const char* name;
    TCodecID codec;
    int channels, rate, bit_rate, profile, frame_size;
    bool no_dts;
    int boost;
    bool copy;
    TCodecID out_codec;
    int out_bit_rate;
    bool logged;
};

// A source that cannot be copied becomes AC3 at 192'000 for two channels or 448'000 for six, and
// keeps its channel count. Any boost rules out a copy, because the sound has to be decoded to
// change it. The half-rate DTS source is copied, but its output is entered at 1'536'000, twice the
// 768'000 of the source.
TEST(AuthoringAudio, AutomaticFormatCopiesWhatADvdCarriesAndEncodesTheRestToAc3) {
    const AudioCase cases[] = {
        {"ac3 48k", kCodecAc3, 2, 48'000, 384'000, 0, 1536, false, 0, true, kCodecAc3, 384'000,
         false},
        {"ac3 44.1k stereo", kCodecAc3, 2, 44'100, 384'000, 0, 1536, false, 0, false, kCodecAc3,
         192'000, false},
        {"ac3 44.1k 5.1", kCodecAc3, 6, 44'100, 384'000, 0, 1536, false, 0, false, kCodecAc3,
         448'000, false},
        {"ac3 rate too high", kCodecAc3, 6, 48'000, 640'000, 0, 1536, false, 0, false, kCodecAc3,
         448'000, false},
        {"mp2 48k", kCodecMp2, 2, 48'000, 224'000, 0, 1152, false, 0, true, kCodecMp2, 224'000,
         false},
        {"dts full rate", kCodecDts, 6, 48'000, 1'536'000, 20, 512, false, 0, true, kCodecDts,
         1'536'000, false},
        {"dts refused", kCodecDts, 6, 48'000, 1'536'000, 20, 512, true, 0, false, kCodecAc3,
         448'000, false},
        {"dts off rate", kCodecDts, 6, 48'000, 1'509'000, 20, 512, false, 0, false, kCodecAc3,
         448'000, true},
        {"dts half rate", kCodecDts, 6, 48'000, 768'000, 20, 1024, false, 0, true, kCodecDts,
         1'536'000, false},
        {"boosted ac3", kCodecAc3, 2, 48'000, 384'000, 0, 1536, false, 3, false, kCodecAc3, 192'000,
         false},
        {"pcm", kCodecPcmS16le, 2, 48'000, 1'536'000, 0, 0, false, 0, false, kCodecAc3, 192'000,
         false},
    };
    for (const AudioCase& c : cases) {
        // A fresh log for each case keeps the message of one DTS source from being found in the
        // next case.
        RecordingLog log;
        Tinput_titleset set;
        Tinput_file& file = AddFile(set, 0, 0, {Video()});
        Tinput_stream& source = AddStream(file, Audio("", c.codec, c.channels, c.rate, c.bit_rate));
        // Profile and frame size are not part of StreamSpec, so they are set here, before the
        // mapping first looks at the source to choose between copy and encode.
        source.Profile = c.profile;
        source.FrameSize = c.frame_size;
        source.description = "dts source";
        set.FileSet().map_dvd_output();
        Tbase_output_stream& out = *set.output().audio().Streams(0);
        // Both setters run after the mapping and must make the choice again. The refused DTS
        // source shows it: with the same values and no refusal it is copied, so a choice made once
        // would leave the copy flag set.
        out.Setno_dts(c.no_dts);
        out.Setaudio_boost(c.boost);
        EXPECT_EQ(out.source_copy, c.copy) << c.name;
        EXPECT_EQ(source.Copy, c.copy) << c.name;
        EXPECT_EQ(out.codec_id, c.out_codec) << c.name;
        EXPECT_EQ(out.bit_rate, c.out_bit_rate) << c.name;
        EXPECT_EQ(out.channels, c.channels) << c.name;
        // The source's description is part of the message. The line is looked for in every case,
        // and it is expected just for the DTS source with the off rate; refusing DTS by setting or
        // copying it must log nothing.
        const LoggedLine line{LK_INFO, "DTS Source (dts source) will not be copied in raw "
                                       "because it is not compatible with DVD Specs"};
        const auto lines = log.Lines();
        EXPECT_EQ(std::find(lines.begin(), lines.end(), line) != lines.end(), c.logged) << c.name;
    }
}

// The output is one continuous stream, so its format cannot change between positions. The first
// source would be copied on its own, as the 384'000 case of the table above shows, but the second
// has 256'000, so both are encoded at the stereo rate.
TEST(AuthoringAudio, ACopyNeedsTheSameSourceAtEveryPosition) {
    Tinput_titleset set;
    AddFile(set, 0, 0, {Video(), Audio("", kCodecAc3, 2, 48'000, 384'000)});
    AddFile(set, 1, 0, {Video(), Audio("", kCodecAc3, 2, 48'000, 256'000)});
    set.FileSet().map_dvd_output();
    EXPECT_FALSE(set.output().audio().Streams(0)->source_copy);
    EXPECT_EQ(set.output().audio().Streams(0)->bit_rate, 192'000);
}

// The first slot of the audio output is empty, so the settings cannot simply be read from position
// 0. The missing sound there does not prevent a copy either: the one source present decides.
TEST(AuthoringAudio, SoundStartingAtALaterPositionTakesItsSettingsFromThere) {
    Tinput_titleset set;
    AddFile(set, 0, 0, {Video()});
    AddFile(set, 1, 0, {Video(), Audio("", kCodecAc3, 6, 48'000, 448'000)});
    set.FileSet().map_dvd_output();
    const Tbase_output_stream& audio = *set.output().audio().Streams(0);
    EXPECT_EQ(audio.codec_id, kCodecAc3);
    EXPECT_EQ(audio.channels, 6);
    EXPECT_EQ(audio.bit_rate, 448'000);
    EXPECT_TRUE(audio.source_copy);
}

// Asking for a format means encoding to it, even when the source already has that codec and
// channel count, as with af_ac3_2ch here. The PCM rates follow from 16-bit samples: 48'000 x 16 x
// 2 is 1'536'000, and six channels give 4'608'000.
TEST(AuthoringAudio, FixedFormatsChooseCodecChannelsAndRate) {
    const struct {
        e_audio_format format;
        TCodecID codec;
        int channels, bit_rate;
    } cases[] = {
        {af_ac3_6ch, kCodecAc3, 6, 448'000},
        {af_ac3_2ch, kCodecAc3, 2, 192'000},
        {af_mpeg_2ch, kCodecMp2, 2, 128'000},
        // DVD LPCM is big-endian.
        {af_pcm_2ch, kCodecPcmS16be, 2, 1'536'000},
        {af_pcm_6ch, kCodecPcmS16be, 6, 4'608'000},
    };
    for (const auto& c : cases) {
        Tinput_titleset set;
        Tinput_file& file = AddFile(set, 0, 0, {Video(), Audio("", kCodecAc3, 2, 48'000, 384'000)});
        set.FileSet().map_dvd_output();
        Tbase_output_stream& out = *set.output().audio().Streams(0);
        out.Setaudio_format(c.format);
        EXPECT_EQ(out.codec_id, c.codec) << c.format;
        EXPECT_EQ(out.channels, c.channels) << c.format;
        EXPECT_EQ(out.bit_rate, c.bit_rate) << c.format;
        EXPECT_FALSE(out.source_copy) << c.format;
        // The source carries its own copy flag, which has to follow the output's choice when the
        // format changes after the mapping.
        EXPECT_FALSE(file.streams().Getsegment_stream(1)->Copy) << c.format;
    }
}

// The lines are compared as a whole, so their order is part of the check. A copied stream is
// written as codec=raw with the bit rate of the source; once a boost forces encoding, the codec
// name and the encoder's rate take their place.
TEST(AuthoringAudio, OptionLinesOfAudioOutputs) {
    Tinput_titleset set;
    AddFile(set, 0, 0, {Video(), Audio("fr", kCodecAc3, 2, 48'000, 384'000)});
    set.FileSet().map_dvd_output();
    Tbase_output_stream& out = *set.output().audio().Streams(0);

    TOptionLines copied;
    out.fill_options(copied);
    EXPECT_EQ(copied, (TOptionLines{"ac=2", "ab=384000", "ar=48000", "language=fr", "codec=raw"}));

    out.Setaudio_boost(4);
    TOptionLines boosted;
    out.fill_options(boosted);
    // This has to be an assertion: the checks below read the first line and step past it, which an
    // empty list would not allow.
    ASSERT_EQ(boosted.size(), 6u);
    // The boost puts one extra line in front of the usual five. Its form is checked, but not its
    // key or value.
    EXPECT_NE(boosted[0].find('='), std::string::npos) << boosted[0];
    EXPECT_EQ(TOptionLines(boosted.begin() + 1, boosted.end()),
              (TOptionLines{"ac=2", "ab=192000", "ar=48000", "language=fr", "codec=ac3"}));
}

// The delay is kept in microseconds and written in seconds without trailing zeros: 40'000 becomes
// "0.04". For a zero or negative delay the option is left out altogether, while threads is written
// in every case.
TEST(AuthoringStreams, InputOptionsCarryThreadsAndAPositiveDelay) {
    const struct {
        std::int64_t delay;
        const char* time_delay; // none when null
    } cases[] = {{1'500'000, "1.5"}, {40'000, "0.04"}, {0, nullptr}, {-2'000'000, nullptr}};
    for (const auto& c : cases) {
        Tinput_stream stream;
        stream.delay = c.delay;
        TOptionLines options;
        stream.fill_input_options(options);
        EXPECT_EQ(OptionText(options, "threads"), "1");
        std::string value;
        EXPECT_EQ(OptionValue(options, "time_delay", value), c.time_delay != nullptr) << c.delay;
        if (c.time_delay) {
            EXPECT_EQ(value, c.time_delay);
        }
    }
}

// remove_input takes the index of the output stream and the input to unlink. Its result tells
// whether the input was found there, and the flag tells whether the output stream went away with
// it, after which higher indexes would no longer be the same.
TEST(AuthoringOutputStreams, RemovingTheLastInputRemovesTheOutputStream) {
    Tinput_titleset set;
    Tinput_file& a = AddFile(set, 0, 0, {Video(), Audio(), Audio()});
    Tinput_file& b = AddFile(set, 1, 0, {Video(), Audio()});
    set.FileSet().map_dvd_output();
    Tbase_output_streams& audio = set.output().audio();
    Tinput_stream* onlyInput = a.streams().Getsegment_stream(2);
    Tinput_stream* laterInput = b.streams().Getsegment_stream(1);

    // Starts as true so that the false expected after the second call can come just from
    // remove_input writing it.
    bool freed = true;
    EXPECT_FALSE(audio.remove_input(1, laterInput, &freed)) << "not an input of stream 1";
    // This input fills slot 1, the last of two, so the slot list shrinks to one entry instead of
    // keeping an empty one at its end.
    EXPECT_TRUE(audio.remove_input(0, laterInput, &freed));
    EXPECT_FALSE(freed);
    EXPECT_EQ(audio.Streams(0)->input_sources().size(), 1u) << "the last entry is dropped";
    EXPECT_EQ(laterInput->output_stream(), nullptr);
    EXPECT_EQ(laterInput->dest_stream_index, kStreamNotMapped);

    // The second audio stream exists at position 0 alone, so this takes the last input of output
    // 1. The output is removed with it, which leaves a single audio output.
    EXPECT_TRUE(audio.remove_input(1, onlyInput, &freed));
    EXPECT_TRUE(freed);
    EXPECT_EQ(audio.Count(), 1u);
    EXPECT_EQ(onlyInput->output_stream(), nullptr);
}

// A language that no stream has clears the default that was set before, so a failed request does
// not leave the old choice standing. When several streams match, the first wins: index 1 is taken
// although index 2 is French as well.
TEST(AuthoringOutputStreams, DefaultsFollowTheLanguageAskedFor) {
    Tinput_titleset set;
    AddFile(set, 0, 0, {Video(), Audio("en"), Audio("fr"), Audio("fr")});
    set.FileSet().map_dvd_output();
    Tbase_output_streams& audio = set.output().audio();
    audio.Streams(0)->Setdefault_stream(true);
    EXPECT_FALSE(audio.set_default("de"));
    EXPECT_FALSE(audio.has_default());
    EXPECT_TRUE(audio.set_default("fr"));
    EXPECT_EQ(audio.default_stream_index(), 1);
    EXPECT_EQ(audio.default_stream_language(), "fr");
    // Choosing by index moves the mark, so the stream that held it must lose it. Two marked
    // streams would make default_stream_index depend on the order of the search.
    audio.Setdefault_stream_index(2);
    EXPECT_FALSE(audio.Streams(1)->default_stream());
    EXPECT_EQ(audio.default_stream_index(), 2);
}

// The codes stored in the sources contain the output's index, so each change of order has to be
// written back to them. After the move the first audio source goes from 0x80 to 0x81 and the
// second takes 0x80.
TEST(AuthoringOutputStreams, MovingAnOutputStreamRenumbersItsSources) {
    Tinput_titleset set;
    Tinput_file& file = AddFile(set, 0, 0, {Video(), Audio(), Audio(), Subtitle(), Subtitle()});
    set.FileSet().map_dvd_output();
    set.output().audio().Move(1, 0);
    set.output().audio().reindex();
    // Subtitles take the other route: SetIndex moves the stream within its list and updates its
    // source without a separate reindex call.
    set.output().subtitle().Streams(0)->SetIndex(1);
    EXPECT_EQ(file.streams().Getsegment_stream(1)->dest_stream_index, 0x81);
    EXPECT_EQ(file.streams().Getsegment_stream(2)->dest_stream_index, 0x80);
    EXPECT_EQ(file.streams().Getsegment_stream(3)->dest_stream_index, 0x21);
    EXPECT_EQ(set.output().subtitle().Streams(1)->input_at(0), file.streams().Getsegment_stream(3));
}

// An empty or unknown language such as "xx" is left out together with its comma. Video texts
// ignore the language, and a subtitle stream shows nothing but its language, with "Subtitles"
// standing in when there is none. A codec outside the known output kinds gets the unknown text.
TEST(AuthoringOutputStreams, DescriptionsNameLanguageCodecAndChannels) {
    const struct {
        TCodecID codec;
        const char* language;
        int channels;
        const char* text;
    } cases[] = {
        {kCodecMpeg2Video, "", 0, "MPEG-2"},
        {kCodecMpeg1Video, "en", 0, "MPEG-1"},
        {kCodecAc3, "fr", 6, "French, AC3, 6 ch."},
        {kCodecAc3, "", 2, "AC3, 2 ch."},
        {kCodecPcmS16be, "de", 2, "German, PCM, 2 ch."},
        {kCodecMp2, "xx", 2, "MPEG Audio, 2 ch."},
        {kCodecDts, "en", 6, "English, DTS, 6 ch."},
        {kCodecDvdSubtitle, "en", 0, "English"},
        {kCodecDvdSubtitle, "", 0, "Subtitles"},
        {kCodecSrt, "", 0, "Unknown stream type"},
    };
    for (const auto& c : cases) {
        Tbase_output_stream out;
        out.codec_id = c.codec;
        out.channels = static_cast<std::uint8_t>(c.channels);
        out.Setlanguage(c.language);
        EXPECT_EQ(out.stream_description(), c.text);
        EXPECT_EQ(out.thumb_label(), c.text) << "a label the user did not set follows";
    }
}

// Inputs and outputs point at each other, so whichever is destroyed first has to clear the pointer
// held by the other. The test removes a file first and then the audio outputs, and looks at the
// surviving side each time.
TEST(AuthoringOutputStreams, FreeingEitherSideLeavesTheOtherClean) {
    Tinput_titleset set;
    Tinput_file& a = AddFile(set, 0, 0, {Video(), Audio()});
    AddFile(set, 1, 0, {Video(), Audio()});
    set.FileSet().map_dvd_output();
    // Belongs to the file at position 0, which is not removed, so the pointer stays usable to the
    // end of the test.
    Tinput_stream* kept = a.streams().Getsegment_stream(1);
    set.FileSet().Remove_file(1);
    EXPECT_EQ(set.output().audio().Streams(0)->input_at(1), nullptr);
    EXPECT_FALSE(set.output().Is_GapLess());
    set.output().audio().Clear();
    EXPECT_EQ(kept->output_stream(), nullptr);
    EXPECT_EQ(kept->dest_stream_index, kStreamNotMapped);
}

} // namespace authoring_output_test
} // namespace pelvor::test
