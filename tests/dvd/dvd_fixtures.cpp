#include "dvd_fixtures.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "interleaved_angle_disc.h"
#include "own_ifo_discs.h"
#include "tests/common/made_once.h"
#include "tests/media_conversion/number_bars.h"

namespace pelvor::testing {
namespace {

namespace fs = std::filesystem;

// Bump when the authored content changes, so stale folders are not reused.
constexpr const char* FixtureVersion = "dvd-fixtures-v6";

fs::path FixtureRoot() {
    return fs::path(PELVOR_BINARY_DIR) / "tests" / FixtureVersion;
}

// A title set of one title with chapters, played once: the plainest disc.
constexpr const char* OneTitleSetXml = R"(<dvdauthor dest="%DEST%">
  <vmgm/>
  <titleset>
    <titles>
      <video format="%FORMAT%"/>
      <pgc><vob file="%CLIP%" chapters="0,0:01"/></pgc>
    </titles>
  </titleset>
</dvdauthor>
)";

// Menus in the manager and a title set, several titles and title sets, and commands.
constexpr const char* SeveralTitleSetsXml = R"(<dvdauthor dest="%DEST%">
  <vmgm>
    <menus>
      <video format="%FORMAT%"/>
      <pgc entry="title"><vob file="%CLIP%"/><post>jump title 1;</post></pgc>
    </menus>
  </vmgm>
  <titleset>
    <menus>
      <video format="%FORMAT%"/>
      <pgc entry="root"><vob file="%CLIP%"/><post>jump title 2;</post></pgc>
    </menus>
    <titles>
      <video format="%FORMAT%"/>
      <pgc><vob file="%CLIP%" chapters="0,0:01"/><post>call menu;</post></pgc>
      <pgc><vob file="%CLIP%"/><vob file="%CLIP%"/><post>g1=5; jump title 1;</post></pgc>
    </titles>
  </titleset>
  <titleset>
    <titles>
      <video format="%FORMAT%"/>
      <pgc><vob file="%CLIP%" chapters="0,0:01"/></pgc>
    </titles>
  </titleset>
</dvdauthor>
)";

// A 16:9 title set with two audio and two sub-picture languages: one title of three cells,
// two chapters over them and a still after the last, and one plain title.
constexpr const char* WideCellsXml = R"(<dvdauthor dest="%DEST%">
  <vmgm/>
  <titleset>
    <titles>
      <video format="pal" aspect="16:9"/>
      <audio lang="en"/><audio lang="de"/>
      <subpicture lang="en"/><subpicture lang="fr"/>
      <pgc>
        <vob file="%CLIP%">
          <cell start="0" end="0.5" chapter="1"/><cell start="0.5" end="1"/>
          <cell start="1" chapter="1" pause="2"/>
        </vob>
      </pgc>
      <pgc><vob file="%CLIP%" chapters="0,0:01"/></pgc>
    </titles>
  </titleset>
</dvdauthor>
)";

// The cells our own IFOs share out: one chain playing clips of 40, 20, 20 and 10 s. The
// second 20 s clip (%CLIP%) is the first under another name: dvdauthor plays a file named
// twice from one VOB.
constexpr const char* OwnCellsXml = R"(<dvdauthor dest="%DEST%">
  <vmgm/>
  <titleset>
    <titles>
      <video format="pal"/><audio lang="en"/>
      <pgc><vob file="%40%"/><vob file="%20%"/><vob file="%CLIP%"/><vob file="%10%"/></pgc>
    </titles>
  </titleset>
</dvdauthor>
)";

// Chains over those cells (40, 20, 20', 10 s): a title with a part no title plays; a title
// beside a version of it where a 10 s cell stands for a 20 s one; two titles of equal length
// sharing their first cell (angles); a title with an angle block of the two 20 s cells, and
// one where that block is most of the title (a player plays one angle: 30 s).
struct OwnDisc {
    const char* name;
    std::vector<OwnChain> chains;
};

