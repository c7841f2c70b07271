#include "media/mpeg_picture_clock.h"

#include <array>

extern "C" {
#include <libavutil/mathematics.h>
}

#include "media/bits/start_code.h"

namespace pelvor {

namespace {

constexpr std::uint8_t kMpegPictureCode = 0x00;
constexpr std::uint8_t kMpegSliceFirst = 0x01;
constexpr std::uint8_t kMpegSliceLast = 0xAF;
constexpr std::uint8_t kMpegSequenceHeader = 0xB3;
constexpr std::uint8_t kMpegExtensionCode = 0xB5;
constexpr int kSequenceExtensionId = 1;
constexpr int kPictureCodingExtensionId = 8;
constexpr int kFramePicture = 3;
// Far more pictures than a stream puts between two reference pictures: a damaged or crafted
// stream that never sends the next one does not hold its pictures in memory.
constexpr std::size_t kMostPicturesWaiting = 256;

// The sequence header's frame_rate_code; 0/0 for a code the standard does not define.
constexpr std::array<::AVRational, 9> kMpegFrameRates{{
    {0, 0},
    {24000, 1001},
    {24, 1},
    {25, 1},
    {30000, 1001},
    {30, 1},
    {50, 1},
    {60000, 1001},
    {60, 1},
}};

} // namespace

// The headers before the picture's first slice: sequence header and extension (rate,
// progressive sequence, low delay), the picture header (B or reference) and the picture
// coding extension (structure and repeated fields). The bytes are untrusted: every read
// stays inside the unit it belongs to.
TMpegPictureClock::TPictureFacts TMpegPictureClock::ReadHeaders(const AVPacket& picture) {
    TPictureFacts facts;
    ForEachMpegUnit(
        picture.data, picture.size, [&](std::uint8_t code, const std::uint8_t* unit, int length) {
            if (code >= kMpegSliceFirst && code <= kMpegSliceLast) return false;
            if (code == kMpegSequenceHeader && length >= 4) {
                const std::size_t rate_code = unit[3] & 0x0F;
                if (rate_code < kMpegFrameRates.size() && kMpegFrameRates[rate_code].num > 0)
                    FRate = kMpegFrameRates[rate_code];
            } else if (code == kMpegPictureCode && length >= 2) {
                constexpr int kBidirectional = 3;
                facts.reference = ((unit[1] >> 3) & 7) != kBidirectional;
            } else if (code == kMpegExtensionCode && length >= 6 &&
                       (unit[0] >> 4) == kSequenceExtensionId) {
                FProgressiveSequence = unit[1] & 0x08;
                FLowDelay = unit[5] & 0x80;
                // frame_rate_extension_n and _d scale the header's rate (0 and 0 in every
                // stream of a standard rate).
                if (FRate.num > 0)
                    FRate = av_mul_q(FRate, {((unit[5] >> 5) & 3) + 1, (unit[5] & 0x1F) + 1});
            } else if (code == kMpegExtensionCode && length >= 4 &&
                       (unit[0] >> 4) == kPictureCodingExtensionId) {
                const bool top_field_first = unit[3] & 0x80;
                const bool repeat_first_field = unit[3] & 0x02;
                if (FProgressiveSequence)
                    facts.fields = repeat_first_field ? (top_field_first ? 6 : 4) : 2;
                else if ((unit[2] & 3) == kFramePicture)
                    facts.fields = repeat_first_field ? 3 : 2;
                // A field picture: the parser hands out the pair as one frame of two fields.
            }
            return true;
        });
    return facts;
}

std::int64_t TMpegPictureClock::FieldTicks(int fields) const {
    return av_rescale_q(fields, {FRate.den, 2 * FRate.num}, FTimeBase);
}

std::int64_t TMpegPictureClock::Ticks(const TClockTime& time) const {
    return time.stamp + av_rescale_q(time.fields, {FRate.den, 2 * FRate.num}, FTimeBase);
}

void TMpegPictureClock::Take(TPacket picture, std::deque<TPacket>& ready) {
    const TPictureFacts facts = ReadHeaders(*picture.get());
    const AVPacket& pkt = *picture.get();
    const bool timed = pkt.dts != AV_NOPTS_VALUE || pkt.pts != AV_NOPTS_VALUE;
    // Before the stream's first time, as after a loss, nothing tells when an untimed picture
    // shows: it waits for the next timed one, and for the rate of the sequence header that
    // comes with it where the stream starts inside a group of pictures.
    if (!timed && (FResuming || !FTimeSeen)) {
        FHeld.emplace_back(std::move(picture), facts);
        if (FHeld.size() >= kMostPicturesWaiting) Resume(std::nullopt, ready);
        return;
    }
    if (!Counts()) {
        Resume(std::nullopt, ready);
        Queue(std::move(picture), ready);
        return;
    }
    // A picture without a decoding time decodes as it shows.
    if (timed && (FResuming || !FHeld.empty()))
        Resume(pkt.dts != AV_NOPTS_VALUE ? pkt.dts : pkt.pts, ready);
    FTimeSeen = FTimeSeen || timed;
    TakeTimed(std::move(picture), facts, ready);
}

void TMpegPictureClock::TakeTimed(TPacket picture, const TPictureFacts& facts,
                                  std::deque<TPacket>& ready) {
    AVPacket& pkt = *picture.get();
    const bool tells_decoding = pkt.dts != AV_NOPTS_VALUE;
    if (pkt.duration <= 0) pkt.duration = FieldTicks(facts.fields);
    // A picture shown as it decodes decodes at the time it carries (counting fields from
    // another time could put it a tick later).
    const bool shown_as_decoded = !facts.reference || FLowDelay;
    if (shown_as_decoded && pkt.dts == AV_NOPTS_VALUE) pkt.dts = pkt.pts;
    // When this picture decodes: its own time, else as the pictures before it lasted.
    std::optional<TClockTime> decoded = FNextDecode;
    if (pkt.dts != AV_NOPTS_VALUE)
        decoded = TClockTime{pkt.dts, 0};
    else if (decoded)
        pkt.dts = Ticks(*decoded);
    if (shown_as_decoded) {
        std::optional<TClockTime> shown = decoded;
        if (pkt.pts != AV_NOPTS_VALUE)
            shown = TClockTime{pkt.pts, 0};
        else if (shown)
            pkt.pts = Ticks(*shown);
        if (shown) FNextDecode = TClockTime{shown->stamp, shown->fields + facts.fields};
        Queue(std::move(picture), ready);
        return;
    }
    if (!FWaiting.empty()) {
        // The reference picture before this one shows as this one decodes; where the stream
        // pauses between them (a still), a decoder shows it before the pause, as its fields
        // count on.
        const bool paused = decoded && FNextDecode && Counts() &&
                            Ticks(*decoded) - Ticks(*FNextDecode) > FieldTicks(4);
        ReleaseReference(paused ? FNextDecode : decoded, ready);
    } else if (pkt.pts != AV_NOPTS_VALUE && !tells_decoding) {
        FNextDecode = TClockTime{pkt.pts, 0};
    } else if (decoded) {
        // The first picture (of the stream or after a loss): the next one decodes after the
        // fields of the reference picture shown meanwhile (a frame's at the start), whenever
        // this one shows. A group opening on B pictures shows them before its I picture, as
        // they decode (a title read from the key picture after a damaged start): counted from
        // where the I picture shows, they would take the times of the pictures after it.
        FNextDecode = TClockTime{decoded->stamp, decoded->fields + FWaitingFields};
    }
    FWaiting.push_back(std::move(picture));
    FWaitingFields = facts.fields;
}

void TMpegPictureClock::ReleaseReference(std::optional<TClockTime> shown,
                                         std::deque<TPacket>& ready) {
    AVPacket& reference = *FWaiting.front().get();
    if (reference.pts != AV_NOPTS_VALUE)
        shown = TClockTime{reference.pts, 0};
    else if (shown)
        reference.pts = Ticks(*shown);
    if (shown) FNextDecode = TClockTime{shown->stamp, shown->fields + FWaitingFields};
    for (TPacket& waiting : FWaiting)
        ready.push_back(std::move(waiting));
    FWaiting.clear();
}

void TMpegPictureClock::Queue(TPacket picture, std::deque<TPacket>& ready) {
    if (FWaiting.empty()) {
        ready.push_back(std::move(picture));
        return;
    }
    FWaiting.push_back(std::move(picture));
    if (FWaiting.size() >= kMostPicturesWaiting) ReleaseReference(FNextDecode, ready);
}

void TMpegPictureClock::Finish(std::deque<TPacket>& ready) {
    if (FResuming || !FHeld.empty()) Resume(std::nullopt, ready);
    if (!FWaiting.empty()) ReleaseReference(FNextDecode, ready);
}

void TMpegPictureClock::ResumeAfterLoss(std::deque<TPacket>& ready) {
    // A waiting reference picture still shows as the next reference picture decodes, lost
    // pictures or not: it waits on. Pictures held since the stream's start go on untimed:
    // the loss took the fields that would count them back.
    if (FResuming || !FHeld.empty()) Resume(std::nullopt, ready);
    FBeforeLoss = FNextDecode;
    FNextDecode.reset();
    FResuming = true;
}

// Between two decoding times lie the fields of the picture shown meanwhile: a B picture's
// own, or for a reference picture those of the reference picture before it (for the first
// one after the loss, the one waiting since before it; where the loss took whole reference
// pictures, the pictures before the first reference after it may come a field off, no more).
void TMpegPictureClock::Resume(std::optional<std::int64_t> anchor, std::deque<TPacket>& ready) {
    FResuming = false;
    if (!Counts()) {
        // No sequence header told the rate: the held pictures go on as they came.
        for (auto& [picture, facts] : FHeld)
            Queue(std::move(picture), ready);
        FHeld.clear();
        return;
    }
    if (anchor) {
        // A waiting reference picture that tells its own time shows then, whichever
        // reference picture after it was lost.
        if (!FWaiting.empty() && FWaiting.front()->pts != AV_NOPTS_VALUE)
            ReleaseReference(std::nullopt, ready);
        std::int64_t fields = 0;
        int shown_reference = FWaitingFields;
        for (const auto& [picture, facts] : FHeld) {
            if (!facts.reference || FLowDelay) {
                fields += facts.fields;
            } else {
                fields += shown_reference;
                shown_reference = facts.fields;
            }
        }
        FNextDecode = TClockTime{*anchor, -fields};
    } else {
        FNextDecode = FBeforeLoss;
    }
    std::vector<std::pair<TPacket, TPictureFacts>> held = std::move(FHeld);
    FHeld.clear();
    for (auto& [picture, facts] : held)
        TakeTimed(std::move(picture), facts, ready);
}

} // namespace pelvor
