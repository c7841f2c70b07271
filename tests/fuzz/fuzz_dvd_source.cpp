// Feeds arbitrary bytes to the source-DVD model as a VIDEO_TS folder: a byte choosing how each
// IFO lies beside its backup (ifo_copies.h; the manager's layout is the byte modulo 5, the
// title set's the byte divided by 5, modulo 5), a 4-byte big-endian length, that many bytes
// of VIDEO_TS.IFO, another length and that many bytes of VTS_01_0.IFO, the rest
// VTS_01_1.VOB. In memory every derived value of every title is read,
// then a copy of the model and a detached title are made, the way the title analysis and
// the demuxer use them; written into a scratch folder the three files are opened and
// distributed by the DVD title analysis, which reads the VOB.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dvd/analysis/dvd_discriminator.h"
#include "dvd/ifo/source_dvd_controller.h"
#include "dvd/ifo/video_ts_folder.h"
#include "foundation/byte_order.h"
#include "tests/fuzz/ifo_copies.h"

namespace {

using namespace pelvor;
using namespace pelvor::test;

void ReadTitle(const TVscDvdVtst& title) {
    volatile std::int64_t sink = title.Duration() + title.ExpectedDuration + title.Size() +
                                 title.TitleNumber() + title.EntryPgc() + title.IsIso();
    sink = sink +
           static_cast<std::int64_t>(title.DurationInSeconds() + title.ExpectedDurationInSeconds());
    (void)title.DurationInString();
    (void)title.DurationInShortString();
    (void)title.ExpectedDurationInString();
    (void)title.DemuxerPath();
    (void)title.ProjectSourcePath();
    (void)title.LocalImageTree();
    (void)title.VideoStream.Resolution();
    (void)title.VideoStream.AspectRatioToString();
    (void)title.VideoStream.CodingModeToString();
    for (std::size_t i = 0; i < title.AudioStreams.Count(); ++i) {
        const TVscDvdAudioStream& audio = title.AudioStreams.Items(i);
        (void)(audio.ApplicationModeToString() + audio.CodingModeToString() +
               audio.QuantizationToString() + audio.SampleRateToString());
    }
    for (std::size_t i = 0; i < title.PGStreams.Count(); ++i)
        for (const EPgFor form :
             {EPgFor::pgf43, EPgFor::pgfWide, EPgFor::pgfLetterBox, EPgFor::pgfPanScan})
            sink = sink + title.PGStreams.Items(i).GetStreamUsed(form);
    for (std::size_t i = 0; i < title.Cells.Count(); ++i) {
        const TVscDvdCell& cell = title.Cells.Items(i);
        sink = sink + cell.FullPlaybackTime() + cell.Size() + cell.AngleBlock() +
               static_cast<int>(cell.AnglePosition()) + cell.InterleavedAllocation() +
               cell.SeamlessPlaybackJoint() + cell.StcDiscontinuity() + cell.SeamlessAngleChange();
        (void)cell.MuxMetaData();
    }
    for (std::size_t i = 0; i < title.ChaptersOverview.Count(); ++i) {
        const TVscDvdChapter& chapter = title.ChaptersOverview.Items(i);
        sink = sink + chapter.MarkTime() + static_cast<std::int64_t>(chapter.MarkTimeAsSeconds());
    }
    std::vector<std::string> lines;
    title.SetMuxMetaData(lines);
    title.LogPlaylist(true);
    title.ChaptersOverview.LogChapters();
}

// The part `bytes` starts with after its 4-byte length; `bytes` moves past it.
std::span<const std::uint8_t> TakeSizedPart(std::span<const std::uint8_t>& bytes) {
    const std::size_t lengthSize = std::min<std::size_t>(bytes.size(), 4);
    const std::size_t length =
        lengthSize < 4 ? 0 : std::min<std::size_t>(LoadBE32(bytes.data()), bytes.size() - 4);
    const std::span<const std::uint8_t> part = bytes.subspan(lengthSize, length);
    bytes = bytes.subspan(lengthSize + length);
    return part;
}

void WriteFuzzFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The folder this process writes its discs into: made once, removed at exit.
struct FuzzDiscFolder {
    FuzzDiscFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "fuzz-dvd-source-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~FuzzDiscFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

// How the manager and the title set lie beside their backups.
struct FuzzLayouts {
    std::uint8_t manager;
    std::uint8_t titleSet;
};

FuzzLayouts TakeLayouts(std::span<const std::uint8_t>& bytes) {
    if (bytes.empty()) return {};
    const std::uint8_t choice = bytes[0];
    bytes = bytes.subspan(1);
    return {std::uint8_t(choice % kIfoCopyLayouts),
            std::uint8_t(choice / kIfoCopyLayouts % kIfoCopyLayouts)};
}

void DistributeFromFolder(FuzzLayouts layouts, std::span<const std::uint8_t> manager,
                          std::span<const std::uint8_t> titleSet,
                          std::span<const std::uint8_t> vob) {
    static const FuzzDiscFolder scratch;
    if (scratch.path.empty()) return;
    const std::filesystem::path& folder = scratch.path;
    WriteIfoCopies(folder, "VIDEO_TS.IFO", manager, layouts.manager);
    WriteIfoCopies(folder, "VTS_01_0.IFO", titleSet, layouts.titleSet);
    WriteFuzzFile(folder / "VTS_01_1.VOB", vob);
    TV2DvdDiscriminator analysis((folder / "VIDEO_TS.IFO").string(), nullptr, false, false);
    if (analysis.FErrorCode == 0) analysis.Distribute(false, false, false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    const FuzzLayouts layouts = TakeLayouts(bytes);
    const std::span<const std::uint8_t> manager = TakeSizedPart(bytes);
    const std::span<const std::uint8_t> titleSet = TakeSizedPart(bytes);
    const std::span<const std::uint8_t> vob = bytes;
    auto folder = std::make_shared<TMemoryVideoTsFolder>();
    AddIfoCopies(*folder, "VIDEO_TS.IFO", manager, layouts.manager);
    AddIfoCopies(*folder, "VTS_01_0.IFO", titleSet, layouts.titleSet);

    TDvdVsController source;
    source.LoadFromVideoTsFolder(folder);
    for (std::size_t i = 0; i < source.Playlists.Count(); ++i)
        ReadTitle(source.Playlists.Items(i));

    TDvdVsController copy;
    copy.Assign(source);
    if (!copy.Playlists.Empty()) {
        std::unique_ptr<TVscDvdVtst> detached = TVscDvdVtst::CreateVtstForDemuxer(
            copy.Playlists.Items(0), false, EHDCheckState::hdcsNo);
        copy.Playlists.Clear();
        ReadTitle(*detached);
        detached->Assign(source.Playlists.Items(0));
        detached->AudioStreams.Sort();
        detached->MergeAudioStreams();
    }
    DistributeFromFolder(layouts, manager, titleSet, vob);
    return 0;
}