const std::vector<OwnDisc>& OwnDiscs() {
    static const std::vector<OwnDisc> discs = {
        {"own_part", {{{{0}, {1}}}, {{{0}}, false}}},
        {"own_versions", {{{{0}, {1}, {2}}}, {{{0}, {3}, {2}}}}},
        {"own_angles", {{{{0}, {1}}}, {{{0}, {2}}}}},
        {"own_angle_block", {{{{0}, {1, 1}, {2, 3}, {3}}}}},
        {"own_angle_long_block", {{{{1, 1}, {2, 3}, {3}}}}},
    };
    return discs;
}

// A title of four clips, a VOB each: a clip, the two angles of a block, a clip.
constexpr const char* AngleCellsXml = R"(<dvdauthor dest="%DEST%">
  <vmgm/>
  <titleset>
    <titles>
      <video format="pal"/><audio lang="en"/>
      <pgc><vob file="%BEFORE%"/><vob file="%ANGLE1%"/><vob file="%ANGLE2%"/><vob file="%AFTER%"/></pgc>
    </titles>
  </titleset>
</dvdauthor>
)";

// Discs with a real interleaved angle block: the seconds before, in and after it. Either
// angle plays 35 s; the block is shorter than half of that, or longer (the angles summed make
// 40 s and 60 s). Angle 1's path is numbered from picture 0 on, angle 2 from
// kAngleTwoFirstPicture. Units of two VOBUs, as pressed discs interleave a second or so.
constexpr int kAngleTwoFirstPicture = 20000;
struct InterleavedDisc {
    const char* name;
    int before, block, after;
};
constexpr InterleavedDisc kInterleavedDiscs[] = {{"ilvu_angle_block", 20, 5, 10},
                                                 {"ilvu_angle_long_block", 5, 25, 5}};
constexpr std::size_t kUnitVobus = 2;

// Titles long enough for the title analysis, from clips of %S seconds (%S_WIDE: 16:9): a
// feature, a bonus and a title too short to keep; two episodes; a 4:3 title beside a 16:9
// one of its length, each in a title set of its own.
constexpr const char* FeaturesXml = R"(<dvdauthor dest="%DEST%">
  <vmgm/>
  <titleset>
    <titles>
      <video format="pal"/><audio lang="en"/>
      <pgc><vob file="%100%"/></pgc>
      <pgc><vob file="%60%"/></pgc>
      <pgc><vob file="%10%"/></pgc>
    </titles>
  </titleset>
</dvdauthor>
)";
constexpr const char* EpisodesXml = R"(<dvdauthor dest="%DEST%">
  <vmgm/>
  <titleset>
    <titles>
      <video format="pal"/><audio lang="en"/>
      <pgc><vob file="%100%"/></pgc>
      <pgc><vob file="%70%"/></pgc>
    </titles>
  </titleset>
</dvdauthor>
)";
constexpr const char* AspectsXml = R"(<dvdauthor dest="%DEST%">
  <vmgm/>
  <titleset>
    <titles>
      <video format="pal"/><audio lang="en"/>
      <pgc><vob file="%100%"/></pgc>
    </titles>
  </titleset>
  <titleset>
    <titles>
      <video format="pal" aspect="16:9"/><audio lang="en"/>
      <pgc><vob file="%100_WIDE%"/></pgc>
    </titles>
  </titleset>
</dvdauthor>
)";

std::string Replace(std::string text, const std::string& key, const std::string& value) {
    for (std::size_t at; (at = text.find(key)) != std::string::npos;)
        text.replace(at, key.size(), value);
    return text;
}

void Require(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error("DVD fixture: " + what);
}

void Author(const fs::path& root, const std::string& name, const char* xml, bool pal,
            const fs::path& clip) {
    const fs::path dest = root / name;
    const fs::path xmlFile = root / (name + ".xml");
    std::string text = Replace(xml, "%DEST%", dest.string());
    text = Replace(text, "%FORMAT%", pal ? "pal" : "ntsc");
    text = Replace(text, "%CLIP%", clip.string());
    std::ofstream(xmlFile) << text;
    Require(RunCommand(std::string("VIDEO_FORMAT=") + (pal ? "PAL" : "NTSC") + " dvdauthor -x '" +
                           xmlFile.string() + "'",
                       root / (name + ".log")) == 0,
            "dvdauthor failed for " + name + " (see " + (root / (name + ".log")).string() + ")");
}

