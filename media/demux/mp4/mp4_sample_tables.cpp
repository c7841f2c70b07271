#include "media/demux/mp4/mp4_sample_tables.h"

#include <algorithm>
#include <limits>

#include "foundation/format.h"
#include "media/demux/mp4/mp4_sound_silence.h"

namespace pelvor {

namespace {

constexpr std::uint32_t kWideChunkOffsets = Mp4BoxType("co64");

// What the file holds around each chunk: where the data box holding it ends, and where the
// next chunk of any track starts.
class TMp4DataLayout {
public:
    TMp4DataLayout(const TMp4TopBoxes& top, std::int64_t file_size)
        : FTop(top), FFileSize(std::uint64_t(file_size)) {}

    void AddChunk(std::uint64_t offset) { FChunks.push_back(offset); }
    void Sort() { std::ranges::sort(FChunks); }

    std::uint64_t file_size() const { return FFileSize; }
    // The end of the media data box holding `offset`, the file's end outside every box; 0
    // inside another box, where no sample data lies (the offset is what is damaged), or
    // where the boxes are not known.
    std::uint64_t DataEnd(std::uint64_t offset) const {
        if (offset >= std::uint64_t(FTop.end)) return FFileSize;
        if (offset >= std::uint64_t(FTop.data_known_to)) return 0;
        const auto after =
            std::ranges::upper_bound(FTop.data, std::int64_t(offset), {}, &TMp4TopBox::at);
        if (after == FTop.data.begin()) return 0;
        const auto end = std::uint64_t((after - 1)->at + (after - 1)->size);
        return offset < end ? std::min(end, FFileSize) : 0;
    }
    // Where the data after `offset` starts: the next chunk, else the end of its box.
    std::uint64_t NextData(std::uint64_t offset) const {
        const auto next = std::ranges::upper_bound(FChunks, offset);
        const std::uint64_t data_end = DataEnd(offset);
        return next == FChunks.end() ? data_end : std::min(*next, data_end);
    }

private:
    const TMp4TopBoxes& FTop;
    std::uint64_t FFileSize;
    std::vector<std::uint64_t> FChunks;
};

// What a track lost or had bounded, said once when its tables are checked.
struct TTrackRepairs {
    std::uint64_t lost_chunks = 0, lost_samples = 0, first_lost_chunk = 0, first_lost_at = 0;
    std::uint64_t bounded = 0, first_bounded = 0, first_claim = 0, first_taken = 0;
    std::uint64_t dropped = 0, first_dropped = 0;
};

class TTrackSamples {
public:
    TTrackSamples(TMp4MovieBytes& movie, const TMp4TrackTables& tables, TMp4Patches& patches)
        : FMovie(movie), FTables(tables), FPatches(patches),
          FUniformSize(Mp4UniformSampleSize(movie, tables.sizes)),
          FSilence(Mp4SoundSilenceByte(movie, tables.sample_descriptions)),
          FSamples(FUniformSize ? tables.sizes.Count(movie)
                                : std::min<std::uint64_t>(tables.sizes.Count(movie),
                                                          tables.sizes.Capacity(movie))),
          FChunks(std::min<std::uint64_t>(tables.offsets.Count(movie),
                                          tables.offsets.Capacity(movie))) {}

    static bool Checkable(const TMp4TrackTables& tables) {
        return tables.sizes.found() && tables.offsets.found() && tables.chunk_runs.found();
    }

    void AddChunksTo(TMp4DataLayout& layout) const {
        for (std::uint64_t c = 0; c < FChunks; ++c)
            layout.AddChunk(Offset(c));
    }

    void Check(const TMp4DataLayout& layout) {
        const std::uint64_t runs = std::min<std::uint64_t>(FTables.chunk_runs.Count(FMovie),
                                                           FTables.chunk_runs.Capacity(FMovie));
        std::uint64_t run = 0, sample = 0;
        for (std::uint64_t c = 0; c < FChunks && sample < FSamples; ++c) {
            while (run + 1 < runs && c + 1 >= FMovie.Be32(FTables.chunk_runs.Entry(run + 1)))
                ++run;
            const std::uint64_t per_chunk =
                runs ? FMovie.Be32(FTables.chunk_runs.Entry(run) + 4) : 0;
            const std::uint64_t count = std::min(per_chunk, FSamples - sample);
            if (Offset(c) >= layout.file_size())
                LoseChunk(layout, c, sample, count);
            else if (!FUniformSize)
                BoundChunk(layout, Offset(c), sample, count);
            sample += count;
        }
        Say();
    }

private:
    bool Wide() const { return FTables.offsets.shape->type == kWideChunkOffsets; }
    std::uint64_t Offset(std::uint64_t chunk) const {
        const std::size_t at = FTables.offsets.Entry(chunk);
        return Wide() ? FMovie.Be64(at) : FMovie.Be32(at);
    }
    void SetOffset(std::uint64_t chunk, std::uint64_t offset) {
        const std::size_t at = FTables.offsets.Entry(chunk);
        if (Wide())
            FMovie.Set64(at, offset, FPatches);
        else
            FMovie.Set32(at, std::uint32_t(offset), FPatches);
    }
    std::size_t SizeAt(std::uint64_t sample) const { return FTables.sizes.Entry(sample); }
    std::uint64_t Size(std::uint64_t sample) const { return FMovie.Be32(SizeAt(sample)); }

