/*
 * Exercises an audio record that either owns its planes or is a view on memory held elsewhere,
 * along with the tables of speaker layouts and sample formats. CountingS16 builds records whose
 * values tell their position, so after a deletion, an append or a timed read a single sample shows
 * what was kept. Growth is checked for zero bytes behind each plane and for how often the planes
 * move. The timed reads share a fixture at 1000 Hz, where one sample is one millisecond.
 */
#include "media/audio/audio_sample_base.h"
#include "picture/core/av_owners.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include "media/audio/sample_formats.h"
#include "media/audio/speaker_layouts.h"

namespace pelvor::test {
namespace audio_sample_buffer_test {

// A record of `count` s16 samples per channel whose values count up from `first`.
TAudioSampleBase CountingS16(std::int32_t format, int channels, int count, int rate = 44100,
                             int first = 0) {
    TAudioSampleBase record;
    record.sample_format = format;
    record.channel_count = channels;
    record.sample_rate = rate;
    record.timestamp = 1.0;
    auto planes = record.append_room(count);
    // Planar records get the same run in each plane, while a packed one has a single plane holding
    // all channels. In packed stereo from 0, frame 4 therefore starts with the value 8.
    const bool planar = record.is_planar();
    for (std::size_t p = 0; p < planes.size(); ++p) {
        auto* samples = reinterpret_cast<std::int16_t*>(planes[p]);
        for (int i = 0; i < count * (planar ? 1 : channels); ++i)
            samples[i] = std::int16_t(first + i);
    }
    return record;
}

std::int16_t FirstSample(const TAudioSampleBase& record, int plane = 0) {
    return record.int16_planes()[std::size_t(plane)][0];
}

// The kPlaneTail bytes after the data of every plane are zero.
void ExpectZeroTails(const TAudioSampleBase& record, const char* when) {
    // data_size() counts the bytes of one plane, not of all planes together, so it is also the
    // offset of the tail.
    for (std::uint8_t* plane : record.byte_planes())
        for (std::size_t i = 0; i < TAudioSampleBase::kPlaneTail; ++i)
            ASSERT_EQ(plane[std::size_t(record.data_size()) + i], 0) << when << ", byte " << i;
}

TEST(AudioSampleLayoutTest, LayoutTexts) {
    // The channel count is the number of set bits over all 64, named or not: 0x63F has eight,
    // shown as 7.1, and bit 40 alone still counts as one channel. The long text adds names only
    // for the low bits.
    const struct {
        std::uint64_t layout;
        const char* short_text;
        const char* long_text;
    } cases[] = {
        {0, "", ""},
        {0x63F, "7.1 Ch.", "7.1 Channels, Surround + side + back + low frequency speakers"},
        {0x3, "Stereo", "2 Channels stereo, front speakers"},
        {0x4, "Mono", "1 Channel, monophonic speaker"},
        {0x5, "2 Ch.", "2 Channels, front left, front center"},
        {std::uint64_t{1} << 40, "1 Ch.", "1 Channels"},
        // Named rows match the low half only when the high half is empty.
        {(std::uint64_t{1} << 40) | 0x3, "3 Ch.", "3 Channels, front left, front right"},
        // Bits 18 to 30 add an empty name, bit 31 nothing.
        {(1u << 18) | (1u << 31) | 0x8, "3 Ch.", "3 Channels, low frequency, "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(channel_layout_text(false, c.layout), c.short_text) << std::hex << c.layout;
        EXPECT_EQ(channel_layout_text(true, c.layout), c.long_text) << std::hex << c.layout;
    }
    EXPECT_EQ(SpeakerLayouts().size(), 21u);
    EXPECT_EQ(SpeakerNames()[31], "unknown");
}

TEST(AudioSampleLayoutTest, SampleFormatTableMatchesFFmpeg) {
    for (std::int32_t format = kSampleFmtU8; format <= kSampleFmtDblp; ++format) {
        const TSampleFormatDescriptor& row = SampleFormatDescriptor(format);
        // The cast works only while the format numbers here equal FFmpeg's, so a format inserted
        // or reordered in the table fails this test.
        const auto ff = static_cast<AVSampleFormat>(format);
        EXPECT_EQ(row.name, av_get_sample_fmt_name(ff));
        EXPECT_EQ(row.bytes, av_get_bytes_per_sample(ff));
        EXPECT_EQ(row.bits, 8 * row.bytes);
        EXPECT_EQ(row.planar, av_sample_fmt_is_planar(ff) != 0);
        EXPECT_EQ(row.alt,
                  row.planar ? av_get_packed_sample_fmt(ff) : av_get_planar_sample_fmt(ff));
    }
    // Numbers outside the table on either side get the "none" row with 0 bytes, so a lookup needs
    // no range check first. FFmpeg itself goes on at 10 with a 64-bit integer format.
    EXPECT_EQ(SampleFormatDescriptor(-1).name, "none");
    EXPECT_EQ(SampleFormatDescriptor(10).name, "none");
    EXPECT_EQ(SampleFormatDescriptor(-7).bytes, 0);
}

TEST(AudioSampleBufferTest, DeleteSamplesCountsAndTimestamps) {
    // A count of -1 removes everything and one beyond the end is cut to what is there. With
    // adjust, the time moves by the samples really removed, not by those asked for: 1000 of 441
    // gives 1.0 + 441 / 44100 = 1.01. Without it the time stays at 1.0.
    const struct {
        std::int32_t count;
        bool adjust;
        std::int32_t removed;
    } cases[] = {
        {-1, true, 441},  {1000, true, 441}, {0, true, 0},
        {100, true, 100}, {100, false, 100}, {441, true, 441},
    };
    for (bool view : {false, true}) {
        for (const auto& c : cases) {
            TAudioSampleBase owner = CountingS16(kSampleFmtS16p, 2, 441);
            TAudioSampleBase record;
            // As a view the record borrows the planes of owner, which therefore has to live as
            // long as the checks below.
            if (view)
                record.map(owner, false);
            else
                record = std::move(owner);
            EXPECT_EQ(record.delete_samples(c.count, c.adjust), c.removed) << c.count;
            EXPECT_EQ(record.sample_count(), 441 - c.removed);
            EXPECT_DOUBLE_EQ(record.timestamp, 1.0 + (c.adjust ? c.removed / 44100.0 : 0.0));
            if (record.sample_count() > 0) {
                EXPECT_EQ(FirstSample(record, 0), c.removed) << c.count;
                EXPECT_EQ(FirstSample(record, 1), c.removed);
            }
        }
    }
    TAudioSampleBase unknown = CountingS16(kSampleFmtS16, 2, 10);
    // An unknown time stays unknown, since NaN plus any duration is NaN; the samples are removed
    // all the same.
    unknown.timestamp = NAN;
    EXPECT_EQ(unknown.delete_samples(4, true), 4);
    EXPECT_FALSE(unknown.has_timestamp());
    EXPECT_EQ(FirstSample(unknown), 8); // packed: 4 frames of two samples
}

// A view on a decoder's frame never changes the frame, and growing it copies.
TEST(AudioSampleBufferTest, ViewsOnAFrameLeaveItUntouched) {
    const TAvFramePtr frame(av_frame_alloc());
    frame->format = AV_SAMPLE_FMT_S16P;
    frame->nb_samples = 64;
    av_channel_layout_default(&frame->ch_layout, 2);
    ASSERT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            reinterpret_cast<std::int16_t*>(frame->extended_data[c])[i] =
                std::int16_t(i + 1000 * c);
    const std::vector<std::uint8_t> left(frame->extended_data[0], frame->extended_data[0] + 128);
    // The pointers are copied out because deleting from a view moves its start forward. Had the
    // record done this in the frame's own pointer array, the decoder's frame would be damaged
    // although its samples were intact.
    std::uint8_t* const planes_before[2] = {frame->extended_data[0], frame->extended_data[1]};

    TAudioSampleBase record;
    record.sample_format = kSampleFmtS16p;
    record.channel_count = 2;
    record.sample_rate = 48000;
    ASSERT_TRUE(record.map_samples(frame->extended_data, frame->nb_samples));
    EXPECT_FALSE(record.own_buffer());
    EXPECT_EQ(record.delete_samples(10, true), 10);
    EXPECT_EQ(frame->extended_data[0], planes_before[0]);
    EXPECT_EQ(frame->extended_data[1], planes_before[1]);

    const std::int16_t more[2][3] = {{-1, -2, -3}, {-4, -5, -6}};
    const std::uint8_t* more_planes[2] = {reinterpret_cast<const std::uint8_t*>(more[0]),
                                          reinterpret_cast<const std::uint8_t*>(more[1])};
    // A view has no room to grow, so the 54 samples left after the deletion are copied to planes
    // of the record's own and the 3 new ones follow, 57 in all. The right plane's last old sample,
    // index 53, is 63 + 1000 = 1063.
    ASSERT_TRUE(record.add_samples(more_planes, 3));
    EXPECT_TRUE(record.own_buffer());
    EXPECT_EQ(record.sample_count(), 57);
    EXPECT_NE(record.buffers()[0], frame->extended_data[0]);
    EXPECT_EQ(record.int16_planes()[0][0], 10);
    EXPECT_EQ(record.int16_planes()[1][53], 1063);
    EXPECT_EQ(record.int16_planes()[1][56], -6);
    ExpectZeroTails(record, "after the copy");
    EXPECT_EQ(std::vector<std::uint8_t>(frame->extended_data[0], frame->extended_data[0] + 128),
              left);
    EXPECT_EQ(frame->extended_data[0], planes_before[0]);
}

TEST(AudioSampleBufferTest, TailsAreZeroAfterEveryGrowth) {
    for (std::int32_t format : {kSampleFmtFltp, kSampleFmtS16, kSampleFmtU8}) {
        TAudioSampleBase record;
        record.sample_format = format;
        record.channel_count = 6;
        record.sample_rate = 48000;
        for (int count : {1, 3, 16, 0, 70, 5}) {
            auto room = record.append_room(count);
            // Even a growth by 0 has to return planes, because an empty result means that the
            // format was refused.
            ASSERT_FALSE(room.empty());
            // Kernels may scribble into the tail; the next growth clears it.
            for (std::uint8_t* plane : record.byte_planes())
                plane[record.data_size() + 5] = 0xEE;
            // In planar float one more sample takes 4 bytes, so the byte written 5 past the old
            // end lies at byte 1 of the new tail and has to be cleared there.
            record.append_room(1);
            ExpectZeroTails(record, "after growth");
        }
        record.delete_samples(30, false);
        record.append_room(2);
        ExpectZeroTails(record, "after a deletion and growth");
    }
}

// A record used as a queue (a decoder's blocks appended, the encoder's frames taken from the
// front) moves to new planes only the few times it grows past its room, not for every
// block, and every sample arrives in order; planes added for more channels get room of their
// own.
TEST(AudioSampleBufferTest, AQueueOfBlocksKeepsItsPlanes) {
    const struct {
        std::int32_t format;
        int channels;
        int block;
        int frame;
    } cases[] = {
        {kSampleFmtS16p, 2, 1152, 1536},
        {kSampleFmtS16, 2, 1601, 1152},
        {kSampleFmtS16p, 6, 256, 1000},
    };
    constexpr int kRounds = 40;
    // Blocks of 256 with frames of 1000 hold fewer than 1256 samples at a time. With growth by at
    // least half, rooms of 256, 512, 768, 1152 and 1728 samples are enough, which makes five
    // moves.
    constexpr int kMostMoves = 6; // room grows by half again, up to block + frame
    for (const auto& c : cases) {
        TAudioSampleBase queue;
        // With true, map takes over the format but no samples and no view, so the temporary may
        // end with this statement.
        queue.map(CountingS16(c.format, c.channels, 1, 48000), true);
        std::int16_t next_in = 0, next_out = 0;
        std::vector<std::uint8_t*> planes;
        int moves = 0;
        for (int round = 0; round < kRounds; ++round) {
            TAudioSampleBase block = CountingS16(c.format, c.channels, c.block, 48000, next_in);
            // The counters wrap like the samples do: 40 blocks of 1152 pass 32767. Both sides wrap
            // at 65536, so the comparison below still holds.
            next_in = std::int16_t(next_in + c.block * (block.is_planar() ? 1 : c.channels));
            ASSERT_TRUE(queue.add(block)) << round;
            ExpectZeroTails(queue, "after a block");
            while (queue.sample_count() >= c.frame) {
                ASSERT_EQ(FirstSample(queue), next_out) << round;
                next_out = std::int16_t(next_out + c.frame * (queue.is_planar() ? 1 : c.channels));
                queue.delete_samples(c.frame, true);
            }
            // The first sample is read at index 0 after each deletion, yet the planes may seldom
            // change. An owned record therefore has to move the kept samples to the front instead
            // of moving its start forward. planes begins empty, so the first allocation counts as
            // a move.
            if (queue.byte_planes() != planes) ++moves;
            planes = queue.byte_planes();
        }
        EXPECT_LE(moves, kMostMoves) << c.channels << " channels, blocks of " << c.block;
    }

    TAudioSampleBase growing = CountingS16(kSampleFmtS16p, 2, 4000);
    growing.delete_samples(3000, false);
    // 1000 samples remain in room made for 4000 in two planes. The request needs 4500 in six, so
    // each plane must get its full size; writing 3500 samples into all of them would otherwise run
    // over a neighbour's tail.
    growing.channel_count = 6;
    const auto room = growing.append_room(3500);
    ASSERT_EQ(room.size(), 6u);
    for (std::uint8_t* plane : room)
        std::memset(plane, 0x11, 3500 * sizeof(std::int16_t));
    ExpectZeroTails(growing, "after more channels");
}

TEST(AudioSampleBufferTest, AppendingNeedsAUsableFormatAndTheSameGeometry) {
    TAudioSampleBase empty;
    EXPECT_TRUE(empty.append_room(4).empty()); // no channels
    empty.channel_count = 2;
    empty.sample_format = kSampleFmtNone;
    EXPECT_TRUE(empty.append_room(4).empty());
    EXPECT_EQ(empty.sample_count(), 0);

    TAudioSampleBase stereo = CountingS16(kSampleFmtS16, 2, 8);
    TAudioSampleBase mono = CountingS16(kSampleFmtS16, 1, 8);
    EXPECT_FALSE(stereo.add(mono));
    EXPECT_EQ(stereo.sample_count(), 8);
    TAudioSampleBase more = CountingS16(kSampleFmtS16, 2, 3, 44100, 100);
    EXPECT_TRUE(stereo.add(more));
    EXPECT_EQ(stereo.sample_count(), 11);
    // Eight packed stereo frames take up values 0 to 15, so index 16 is the first one appended.
    EXPECT_EQ(stereo.int16_planes()[0][16], 100);
    // A packed record has one plane, which is the interleaved buffer itself; a planar one has none
    // to offer and answers null.
    EXPECT_EQ(stereo.get_samples_buffer_interleaved(), stereo.buffers()[0]);
    EXPECT_EQ(CountingS16(kSampleFmtS16p, 2, 3).get_samples_buffer_interleaved(), nullptr);
}

TEST(AudioSampleBufferTest, MapCopiesTheFormatOrTheView) {
    TAudioSampleBase source = CountingS16(kSampleFmtS16p, 2, 20);
    source.channel_layout = 0x3;
    TAudioSampleBase record = CountingS16(kSampleFmtS16, 1, 5);
    // With true only the format is taken: the five old samples go, the time is reset, and the
    // answer is false because no samples were mapped. With false the planes are shared, not
    // copied.
    EXPECT_FALSE(record.map(source, true));
    EXPECT_TRUE(record.compare(source));
    EXPECT_EQ(record.sample_count(), 0);
    EXPECT_EQ(record.timestamp, 0.0);
    EXPECT_TRUE(record.map(source, false));
    EXPECT_FALSE(record.own_buffer());
    EXPECT_EQ(record.sample_count(), 20);
    EXPECT_EQ(record.buffers()[1], source.buffers()[1]);
    EXPECT_EQ(record.buffers()[2], nullptr);
    EXPECT_DOUBLE_EQ(record.get_duration(), 20 / 44100.0);
}

TEST(AudioSampleBufferTest, FillSilence) {
    const struct {
        // Unsigned 8-bit samples have their midpoint at 0x80, so zero bytes would be full negative
        // scale there, not silence.
        std::int32_t format;
        std::uint8_t silence;
    } cases[] = {
        {kSampleFmtU8, 0x80}, {kSampleFmtU8p, 0x80}, {kSampleFmtS16, 0}, {kSampleFmtFltp, 0}};
    for (const auto& c : cases) {
        TAudioSampleBase record;
        record.sample_format = c.format;
        record.channel_count = 2;
        record.sample_rate = 1000;
        EXPECT_EQ(record.fill_silence(0.25), 250);
        for (std::uint8_t* plane : record.byte_planes())
            for (std::int64_t i = 0; i < record.data_size(); ++i)
                ASSERT_EQ(plane[i], c.silence) << c.format;
        // The argument is a target length, not an amount to add. At 1000 Hz, 0.2 s is 200 samples
        // and 250 are there, so the answer is -50 and nothing is cut off.
        EXPECT_EQ(record.fill_silence(0.2), -50);
        EXPECT_EQ(record.sample_count(), 250);
        EXPECT_EQ(record.fill_silence(0.25), 0);
        // Targets no buffer can reach append nothing.
        EXPECT_EQ(record.fill_silence(NAN), 0);
        EXPECT_EQ(record.fill_silence(1e12), 0);
        EXPECT_EQ(record.sample_count(), 250);
    }
}

// Values in both records start at 1, so a 0 in the result can only be inserted silence. Each test
// sets the source's time against the record's end at 10.5 s.
class ReadSamplesTest : public ::testing::Test {
protected:
    // 0.5 s starting at 10.0 s, and 2 s of source, at 1000 Hz.
    ReadSamplesTest()
        : record(CountingS16(kSampleFmtS16, 1, 500, 1000, 1)),
          source(CountingS16(kSampleFmtS16, 1, 2000, 1000, 1)) {
        record.timestamp = 10.0;
    }
    TAudioSampleBase record, source;
};

TEST_F(ReadSamplesTest, AGapIsFilledWithSilenceBeforeTheSource) {
    source.timestamp = 10.7;
    // The gap from 10.5 to 10.7 s becomes 200 zeros. The target of 2000 samples then leaves 2000 -
    // 500 - 200 = 1300 to take, and only these are counted in the answer. The source moves on to
    // 10.7 + 1.3 = 12.0 s.
    EXPECT_EQ(record.read_samples(source, true, 2.0), 1300);
    EXPECT_EQ(record.sample_count(), 2000);
    const std::int16_t* samples = record.int16_planes()[0];
    EXPECT_EQ(samples[499], 500);
    EXPECT_EQ(samples[500], 0);
    EXPECT_EQ(samples[699], 0);
    EXPECT_EQ(samples[700], 1);
    EXPECT_EQ(source.sample_count(), 700);
    EXPECT_DOUBLE_EQ(source.timestamp, 12.0);
}

TEST_F(ReadSamplesTest, SilenceThatReachesTheTargetEndsTheRead) {
    source.timestamp = 10.7;
    // The target leaves room for 100 samples, so the gap of 200 is filled only halfway and the
    // source is not touched.
    EXPECT_EQ(record.read_samples(source, true, 0.6), 0);
    EXPECT_EQ(record.sample_count(), 600);
    EXPECT_EQ(source.sample_count(), 2000);
}

TEST_F(ReadSamplesTest, AnOverlapIsDroppedFromTheSource) {
    source.timestamp = 10.3;
    // The source begins 200 samples before the record ends. Those are dropped, so its value 201
    // follows next. The answer counts the 500 taken but not the 200 dropped, and 2000 - 700 = 1300
    // remain.
    EXPECT_EQ(record.read_samples(source, true, 1.0), 500);
    EXPECT_EQ(record.int16_planes()[0][500], 201);
    EXPECT_EQ(source.sample_count(), 1300);
    EXPECT_DOUBLE_EQ(source.timestamp, 11.0);
}

TEST_F(ReadSamplesTest, WithoutSyncOrIntoAnEmptyRecord) {
    // Without sync the times are ignored: the source still says 1.0 s, yet it is appended at once,
    // up to 800 samples.
    EXPECT_EQ(record.read_samples(source, false, 0.8), 300);
    EXPECT_EQ(record.int16_planes()[0][500], 1);
    EXPECT_EQ(record.read_samples(source, false, 0.8), 0);

    TAudioSampleBase empty;
    // A record without a format takes over the source's, whereas one that has a format refuses a
    // different source, as the next test shows.
    EXPECT_EQ(empty.read_samples(source, false, 0.1), 100);
    EXPECT_TRUE(empty.compare(source));
    TAudioSampleBase none;
    EXPECT_EQ(empty.read_samples(none, false, 1.0), 0);
    EXPECT_EQ(empty.read_samples(source, true, NAN), 0);
    EXPECT_EQ(empty.sample_count(), 100);
}

TEST_F(ReadSamplesTest, AnotherFormatIsRefusedAndNothingChanges) {
    TAudioSampleBase stereo = CountingS16(kSampleFmtS16, 2, 100, 1000);
    // -1 marks a refusal, distinct from 0, which means that there was nothing to take.
    EXPECT_EQ(record.read_samples(stereo, true, 2.0), -1);
    EXPECT_EQ(record.sample_count(), 500);
    EXPECT_EQ(stereo.sample_count(), 100);
}

TEST(AudioSampleBufferTest, ApplyGain) {
    // Gain in dB is a factor of 10^(dB / 20): 6 dB is 1.995, so 30000 would reach 59858 and is
    // limited to 32767, and 0.9 is limited to 1.0. At -20 dB, 1004 gives 100.4 and is stored as
    // 100. Planar formats are refused with false and keep their samples.
    const struct {
        std::int32_t format;
        double db;
        float in, out;
        bool answer;
    } cases[] = {
        {kSampleFmtS16, 6, 30000, 32767, true},  {kSampleFmtS16, 6, -30000, -32768, true},
        {kSampleFmtS16, -20, 1004, 100, true},   {kSampleFmtS16, 0, 1234, 1234, true},
        {kSampleFmtFlt, 6, 0.9f, 1.0f, true},    {kSampleFmtFlt, 6, -0.9f, -1.0f, true},
        {kSampleFmtFlt, -20, 0.5f, 0.05f, true}, {kSampleFmtFltp, 3, 0.5f, 0.5f, false},
        {kSampleFmtS16p, 3, 1000, 1000, false},
    };
    for (const auto& c : cases) {
        TAudioSampleBase record;
        record.sample_format = c.format;
        record.channel_count = 2;
        record.sample_rate = 1000;
        const auto room = record.append_room(17); // one step of 16 and a remainder
        const bool is_float = SampleFormatDescriptor(c.format).name.starts_with("flt");
        const std::size_t per_plane = record.is_planar() ? 17 : 34;
        for (std::uint8_t* plane : room)
            for (std::size_t i = 0; i < per_plane; ++i) {
                if (is_float)
                    reinterpret_cast<float*>(plane)[i] = c.in;
                else
                    reinterpret_cast<std::int16_t*>(plane)[i] = std::int16_t(c.in);
            }
        EXPECT_EQ(record.apply_gain(c.db), c.answer) << c.format << " " << c.db;
        for (std::uint8_t* plane : record.byte_planes()) {
            // The last value is the one a step of 16 leaves to the remainder: packed stereo has 34
            // values, and index 33 comes after two full steps.
            const float last = is_float ? reinterpret_cast<float*>(plane)[per_plane - 1]
                                        : reinterpret_cast<std::int16_t*>(plane)[per_plane - 1];
            EXPECT_FLOAT_EQ(last, c.out) << c.format << " " << c.db << " " << c.in;
        }
    }
}

} // namespace audio_sample_buffer_test
} // namespace pelvor::test
