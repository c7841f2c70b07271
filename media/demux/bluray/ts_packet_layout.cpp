/*
 * Finds the transport packet size of a raw block and the position of the sync byte within it by a
 * vote. Each plausible sync byte votes for its offset modulo a candidate size; at the right size
 * the votes pile up on one residue, at a wrong one they scatter. ProbeTsPacketLayout accepts the
 * size whose best tally beats both others.
 */
#include "media/demux/bluray/ts_packet_layout.h"

#include <array>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

namespace pelvor {

namespace {

constexpr std::array<int, 3> kTsCandidateSizes = {188, 192, 204};
constexpr std::size_t kTsProbeMinimum = 1021;

struct TTsSizeScore {
    int score = 0;
    int residue = 0;
};

// A sync byte without the transport-error bit whose packet says it carries something.
bool IsPlausibleSync(std::span<const std::uint8_t> block, std::size_t i) {
    return block[i] == 0x47 && !(block[i + 1] & 0x80) && (block[i + 3] & 0x30);
}

TTsSizeScore ScoreTsSize(std::span<const std::uint8_t> block, int size) {
    std::vector<int> tallies(std::size_t(size), 0);
    TTsSizeScore best;
    // Stopping short of the end keeps the read of block[i + 3] in bounds.
    for (std::size_t i = 0; i + 4 < block.size(); ++i) {
        if (!IsPlausibleSync(block, i)) continue;
        // Sync bytes at 4, 196 and 388 share residue 4 for size 192, but fall on 4, 8 and 12 for
        // size 188.
        const int tally = ++tallies[i % std::size_t(size)];
        if (tally > best.score) best = {tally, int(i % std::size_t(size))};
    }
    return best;
}

} // namespace

std::optional<TTsPacketLayout> ProbeTsPacketLayout(std::span<const std::uint8_t> block) {
    if (block.size() < kTsProbeMinimum) {
        av_log(nullptr, AV_LOG_DEBUG,
               "DHS Demux: cannot probe packet size, need at least 1024 bytes to probe\n");
        return std::nullopt;
    }
    std::array<TTsSizeScore, kTsCandidateSizes.size()> scores;
    for (std::size_t c = 0; c < kTsCandidateSizes.size(); ++c)
        scores[c] = ScoreTsSize(block, kTsCandidateSizes[c]);
    for (std::size_t c = 0; c < scores.size(); ++c) {
        bool dominates = scores[c].score > 0;
        for (std::size_t other = 0; other < scores.size(); ++other)
            if (other != c && scores[other].score >= scores[c].score) dominates = false;
        if (dominates) return TTsPacketLayout{kTsCandidateSizes[c], scores[c].residue};
    }
    av_log(nullptr, AV_LOG_ERROR, "DHS Demux: no transport packet size stands out\n");
    return std::nullopt;
}

} // namespace pelvor