    // A chunk past the end of the file is lost: its samples are given no bytes, which the
    // reader passes over, and the chunk a place in the file (its track's previous one), so
    // the reader reads on. Samples of one size for all cannot be given none: their chunk
    // points at bytes the view adds after the file, each the silence of the track's PCM, up
    // to the file's size in all, so the track keeps its time.
    void LoseChunk(const TMp4DataLayout& layout, std::uint64_t chunk, std::uint64_t first,
                   std::uint64_t count) {
        const std::uint64_t claimed = Offset(chunk);
        if (FUniformSize) {
            const std::uint64_t bytes = count * FUniformSize;
            const std::uint64_t fill_at = layout.file_size() + std::uint64_t(FPatches.tail_length);
            if (fill_at + bytes > 2 * layout.file_size() ||
                (!Wide() && fill_at > std::numeric_limits<std::uint32_t>::max()))
                return;
            SetOffset(chunk, fill_at);
            FPatches.AddTail(std::int64_t(bytes), FSilence);
        } else {
            SetOffset(chunk, FLastInFile);
            for (std::uint64_t s = first; s < first + count; ++s)
                FMovie.Set32(SizeAt(s), 0, FPatches);
        }
        if (!FRepairs.lost_chunks++) {
            FRepairs.first_lost_chunk = chunk;
            FRepairs.first_lost_at = claimed;
        }
        FRepairs.lost_samples += count;
    }

    // A chunk whose samples lead out of the media data box holding it: a sample too large
    // for that box alone is damaged; the one such sample is given the room up to the next
    // data, when the others leave it some; more of them, or no room, and they are given no
    // bytes.
    void BoundChunk(const TMp4DataLayout& layout, std::uint64_t offset, std::uint64_t first,
                    std::uint64_t count) {
        FLastInFile = offset;
        const std::uint64_t data_end = layout.DataEnd(offset);
        if (!data_end) return;
        const std::uint64_t box_room = data_end - offset;
        std::uint64_t total = 0, damaged = 0, damaged_sample = 0;
        for (std::uint64_t s = first; s < first + count; ++s) {
            total += Size(s);
            if (Size(s) > box_room) ++damaged, damaged_sample = s;
        }
        if (total <= box_room || !damaged) return; // a file cut short keeps what it holds
        const std::uint64_t room = layout.NextData(offset) - offset;
        const std::uint64_t others = total - (damaged == 1 ? Size(damaged_sample) : 0);
        if (damaged == 1 && others <= room) {
            NoteBounded(damaged_sample, room - others);
            FMovie.Set32(SizeAt(damaged_sample), std::uint32_t(room - others), FPatches);
            return;
        }
        for (std::uint64_t s = first; s < first + count; ++s)
            if (Size(s) > box_room) {
                if (!FRepairs.dropped++) FRepairs.first_dropped = s;
                FMovie.Set32(SizeAt(s), 0, FPatches);
            }
    }

    void NoteBounded(std::uint64_t sample, std::uint64_t taken) {
        if (FRepairs.bounded++) return;
        FRepairs.first_bounded = sample;
        FRepairs.first_claim = Size(sample);
        FRepairs.first_taken = taken;
    }

    void Say() const {
        const int track = FTables.track;
        if (FRepairs.lost_chunks)
            FPatches.Say("Damaged chunk offsets in the MP4 index: %u of stream %d's chunks lie "
                         "past the end of the file, the first chunk %u at byte %u; their %u "
                         "samples are lost",
                         FRepairs.lost_chunks, track, FRepairs.first_lost_chunk + 1,
                         FRepairs.first_lost_at, FRepairs.lost_samples);
        if (FRepairs.bounded)
            FPatches.Say("Damaged sample sizes in the MP4 index: %u of stream %d's samples lead "
                         "past their data, the first sample %u claiming %u bytes; each taken up "
                         "to the next data (the first %u bytes)",
                         FRepairs.bounded, track, FRepairs.first_bounded + 1, FRepairs.first_claim,
                         FRepairs.first_taken);
        if (FRepairs.dropped)
            FPatches.Say("Damaged sample sizes in the MP4 index: %u of stream %d's samples, the "
                         "first sample %u, claim more than their data holds; they are lost",
                         FRepairs.dropped, track, FRepairs.first_dropped + 1);
    }

    TMp4MovieBytes& FMovie;
    const TMp4TrackTables& FTables;
    TMp4Patches& FPatches;
    std::uint32_t FUniformSize;
    std::uint8_t FSilence;
    std::uint64_t FSamples;
    std::uint64_t FChunks;
    std::uint64_t FLastInFile = 0;
    TTrackRepairs FRepairs;
};

} // namespace

void RepairMp4SampleTables(TMp4MovieBytes& movie, const std::vector<TMp4TrackTables>& tracks,
                           const TMp4TopBoxes& top, std::int64_t file_size, TMp4Patches& patches) {
    std::vector<TTrackSamples> checked;
    TMp4DataLayout layout(top, file_size);
    for (const TMp4TrackTables& tables : tracks)
        if (TTrackSamples::Checkable(tables)) {
            checked.emplace_back(movie, tables, patches);
            checked.back().AddChunksTo(layout);
        }
    layout.Sort();
    for (TTrackSamples& track : checked)
        track.Check(layout);
}

} // namespace pelvor
