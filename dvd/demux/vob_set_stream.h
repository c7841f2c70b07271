// A title set's VOB files (VTS_nn_1.VOB on) of a VIDEO_TS folder read as one stream: how the
// DVD title demuxer reads a title set inside a disc image, whose files have no host path.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dvd/ifo/video_ts_folder.h"
#include "storage/stream.h"

namespace pelvor {

class TVobSetStream : public TStream {
public:
    // `owner` keeps alive what the folder reads from (an image tree).
    TVobSetStream(std::shared_ptr<const IVideoTsFolder> folder, int title_set,
                  std::shared_ptr<const void> owner);

    const std::vector<std::string>& member_names() const { return FNames; }

    std::int32_t Read(void* Buffer, std::int32_t Count) override;
    std::int32_t Write(const void* Buffer, std::int32_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(std::int64_t NewSize) override;
    std::int64_t GetSize() override { return FSize; }

private:
    std::shared_ptr<const IVideoTsFolder> FFolder;
    std::shared_ptr<const void> FOwner;
    std::vector<std::string> FNames;
    std::vector<std::int64_t> FStarts; // of each member in the stream, then the end
    std::int64_t FSize = 0;
    std::int64_t FPosition = 0;
};

} // namespace pelvor