void MakeClip(const fs::path& clip, bool pal) {
    const std::string target = pal ? "pal-dvd" : "ntsc-dvd";
    const std::string command = "ffmpeg -nostdin -y -f lavfi -i testsrc=duration=2:rate=" +
                                std::string(pal ? "25" : "30000/1001") +
                                " -f lavfi -i sine=duration=2 -target " + target + " -t 2 '" +
                                clip.string() + "'";
    Require(RunCommand(command, clip.string() + ".log") == 0, "ffmpeg failed for " + clip.string());
}

// A PAL clip with AC-3, MP2 and LPCM audio and a sub-picture stream added by spumux: the
// streams a VOB's private and MPEG audio packets can carry.
void MakeStreamsClip(const fs::path& root, const fs::path& clip) {
    const fs::path plain = root / "streams_plain.mpg";
    Require(RunCommand("ffmpeg -nostdin -y -f lavfi -i testsrc=duration=2:rate=25 -f lavfi -i "
                       "sine=duration=2 -f lavfi -i sine=duration=2:frequency=880 -f lavfi -i "
                       "sine=duration=2:frequency=220 -map 0 -map 1 -map 2 -map 3 -target pal-dvd "
                       "-c:a:0 ac3 -c:a:1 mp2 -b:a:1 192k -c:a:2 pcm_s16be -ar 48000 -t 2 '" +
                           plain.string() + "'",
                       plain.string() + ".log") == 0,
            "ffmpeg failed for " + plain.string());
    const fs::path picture = root / "subpicture.png";
    Require(RunCommand("ffmpeg -nostdin -y -f lavfi -i color=c=red:s=64x32 -frames:v 1 -pix_fmt "
                       "rgba '" +
                       picture.string() + "'") == 0,
            "ffmpeg failed for " + picture.string());
    const fs::path xml = root / "subpicture.xml";
    std::ofstream(xml) << "<subpictures><stream><spu start=\"00:00:00.00\" end=\"00:00:01.50\" "
                          "image=\""
                       << picture.string()
                       << "\" xoffset=\"100\" yoffset=\"100\"/></stream></subpictures>\n";
    // The subshell keeps the clip as spumux's output; the log takes what it reports.
    Require(RunCommand("(spumux -m dvd '" + xml.string() + "' <'" + plain.string() + "' >'" +
                           clip.string() + "')",
                       clip.string() + ".log") == 0,
            "spumux failed for " + clip.string());
}

// A 16:9 PAL clip with AC-3 and MP2 audio and two sub-picture streams added by spumux, from
// the picture MakeStreamsClip describes.
void MakeWideClip(const fs::path& root, const fs::path& clip) {
    const fs::path plain = root / "wide_plain.mpg";
    Require(
        RunCommand("ffmpeg -nostdin -y -f lavfi -i testsrc=duration=2:rate=25 -f lavfi -i "
                   "sine=duration=2 -f lavfi -i sine=duration=2:frequency=880 -map 0 -map 1 "
                   "-map 2 -target pal-dvd -aspect 16:9 -c:a:0 ac3 -c:a:1 mp2 -b:a:1 192k -t 2 '" +
                       plain.string() + "'",
                   plain.string() + ".log") == 0,
        "ffmpeg failed for " + plain.string());
    const fs::path xml = root / "subpicture.xml";
    const fs::path first = root / "wide_sub0.mpg";
    Require(RunCommand("(spumux -m dvd -s 0 '" + xml.string() + "' <'" + plain.string() + "' >'" +
                           first.string() + "')",
                       first.string() + ".log") == 0 &&
                RunCommand("(spumux -m dvd -s 1 '" + xml.string() + "' <'" + first.string() +
                               "' >'" + clip.string() + "')",
                           clip.string() + ".log") == 0,
            "spumux failed for " + clip.string());
}

