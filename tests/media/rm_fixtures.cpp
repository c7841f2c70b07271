/*
 * Encodes one-second RealMedia clips with the ffmpeg command line and hands out their paths. The
 * first call to MadeRmFixtures fills a function-local static, so later calls in the process return
 * the same object. The encoding runs inside MakeOnceUnderLock on one folder of the build tree.
 */
#include "tests/media/rm_fixtures.h"

#include <fstream>
#include <string>

#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"
#include "tests/media/media_fixtures.h"

namespace pelvor::test {

namespace {

namespace fs = std::filesystem;

// `audio` is a lavfi source and `codecs` the encoder options. Both go into the command unquoted,
// so they must already be valid there; only the output path is quoted.
void MakeRm(const std::string& audio, const std::string& codecs, const fs::path& output) {
    PeerOutput("ffmpeg -nostdin -y -v error -f lavfi -i testsrc=size=176x144:rate=25:duration=1 "
               "-f lavfi -i " +
               audio + " " + codecs + " " + Quote(output));
}

} // namespace

const RmFixtures& MadeRmFixtures() {
    static const RmFixtures fixtures = [] {
        const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "rm-fixtures-v1";
        RmFixtures f;
        f.rv10_144 = root / "rv10_144.rm";
        f.rv20_ac3 = root / "rv20_ac3.rm";
        f.rv20_aac = root / "rv20_aac.rm";
        f.rv20_aac_22050 = root / "rv20_aac_22050.rm";
        // The paths are set before this call, because the lambda encodes into them through `f`.
        // Clearing the folder first removes leftovers of a run that stopped halfway.
        MakeOnceUnderLock(root, [&](const fs::path& folder) {
            fs::remove_all(folder);
            fs::create_directories(folder);
            const std::string tone = "sine=frequency=440:duration=1:sample_rate=";
            MakeRm(tone + "8000", "-c:v rv10 -c:a real_144", f.rv10_144);
            MakeRm(tone + "48000", "-c:v rv20 -c:a ac3 -ac 2", f.rv20_ac3);
            MakeRm(tone + "44100", "-c:v rv20 -c:a aac", f.rv20_aac);
            MakeRm(tone + "22050", "-c:v rv20 -c:a aac -ac 2", f.rv20_aac_22050);
            // Written last, after the four encodes.
            std::ofstream(folder / "complete") << "rm-fixtures-v1\n";
        });
        return f;
    }();
    return fixtures;
}

} // namespace pelvor::test
