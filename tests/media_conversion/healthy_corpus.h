// The healthy corpus: short files of the kinds people convert and burn, made by ffmpeg once
// per build tree, pairwise over containers, codecs and timing shapes (each container meets
// each shape and codec it can carry at least once). Every picture carries its number as bars
// (numbered_pictures.h), so that a picture is known again after any road.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/media_conversion/numbered_pictures.h"

namespace pelvor::test {

// The roads a source takes through the pipeline: decoded by the pipeline's own reading,
// converted losslessly into Matroska or into MP3, copied into Matroska, MP4 or TS.
enum class CorpusRoad { Decode, Lossless, Mp3, CopyMkv, CopyMp4, CopyTs };

constexpr unsigned CorpusBit(CorpusRoad road) {
    return 1u << unsigned(road);
}
constexpr unsigned kCorpusCopyRoads =
    CorpusBit(CorpusRoad::CopyMkv) | CorpusBit(CorpusRoad::CopyMp4) | CorpusBit(CorpusRoad::CopyTs);

// A fault the row shows today: its roads skip with `text` until a fixer flips it.
struct KnownFault {
    unsigned roads;
    const char* text;
};

// One ffmpeg run (or a shell command, for `cat`) making one file of a row: {bars} numbers
// its pictures from 0, {barsN} from N, {K} is the row's K-th file made before. Rows that make
// a file by the same recipe share its making.
struct CorpusStep {
    const char* file;
    std::string make;
    bool shell = false;
    bool names_inputs = false; // the file holds the paths of those it reads (a concat list)
};

struct CorpusSource {
    const char* name;
    std::vector<CorpusStep> steps; // the last one makes the file the row reads
    unsigned copies;               // CorpusBit of each copy road the codecs fit
    bool silent = false;           // no sound: no MP3 road
    // Written into the made file where ffmpeg writes no such file (a rotation, a late start).
    void (*finish)(const std::filesystem::path&) = nullptr;
    // ffmpeg's own making of what the file plays as, where its reading keeps a seam that
    // contradicts itself (a clock jump its conversion closes, two joined recordings that
    // overlap, which its concat reading lays end to end): every road, decoding too, is held
    // against it (ffmpeg's arguments, {K} the row's K-th file, as in a step).
    const char* peer_reference = nullptr;
    int rotation = 0; // degrees, as ffprobe shows them
    int chapters = 0;
    // Parts of the lines a run may say, true of the source (a pause in its pictures).
    std::vector<std::string> says = {};
    std::vector<KnownFault> known_faults = {};
};

// What a conversion truly says of a gap in the sound: silence fills it.
inline constexpr const char* kSoundGapLine = "Sound: the source has none from";

const std::vector<CorpusSource>& HealthyCorpus();

// The file the row reads, and the reference its outputs are held against.
std::filesystem::path CorpusFile(const CorpusSource& source);
std::filesystem::path CorpusReference(const CorpusSource& source);

// Makes every file once per build tree (under a lock shared by every test process).
void MakeHealthyCorpus();

// What the pipeline's own decoding gives of a file: the pictures' times, sorted, and the
// sound's length.
ShownPictures PipelineDecoded(const std::filesystem::path& file);

} // namespace pelvor::test
