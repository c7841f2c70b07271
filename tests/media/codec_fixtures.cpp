/*
 * Makes four short media files with the ffmpeg program and hands out their paths. A function-local
 * static runs the making on the first call in a process, and later calls return the same struct.
 * MakeOnceUnderLock guards the making by the root folder.
 */
#include "tests/media/codec_fixtures.h"

#include <fstream>

#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"
#include "tests/media/media_fixtures.h"

namespace pelvor::test {

namespace fs = std::filesystem;

const CodecFixtures& CodecFiles() {
    static const CodecFixtures files = [] {
        // Bump the name when the made content changes, so stale files are not reused.
        const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "codec-fixtures-v1";
        const CodecFixtures f{root / "mpeg2.mkv", root / "mpeg4.mkv", root / "tone24.flac",
                              root / "surround.ts"};
        MakeOnceUnderLock(root, [&](const fs::path&) {
            // Clears what an interrupted earlier run may have left.
            fs::remove_all(root);
            fs::create_directories(root);
            const std::string ffmpeg = "ffmpeg -nostdin -y -v error ";
            const std::string video = "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 ";
            const std::string tone = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 ";
            PeerOutput(ffmpeg + video + "-c:v mpeg2video -bf 2 -g 12 " + Quote(f.mpeg2));
            PeerOutput(ffmpeg + video + "-c:v mpeg4 -bf 2 -g 12 " + Quote(f.mpeg4));
            // The flac encoder takes 24-bit samples in s32 form.
            PeerOutput(ffmpeg + tone + "-ac 2 -c:a flac -sample_fmt s32 " + Quote(f.flac24));
            PeerOutput(ffmpeg + tone + "-ac 6 -c:a ac3 -b:a 192k -metadata:s:a:0 language=eng " +
                       Quote(f.ac3));
            // Written last, so it is missing if the making was cut short.
            std::ofstream(root / "complete") << "made\n";
        });
        return f;
    }();
    return files;
}

} // namespace pelvor::test
