// Checking a written medium against the source files, and comparing a tree with a folder.
#include <filesystem>
#include <random>

#include "foundation/file_compare.h"
#include "foundation/unicode_text.h"
#include "storage/image_tree.h"
#include "storage/path_text.h"
#include "storage/zel_file_stream.h"

namespace pelvor {
namespace {

constexpr std::int32_t kCheckBlock = 32768;
constexpr std::int64_t kAlwaysFullUpTo = 10'485'760;
// Must equal the number of offsets SampleOffsets returns (10 + 10), because the fast check indexes
// them up to this count.
constexpr int kSampledBlocks = 20;

// Bytes read at the position, up to Count; fewer only at the end of the data or on an error.
std::int32_t ReadFully(TStream& stream, std::uint8_t* buffer, std::int32_t count) {
    std::int32_t done = 0;
    // A stream may answer with fewer bytes than asked, so one short read is not yet the end of the
    // data.
    while (done < count) {
        const std::int32_t got = stream.Read(buffer + done, count - done);
        if (got <= 0) break;
        done += got;
    }
    return done;
}

bool SourceExists(const std::string& path) {
    std::error_code error;
    // The error_code overload makes an unreachable path answer false instead of throwing; a folder
    // answers false too.
    return std::filesystem::is_regular_file(path, error);
}

// Offsets of the sampled blocks: ten spread evenly, ten at random, on 2048-byte boundaries.
std::vector<std::int64_t> SampleOffsets(std::int64_t size) {
    std::vector<std::int64_t> offsets;
    // The last offset at which a whole block still fits. The size must exceed kCheckBlock, which
    // the fast check's size threshold ensures.
    const std::int64_t span = size - kCheckBlock;
    // Dividing by 9 puts the first sample at 0 and the last at the end of the span; rounding down
    // keeps each block inside the file. For 20,000,000 bytes the span is 19,967,232, so k = 1
    // gives 2,218,581, rounded to 2,217,984, and k = 9 gives 19,965,952.
    for (int k = 0; k < 10; ++k)
        offsets.push_back(span * k / 9 / 2048 * 2048);
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<std::int64_t> pick(0, 999'999);
    // Scales the span by a random fraction in millionths; the product fits 64 bits for spans up to
    // about 9 TB.
    for (int k = 0; k < 10; ++k)
        offsets.push_back(span * pick(random) / 999'999 / 2048 * 2048);
    return offsets;
}

} // namespace

// Compares the file on the medium with its source: existence first, then sizes, then bytes, so the
// cheap tests spare the long reads. A failure goes through report, and the progress callback's
// answer decides whether the caller goes on with the next file.
bool TFileEntry::CheckOnMedia(TStream* rawStream, bool& finishNow, bool fastMode) {
    TImageTree& tree = FParentDir->Tree();
    // Hands the failure code to the callback in the place of the byte position. It returns false
    // so that a failing test can return its result directly.
    const auto report = [&](std::int64_t code) {
        finishNow = !tree.DoFileProgress(this, FSize, code);
        return false;
    };
    if (!SourceExists(FOriginalFilePath)) {
        tree.AdvanceFileOpGlobal(FSize);
        return report(MCF_SOURCE_MISSING);
    }
    std::unique_ptr<TZelFileStream> source = TZelFileStream::Create_to_read(FOriginalFilePath);
    std::unique_ptr<TStream> medium = GetMediaReadStream(rawStream);
    if (!source || !source->Opened()) return report(MCF_SOURCE_MISSING);
    if (!medium) return report(MCF_MEDIUM_SHORT);
    if (source->GetSize() != FSize || medium->GetSize() != FSize) return report(MCF_SIZES_DIFFER);
    if (FSize == 0) return true;

    std::vector<std::uint8_t> ours(kCheckBlock), theirs(kCheckBlock);
    // Returns 0 for equal blocks, otherwise the code of the failure. Both streams are positioned
    // each time, so blocks can be compared in any order. The medium is read first, so it is the
    // one named when both run short.
    const auto compareAt = [&](std::int64_t offset, std::int32_t count) -> std::int64_t {
        source->SetPosition(offset);
        medium->SetPosition(offset);
        if (ReadFully(*medium, theirs.data(), count) != count) return MCF_MEDIUM_SHORT;
        if (ReadFully(*source, ours.data(), count) != count) return MCF_SOURCE_SHORT;
        // Only the first count bytes belong to this block; a shorter last block leaves older bytes
        // behind them.
        if (!std::equal(ours.begin(), ours.begin() + count, theirs.begin()))
            return MCF_BYTES_DIFFER;
        return 0;
    };
    bool matched = true;
    // A fast check of a file above the threshold reads at most 20 * 32,768 = 655,360 bytes, so a
    // match then speaks for the sampled blocks only.
    if (fastMode && FSize > kAlwaysFullUpTo) {
        const std::vector<std::int64_t> offsets = SampleOffsets(FSize);
        for (int n = 0; n < kSampledBlocks && matched; ++n) {
            // Maps the sample numbers 0 to 19 onto positions 0 to FSize, so the bar runs over the
            // whole file though little of it is read.
            finishNow = !tree.DoFileProgress(this, FSize, FSize * n / 19);
            // A check that was stopped has not shown that the file matches.
            if (finishNow) return false;
            if (const std::int64_t failure = compareAt(offsets[n], kCheckBlock); failure != 0)
                matched = report(failure);
        }
    } else {
        for (std::int64_t done = 0; done < FSize && matched; done += kCheckBlock) {
            finishNow = !tree.DoFileProgress(this, FSize, done);
            if (finishNow) return false;
            // The last block may be shorter: 70,000 bytes are compared as 32,768, 32,768 and
            // 4,464.
            const auto count =
                static_cast<std::int32_t>(std::min<std::int64_t>(kCheckBlock, FSize - done));
            if (const std::int64_t failure = compareAt(done, count); failure != 0)
                matched = report(failure);
        }
    }
    // A mismatch ends the loops early but still arrives here, so the overall progress moves on by
    // the whole file.
    tree.AdvanceFileOpGlobal(FSize);
    return matched;
}

bool TDirEntry::CheckOnMedia(TStream* rawStream, bool& finishNow, bool fastMode) {
    // Only the root starts the overall progress; a subfolder doing so would wipe out what its
    // siblings have added. finishNow is cleared here because an empty file that matches returns
    // without setting it.
    if (FRoot) {
        finishNow = false;
        FTree->SetFileOpGlobal(0, FTree->ScannedFilestotalSize());
    }
    bool all = true;
    for (const auto& file : FFileList) {
        // The call stands left of && so that the remaining files are still checked after one has
        // failed; the other way round, the first failure would skip them.
        all = file->CheckOnMedia(rawStream, finishNow, fastMode) && all;
        if (finishNow) return false;
    }
    for (const auto& dir : FDirList) {
        all = dir->CheckOnMedia(rawStream, finishNow, fastMode) && all;
        if (finishNow) return false;
    }
    return all;
}

bool TFileEntry::CompareToFile(TStream* rawStream, const std::string& cmpFile, bool& cancelled,
                               ECompareSettings settings, std::vector<std::string>* report) {
    TImageTree& tree = FParentDir->Tree();
    // An empty cmpFile means the file's own source.
    const std::string name = cmpFile.empty() ? FOriginalFilePath : cmpFile;
    if (!SourceExists(name)) {
        tree.AdvanceFileOpGlobal(FSize);
        if (report) report->push_back("FILE MISSING: \"" + name + "\"");
        cancelled = !tree.DoFileProgress(this, FSize, MCF_SOURCE_MISSING);
        return false;
    }
    std::unique_ptr<TZelFileStream> file = TZelFileStream::Create_to_read(name);
    std::unique_ptr<TStream> medium = GetMediaReadStream(rawStream);
    // Advanced before the comparison, so each return below has already counted the file.
    tree.AdvanceFileOpGlobal(FSize);
    if (!file || !file->Opened() || !medium) return false;
    if (file->GetSize() != FSize || medium->GetSize() != FSize) return false;
    if (FSize == 0) return true;
    // Without the full-compare flag, a file of this size or larger counts as equal once the sizes
    // agree; its bytes are not read.
    if (FSize >= kAlwaysFullUpTo && !(settings & COMPSETTING_FULL_COMPARE)) return true;
    std::vector<std::uint8_t> ours(kCheckBlock), theirs(kCheckBlock);
    // There is no seek here: both streams are read in step from where they were opened, so each
    // block must be read in full from both.
    for (std::int64_t done = 0; done < FSize; done += kCheckBlock) {
        const auto count =
            static_cast<std::int32_t>(std::min<std::int64_t>(kCheckBlock, FSize - done));
        if (ReadFully(*file, ours.data(), count) != count ||
            ReadFully(*medium, theirs.data(), count) != count ||
            !std::equal(ours.begin(), ours.begin() + count, theirs.begin()))
            return false;
    }
    return true;
}

bool TFileEntry::FileEquivalent(const TFileEntry* fe) const {
    // Files of different size cannot be equal, so this test saves reading them.
    if (!fe || fe->FSize != FSize) return false;
    // A file system error, such as a source that has vanished, counts as not equivalent and does
    // not reach the caller.
    try {
        return CompareFiles(FOriginalFilePath, fe->FOriginalFilePath) == FileComparison::Same;
    } catch (const std::filesystem::filesystem_error&) {
        return false;
    }
}

// Returns the number of files that differ or are missing. The walk follows the tree, so files
// found only in the compared folder are not counted.
std::int32_t TDirEntry::CompareToFolder(TStream* mediaStream, const std::string& compareFolder,
                                        ECompareSettings settings,
                                        std::vector<std::string>* report) {
    std::int32_t differences = 0;
    bool cancelled = false;
    for (const auto& file : FFileList) {
        // The name is appended directly, so compareFolder must already end with a delimiter; the
        // outer call and the recursion below both add it.
        const std::string name = compareFolder + Utf16ToUtf8(file->JolietName());
        if (file->CompareToFile(mediaStream, name, cancelled, settings, report)) continue;
        ++differences;
        if ((settings & COMPSETTING_ABORT_IF_DIFF) || cancelled) return differences;
    }
    for (const auto& dir : FDirList) {
        differences += dir->CompareToFolder(
            mediaStream, compareFolder + Utf16ToUtf8(dir->JolietName()) + "/", settings, report);
        // A difference found deeper down ends the walk here too, so with this flag the result is
        // at most 1.
        if ((settings & COMPSETTING_ABORT_IF_DIFF) && differences > 0) break;
    }
    return differences;
}

std::int32_t TImageTree::CompareToFolder(TStream* mediaStream, const std::string& compareFolder,
                                         ECompareSettings settings,
                                         std::vector<std::string>* report) {
    SetFileOpGlobal(0, FScannedFilestotalSize);
    return FRootDir->CompareToFolder(mediaStream, IncludeTrailingPathDelimiter(compareFolder),
                                     settings, report);
}

} // namespace pelvor