// An NTSC clip with linear PCM audio.
void MakeLpcmClip(const fs::path& clip) {
    Require(RunCommand("ffmpeg -nostdin -y -f lavfi -i testsrc=duration=2:rate=30000/1001 -f lavfi "
                       "-i sine=duration=2 -target ntsc-dvd -c:a pcm_s16be -ar 48000 -t 2 '" +
                           clip.string() + "'",
                       clip.string() + ".log") == 0,
            "ffmpeg failed for " + clip.string());
}

// Half-D1 PAL clips of the given lengths at a low bit rate, "%<seconds>%" in `xml` naming
// each, and a full-size 16:9 one of 100 s ("%100_WIDE%").
std::string WithLongClips(const fs::path& root, std::string xml) {
    for (const char* seconds : {"100", "70", "60", "40", "20", "10", "100_WIDE"}) {
        const std::string name = seconds;
        const bool wide = name.ends_with("_WIDE");
        const std::string length = wide ? "100" : name;
        const fs::path clip = root / ("long" + name + ".mpg");
        if (!fs::exists(clip))
            Require(RunCommand("ffmpeg -nostdin -y -f lavfi -i testsrc=duration=" + length +
                                   ":rate=25 -f lavfi -i sine=duration=" + length +
                                   " -target pal-dvd -b:v 300k -maxrate 600k "
                                   "-bufsize 224k -c:a ac3 -b:a 64k" +
                                   (wide ? " -aspect 16:9" : " -s 352x576") + " -t " + length +
                                   " '" + clip.string() + "'",
                               clip.string() + ".log") == 0,
                    "ffmpeg failed for " + clip.string());
        xml = Replace(xml, "%" + name + "%", clip.string());
    }
    if (!fs::exists(root / "long20_again.mpg"))
        fs::create_hard_link(root / "long20.mpg", root / "long20_again.mpg");
    return xml;
}

// A numbered 352x288 clip of `seconds`, its first picture numbered `first`.
void MakeNumberedClip(const fs::path& clip, int seconds, int first) {
    const std::string length = std::to_string(seconds);
    Require(RunCommand("ffmpeg -nostdin -y -f lavfi -i color=gray:size=352x288:rate=25:duration=" +
                           length + " -f lavfi -i sine=d=" + length +
                           test::WithNumberBars(" -vf {bars" + std::to_string(first) + "}") +
                           " -target pal-dvd -s 352x288 -b:v 300k -threads 1 -c:a ac3 -b:a 64k '" +
                           clip.string() + "'",
                       clip.string() + ".log") == 0,
            "ffmpeg failed for " + clip.string());
}

void MakeInterleavedDisc(const fs::path& root, const InterleavedDisc& disc) {
    const std::string name = disc.name;
    const std::pair<const char*, std::pair<int, int>> clips[] = {
        {"%BEFORE%", {disc.before, 0}},
        {"%ANGLE1%", {disc.block, disc.before * 25}},
        {"%ANGLE2%", {disc.block, kAngleTwoFirstPicture}},
        {"%AFTER%", {disc.after, (disc.before + disc.block) * 25}}};
    std::string xml = AngleCellsXml;
    for (const auto& [key, clip] : clips) {
        const fs::path file =
            root / (name + "_" + std::string(key).substr(1, std::strlen(key) - 2) + ".mpg");
        MakeNumberedClip(file, clip.first, clip.second);
        xml = Replace(xml, key, file.string());
    }
    Author(root, name + "_cells", xml.c_str(), true, {});
    BuildInterleavedAngleDisc(root / (name + "_cells") / "VIDEO_TS", root / name, kUnitVobus);
}

// The image genisoimage packs of a fixture's disc folder.
void PackImage(const fs::path& root, const std::string& name) {
    Require(RunCommand("genisoimage -quiet -dvd-video -o '" + (root / (name + ".iso")).string() +
                           "' '" + (root / name).string() + "'",
                       root / (name + ".iso.log")) == 0,
            "genisoimage failed for " + name);
}

