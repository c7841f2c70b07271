/*
 * Cuts a byte stream into fixed-size blocks and hands them to an audio sink that plays them in the
 * background. OpenRing sets up one buffer and a state per block; rawwrite fills a free block and
 * submits it when full, and BlockDone frees it again from the sink's thread. In pass-through the
 * packer builds the blocks instead and delivers them through QueueSpdifBlock. The block states are
 * shared by both threads under ring_lock_, and an empty playbuf marks the output as closed.
 * SendLast has to come before rawclose if a partly filled block is to be heard.
 */
#include "media/playback/mci_out.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "media/playback/spdif_packer.h"

namespace pelvor {

namespace {

struct TSpeakerOfFlag {
    std::uint32_t flag;
    std::uint32_t speaker;
};

// Flags and speakers use different bits, so a flag set cannot serve as a mask: front left and
// right are 0x2 | 0x4 = 0x6 as flags but 0x1 | 0x2 = 0x3 as speakers.
constexpr std::array<TSpeakerOfFlag, 8> kSpeakersOfFlags = {{
    {CH_FRONT_LEFT, 0x1},
    {CH_FRONT_RIGHT, 0x2},
    {CH_SIDE_LEFT, 0x200},
    {CH_SIDE_RIGHT, 0x400},
    {CH_BACK_LEFT, 0x10},
    {CH_BACK_RIGHT, 0x20},
    {CH_FRONT_CENTER, 0x4},
    {CH_LOW_FREQUENCY, 0x8},
}};

// The pass-through link: stereo 16-bit frames at 48 kHz carrying the bursts.
constexpr std::uint32_t kSpdifRate = 48000;
// Eight blocks of 1536 frames at 48 kHz hold 8 × 32 = 256 ms.
constexpr std::size_t kSpdifBlocks = 8;

} // namespace

std::uint32_t SpeakerMaskFromChannelFlags(std::uint32_t channel_flags) {
    std::uint32_t mask = 0;
    for (const TSpeakerOfFlag& entry : kSpeakersOfFlags)
        if (channel_flags & entry.flag) mask |= entry.speaker;
    return mask;
}

TMCI_Out::TMCI_Out(platform::AudioSinkFactory sink_factory)
    : sink_factory_(std::move(sink_factory)) {}

TMCI_Out::~TMCI_Out() {
    rawclose();
}

bool TMCI_Out::open(std::uint32_t sample_rate, std::uint32_t channels,
                    std::uint32_t bits_per_sample, std::uint32_t samples_per_block,
                    std::uint32_t block_count, std::uint32_t channel_flags, bool is_float) {
    rawclose();
    platform::TAudioSinkFormat format;
    format.sample_rate = sample_rate;
    format.channels = channels;
    format.bits_per_sample = bits_per_sample;
    format.is_float = is_float;
    // The plain format names no speakers: stereo and mono integer samples play as they are.
    if (channels > 2 || is_float) format.speaker_mask = SpeakerMaskFromChannelFlags(channel_flags);
    std::size_t block_length = 0;
    // Stereo 16-bit with 1024 samples gives 2 × 1024 × 2 = 4096 bytes. Fewer than 8 bits per
    // sample gives 0, which OpenRing refuses.
    if (__builtin_mul_overflow(std::size_t{channels} * samples_per_block, bits_per_sample / 8,
                               &block_length) ||
        !OpenRing(format, block_length, block_count))
        return false;
    fchannel_count = channels;
    return true;
}

bool TMCI_Out::openAC3ToSpdif() {
    rawclose();
    platform::TAudioSinkFormat format;
    format.sample_rate = kSpdifRate;
    format.non_audio = true;
    if (!OpenRing(format, TSpdifPacker::kBlockBytes, kSpdifBlocks)) return false;
    // Bursts are counted in bytes.
    OneSampleSize = 1;
    fchannel_count = format.channels;
    // Set after OpenRing has succeeded, because a non-null spdif_ makes rawwrite ignore its input
    // and lets writeAC3 and writeDTS through.
    spdif_ = std::make_unique<TSpdifPacker>(
        [this](std::span<const std::uint8_t> block) { QueueSpdifBlock(block.data()); });
    return true;
}

bool TMCI_Out::OpenRing(const platform::TAudioSinkFormat& format, std::size_t block_length,
                        std::size_t block_count) {
    std::size_t ring_length = 0;
    // With blocks of 0 bytes rawwrite would loop forever, and with no blocks TakeFreeBlock would
    // wait forever. The frame size and rate are divisors later.
    if (block_length == 0 || block_count == 0 || format.FrameBytes() == 0 ||
        format.sample_rate == 0 || __builtin_mul_overflow(block_length, block_count, &ring_length))
        return false;
    try {
        playbuf.assign(ring_length, 0);
        hdr_table.assign(block_count, TBlockState::Free);
    } catch (const std::bad_alloc&) {
        playbuf = {};
        hdr_table = {};
        return false;
    }
    // The ring exists before the sink, since BlockDone indexes hdr_table. A missing factory counts
    // as a refused format.
    sink_ = sink_factory_ ? sink_factory_(format, [this](std::size_t block) { BlockDone(block); })
                          : nullptr;
    // The buffer has to be emptied again, or the other methods would take the output for open and
    // use a null sink.
    if (!sink_) {
        playbuf = {};
        hdr_table = {};
        return false;
    }
    blklen = block_length;
    curbuf = 0;
    curbuflen = 0;
    ReceivedBytes = 0;
    Fsample_rate = format.sample_rate;
    OneSampleSize = format.FrameBytes();
    return true;
}

void TMCI_Out::BlockDone(std::size_t block) {
    // Notified under the lock: once closing sees the last block free, it may free the ring,
    // and nothing here touches it after the lock is released.
    std::lock_guard lock(ring_lock_);
    hdr_table[block] = TBlockState::Free;
    ring_changed_.notify_all();
}

// Takes the first free block, not the next in turn; the playing order comes from the order of the
// Submit calls, not from the index.
void TMCI_Out::TakeFreeBlock() {
    std::unique_lock lock(ring_lock_);
    auto free = hdr_table.end();
    ring_changed_.wait(lock, [&] {
        free = std::find(hdr_table.begin(), hdr_table.end(), TBlockState::Free);
        return free != hdr_table.end();
    });
    curbuf = static_cast<std::size_t>(free - hdr_table.begin());
}

void TMCI_Out::QueueCurrentBlock(std::size_t length) {
    {
        std::lock_guard lock(ring_lock_);
        // Marked before Submit: set afterwards, it could overwrite the Free of a quick BlockDone,
        // and the block would be lost to the ring.
        hdr_table[curbuf] = TBlockState::Queued;
    }
    // Outside the ring's lock: a sink may report the block done from inside Submit.
    sink_->Submit(curbuf, std::span(playbuf).subspan(curbuf * blklen, length));
    curbuflen = 0;
}

int TMCI_Out::rawwrite(const void* buffer, std::size_t length) {
    if (playbuf.empty() || spdif_) return 0;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    while (length > 0) {
        // A partly filled block still has the state Free. The non-zero curbuflen is what keeps it
        // reserved between calls.
        if (curbuflen == 0) TakeFreeBlock();
        const std::size_t part = std::min(length, blklen - curbuflen);
        std::memcpy(playbuf.data() + curbuf * blklen + curbuflen, bytes, part);
        bytes += part;
        length -= part;
        curbuflen += part;
        ReceivedBytes += part;
        if (curbuflen == blklen) QueueCurrentBlock(blklen);
    }
    return 0;
}

// Called by the packer from inside writeAC3 or writeDTS, so those calls can wait here too. The
// blocks are as long as blklen, because openAC3ToSpdif opened the ring with kBlockBytes.
void TMCI_Out::QueueSpdifBlock(const std::uint8_t* block) {
    TakeFreeBlock();
    std::memcpy(playbuf.data() + curbuf * blklen, block, blklen);
    QueueCurrentBlock(blklen);
}

void TMCI_Out::SendLast() {
    if (playbuf.empty() || curbuflen == 0) return;
    QueueCurrentBlock(curbuflen);
}

// Bytes still gathering in the current block do not count, since that block is not queued until it
// is full or SendLast is called.
bool TMCI_Out::StillPlaying() {
    std::lock_guard lock(ring_lock_);
    return std::find(hdr_table.begin(), hdr_table.end(), TBlockState::Queued) != hdr_table.end();
}

void TMCI_Out::rawclose() {
    if (playbuf.empty()) return;
    {
        std::unique_lock lock(ring_lock_);
        ring_changed_.wait(lock, [this] {
            return std::find(hdr_table.begin(), hdr_table.end(), TBlockState::Queued) ==
                   hdr_table.end();
        });
    }
    // The sink goes first, since it was given spans into playbuf and calls back into hdr_table.
    sink_.reset();
    spdif_.reset();
    playbuf = {};
    hdr_table = {};
    curbuflen = 0;
    blklen = 0;
}

void TMCI_Out::flush() {
    if (playbuf.empty()) return;
    sink_->Reset();
    ReceivedBytes = 0;
}

std::int64_t TMCI_Out::AvPlaybackPosition() {
    if (!sink_) return -1;
    const std::optional<std::int64_t> played = sink_->PlayedFrames();
    if (!played || Fsample_rate == 0) return -1;
    // Multiplied before dividing to keep the fraction: 72000 frames at 48000 Hz give 1500000.
    return *played * 1'000'000 / sample_rate();
}

std::int64_t TMCI_Out::PlaybackOffsetInSamples() {
    if (!sink_) return 0;
    const std::optional<std::int64_t> played = sink_->PlayedFrames();
    if (!played) return 0;
    // ReceivedBytes grows as bytes are copied, so a partly filled block is included. With 4-byte
    // frames, 8192 bytes written and 1024 frames played leave 2048 - 1024 = 1024.
    return static_cast<std::int64_t>(ReceivedBytes / OneSampleSize) - *played;
}

std::uint32_t TMCI_Out::sample_rate() const {
    // The packer reports 0 until it has parsed a frame; until then the device rate stands in.
    if (spdif_ && spdif_->SampleRate() != 0) return spdif_->SampleRate();
    return Fsample_rate;
}

int TMCI_Out::writeAC3(const void* buffer, std::size_t length) {
    if (spdif_) spdif_->PushAC3Data({static_cast<const std::uint8_t*>(buffer), length});
    return 0;
}

int TMCI_Out::writeDTS(const void* buffer, std::size_t length) {
    if (spdif_) spdif_->PushDTSData({static_cast<const std::uint8_t*>(buffer), length});
    return 0;
}

} // namespace pelvor
