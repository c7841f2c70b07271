#include "tools/common/media_libraries.h"

#include "dvd/adapter/file_prototype_manager.h"
#include "dvd/demux/dvd_demuxer.h"
#include "media/codec_registry.h"
#include "media/ffmpeg_loader.h"

namespace pelvor {

void StartMediaLibraries() {
    RegisterDvdDemuxer();
    RegisterDiscTitleAdapter();
    LoadFFmpegLibraries();
    // Registered at the libraries' first loading; again for a run in the tests' process, which
    // finds them loaded and our items taken aside (tools/common/kept_registrations.h).
    RegisterOwnItemTable();
}

} // namespace pelvor