// The authored discs: name, title sets, PAL.
struct FixtureShape {
    const char* name;
    int titleSets;
    bool pal;
};
constexpr FixtureShape kFixtureShapes[] = {
    {"pal_one", 1, true},
    {"ntsc_one", 1, false},
    {"pal_several", 2, true},
    {"ntsc_several", 2, false},
    {"pal_streams", 1, true},
    {"pal_wide_cells", 1, true},
    {"ntsc_lpcm", 1, false},
    {"pal_features", 1, true},
    {"pal_episodes", 1, true},
    {"pal_aspects", 2, true},
    {"own_part", 1, true},
    {"own_versions", 1, true},
    {"own_angles", 1, true},
    {"own_angle_block", 1, true},
    {"own_angle_long_block", 1, true},
    {"ilvu_angle_block", 1, true},
    {"ilvu_angle_long_block", 1, true},
};

std::vector<DvdFixture> Describe(const fs::path& root) {
    std::vector<DvdFixture> fixtures;
    for (const FixtureShape& shape : kFixtureShapes)
        fixtures.push_back(DvdFixture{shape.name, root / shape.name / "VIDEO_TS",
                                      root / (std::string(shape.name) + ".iso"), shape.titleSets,
                                      shape.pal});
    return fixtures;
}

void AuthorAll(const fs::path& root) {
    fs::remove_all(root);
    fs::create_directories(root);
    for (const bool pal : {true, false}) {
        const fs::path clip = root / (pal ? "pal.mpg" : "ntsc.mpg");
        MakeClip(clip, pal);
        const std::string standard = pal ? "pal" : "ntsc";
        Author(root, standard + "_one", OneTitleSetXml, pal, clip);
        Author(root, standard + "_several", SeveralTitleSetsXml, pal, clip);
    }
    const fs::path streamsClip = root / "streams.mpg";
    MakeStreamsClip(root, streamsClip);
    Author(root, "pal_streams", OneTitleSetXml, true, streamsClip);
    const fs::path wideClip = root / "wide.mpg";
    MakeWideClip(root, wideClip);
    Author(root, "pal_wide_cells", WideCellsXml, true, wideClip);
    const fs::path lpcmClip = root / "lpcm.mpg";
    MakeLpcmClip(lpcmClip);
    Author(root, "ntsc_lpcm", OneTitleSetXml, false, lpcmClip);
    for (const auto& [name, xml] :
         {std::pair{"pal_features", FeaturesXml}, std::pair{"pal_episodes", EpisodesXml},
          std::pair{"pal_aspects", AspectsXml}, std::pair{"own_cells", OwnCellsXml}}) {
        const std::string text = WithLongClips(root, xml);
        Author(root, name, text.c_str(), true, root / "long20_again.mpg");
    }
    for (const OwnDisc& disc : OwnDiscs())
        BuildOwnIfoDisc(root / "own_cells" / "VIDEO_TS", root / disc.name, disc.chains);
    for (const InterleavedDisc& disc : kInterleavedDiscs)
        MakeInterleavedDisc(root, disc);
    for (const DvdFixture& fixture : Describe(root))
        PackImage(root, fixture.name);
    std::ofstream(root / "complete") << FixtureVersion;
}

} // namespace

int RunCommand(const std::string& command, const fs::path& log) {
    const std::string redirected =
        log.empty() ? command + " >/dev/null 2>&1" : command + " >'" + log.string() + "' 2>&1";
    const int status = std::system(redirected.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string CommandOutput(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return output;
    std::array<char, 4096> buffer;
    for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        output.append(buffer.data(), n);
    const int result = pclose(pipe);
    if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return output;
}

const std::vector<DvdFixture>& AuthoredDvds() {
    static const std::vector<DvdFixture> fixtures = [] {
        const fs::path root = FixtureRoot();
        test::MakeOnceUnderLock(root, AuthorAll);
        return Describe(root);
    }();
    return fixtures;
}

const std::vector<std::string>& AuthoredDvdNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const FixtureShape& shape : kFixtureShapes)
            all.push_back(shape.name);
        return all;
    }();
    return names;
}

const DvdFixture& AuthoredDvd(const std::string& name) {
    for (const DvdFixture& f : AuthoredDvds())
        if (f.name == name) return f;
    throw std::runtime_error("no DVD fixture " + name);
}

} // namespace pelvor::testing
