// A VIDEO_TS folder of an image tree: its files are read wherever the tree takes their bytes
// from (the host's files, an image used as a source, or the medium the tree was read from),
// so the same folder answers alike from a host folder and from inside an image.
#pragma once

#include <memory>

#include "dvd/ifo/video_ts_folder.h"

namespace pelvor {

class TDirEntry;
class TFileEntry;
class TImageTree;

class TImageVideoTsFolder : public IVideoTsFolder {
public:
    // The folder (and its tree) must outlive this object.
    explicit TImageVideoTsFolder(const TDirEntry& Folder) : FFolder(Folder) {}

    std::optional<std::uint64_t> FileSize(std::string_view Name) const override;
    std::size_t ReadAt(std::string_view Name, std::uint64_t Offset,
                       std::span<std::uint8_t> Dest) const override;

private:
    const TFileEntry* FindFile(std::string_view Name) const;

    const TDirEntry& FFolder;
};

// The VIDEO_TS folder of an image's tree: the folder holding VIDEO_TS.IFO, or its backup
// VIDEO_TS.BUP where the IFO is missing; null when the tree holds neither. The tree must
// outlive the folder.
std::shared_ptr<const IVideoTsFolder> FindImageVideoTsFolder(const TImageTree* Tree);

} // namespace pelvor
