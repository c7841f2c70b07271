// A disc whose information files are damaged, read as libdvdread reads it: an IFO that is not
// good is read from its backup copy, so the feature stays the feature; a title set that
// neither copy gives is named, so that nobody converts a bonus believing it the feature. The
// disc is dvdauthor's, a 50 s feature (title set 1, a 300 Hz tone) beside a 31 s bonus (title
// set 2, 700 Hz) in small frames, spoilt as a folder (read through the folder, its
// VIDEO_TS.IFO, the title set's IFO and its VOB) and inside its genisoimage image.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "foundation/format.h"
#include "tests/common/scratch_folder.h"
#include "tests/dvd/ffmpeg_made_media.h"
#include "tests/dvd/tone_titles.h"
#include "tests/media/demuxed_packets.h"
#include "tests/media_encoding/quiet_runs.h"

namespace pelvor::test {
namespace damaged_ifo_disc_test {

#ifdef PELVOR_DVDTOOL
constexpr DiscTitle kFeature{50, 300};
constexpr DiscTitle kBonus{31, 700};

// The folder holding "disc" (its VIDEO_TS) and "disc.iso".
const fs::path& FeatureAndBonusDisc() {
    // Each title in a title set of its own.
    static const fs::path root = MakeMediaOnce("feature_and_bonus_sets_v1", [](const fs::path& f) {
        return ToneTitleDiscCommands(f, {{kFeature}, {kBonus}});
    });
    return root;
}

enum class EDamage { Zeroed, Truncated, Missing };

struct DamageKind {
    const char* name;
    EDamage damage;
};
constexpr DamageKind kDamages[] = {
    {"zeroed", EDamage::Zeroed}, {"truncated", EDamage::Truncated}, {"missing", EDamage::Missing}};

// As `dd if=/dev/zero bs=12288 count=1 conv=notrunc`, a cut to 1000 bytes, or removal.
void Spoil(const fs::path& file, EDamage damage) {
    switch (damage) {
    case EDamage::Zeroed: {
        FileBytes bytes = ReadFileBytes(file);
        bytes.resize(std::max<std::size_t>(bytes.size(), 12288));
        std::fill_n(bytes.begin(), 12288, 0);
        WriteFileBytes(file, bytes);
        break;
    }
    case EDamage::Truncated:
        fs::resize_file(file, 1000);
        break;
    case EDamage::Missing:
        fs::remove(file);
        break;
    }
}

// A copy of the disc folder in `scratch`, with each named file of its VIDEO_TS spoilt.
fs::path SpoiltFolder(const ScratchFolder& scratch, const std::string& name,
                      const std::vector<std::string>& files, EDamage damage) {
    const fs::path disc = scratch / name;
    fs::copy(FeatureAndBonusDisc() / "disc", disc, fs::copy_options::recursive);
    for (const std::string& file : files)
        Spoil(disc / "VIDEO_TS" / file, damage);
    return disc;
}

// A copy of the disc image with the sectors of the named files zeroed in place, as a
// scratched disc reads: each file's content is found in the image (an IFO before its backup,
// which holds the same bytes), `copies` times from the start.
fs::path SpoiltImage(const ScratchFolder& scratch, const std::string& name, const std::string& file,
                     int copies) {
    FileBytes image = ReadFileBytes(FeatureAndBonusDisc() / "disc.iso");
    const FileBytes content = ReadFileBytes(FeatureAndBonusDisc() / "disc" / "VIDEO_TS" / file);
    auto from = image.begin();
    for (int i = 0; i < copies; ++i) {
        const auto at = std::search(from, image.end(), content.begin(), content.end());
        EXPECT_NE(at, image.end()) << file << " copy " << i + 1 << " is not in the image";
        if (at == image.end()) break;
        from = std::fill_n(at, content.size(), 0);
    }
    const fs::path path = scratch / (name + ".iso");
    WriteFileBytes(path, image);
    return path;
}

struct Converted {
    int status = -1;
    std::string log;
    double seconds = 0;
    double tone_hz = 0;
};

// `pelvor-mediatool convert` of the disc into a WAV file, and what it holds.
Converted ConvertDisc(const fs::path& disc, const fs::path& output) {
    const Result run = RunPeer(std::string(PELVOR_MEDIATOOL) + " convert codec=pcm_s16le " +
                               Quote(disc) + " " + Quote(output));
    Converted converted{run.Status, run.Output};
    if (run.Status != 0) return converted;
    const std::vector<float> sound = DecodedAudioStream(output, "a:0");
    converted.seconds = double(sound.size()) / 48000;
    converted.tone_hz = ToneFrequency(sound, 48000);
    return converted;
}

int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The lines indented by two spaces at the start of a text, without the indent.
std::vector<std::string> IndentedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = text.find('\n');
    while (at != std::string::npos && text.compare(at + 1, 2, "  ") == 0) {
        const std::size_t end = text.find('\n', at + 1);
        lines.push_back(text.substr(at + 3, end == std::string::npos ? end : end - at - 3));
        at = end;
    }
    return lines;
}

void ExpectTitle(const Converted& converted, const DiscTitle& title) {
    EXPECT_EQ(converted.status, 0) << converted.log;
    EXPECT_NEAR(converted.seconds, title.seconds, 0.1);
    EXPECT_NEAR(converted.tone_hz, title.tone_hz, 5);
}

// Every damage kind of an information file, its backup whole: each folder (and through its
// VIDEO_TS.IFO) and the image lists the titles lsdvd lists, classifies the 50 s title as the
// main feature, and lists, opens and probes it as a prototype name (the comparison script).
class DamagedIfoDiscFile : public ::testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(EachInformationFile, DamagedIfoDiscFile,
                         ::testing::Values("VTS_01_0.IFO", "VIDEO_TS.IFO"), [](const auto& info) {
                             return std::string(info.param) == "VIDEO_TS.IFO" ? "Manager"
                                                                              : "TitleSet";
                         });

TEST_P(DamagedIfoDiscFile, ABackupStandsForIt) {
    const std::string file = GetParam();
    const ScratchFolder scratch;
    std::string inputs;
    for (const DamageKind& kind : kDamages)
        inputs += " " + Quote(SpoiltFolder(scratch, kind.name, {file}, kind.damage));
    // genisoimage refuses a folder with a damaged manager: the image is spoilt after.
    inputs += " " + Quote(SpoiltImage(scratch, "image", file, 1));
    const Result compared =
        RunPeer(std::string(PELVOR_COMPARE_TITLES) + " " + Quote(PELVOR_DVDTOOL) + inputs);
    EXPECT_EQ(compared.Status, 0) << compared.Output;
}

// What `pelvor-mediatool convert` makes of the damaged disc by each road a user may name it by:
// the disc's folder, its VIDEO_TS.IFO or its image convert the disc's first listed title; the
// title set's IFO and its VOB convert that set's first title. Every road reads a damaged IFO
// through its backup and says so once, and names a lost title set once; a VOB whose set is
// lost is read as a plain program stream, and a lost set's IFO is refused. A disc whose lost
// set is larger than the title it would convert (the feature's set, the bonus left) is
// refused as a whole, naming the titles still readable, each of which converts by its name.
// Without both copies of the manager the titles are found by their files, and that is said.
TEST(DamagedIfoDisc, EveryRoadConvertsTheSameTitleAndSaysWhatItRead) {
    const ScratchFolder scratch;
    const std::string backup_read = "DVD: VTS_01_0.IFO is missing or damaged; its backup "
                                    "VTS_01_0.BUP is read";
    const std::string manager_backup_read = "DVD: VIDEO_TS.IFO is missing or damaged; its backup "
                                            "VIDEO_TS.BUP is read";
    const std::string set_lost = "DVD: title set 1 cannot be read";
    const std::string feature_lost = "title set 1 cannot be read and may hold the disc's main "
                                     "feature; the titles still readable convert by their names:";
    const std::string manager_lost = "DVD: neither VIDEO_TS.IFO nor VIDEO_TS.BUP is a good "
                                     "information file";
    const std::string plain_vob = "is read as a plain program stream";
    struct Damaged {
        fs::path folder, image;
    };
    const Damaged set_ifo{SpoiltFolder(scratch, "set_ifo", {"VTS_01_0.IFO"}, EDamage::Zeroed),
                          SpoiltImage(scratch, "set_ifo", "VTS_01_0.IFO", 1)};
    const Damaged manager{SpoiltFolder(scratch, "manager", {"VIDEO_TS.IFO"}, EDamage::Zeroed),
                          SpoiltImage(scratch, "manager", "VIDEO_TS.IFO", 1)};
    const Damaged set_lost_disc{
        SpoiltFolder(scratch, "lost", {"VTS_01_0.IFO", "VTS_01_0.BUP"}, EDamage::Zeroed),
        SpoiltImage(scratch, "lost", "VTS_01_0.IFO", 2)};
    const Damaged manager_lost_disc{
        SpoiltFolder(scratch, "manager_lost", {"VIDEO_TS.IFO", "VIDEO_TS.BUP"}, EDamage::Zeroed),
        SpoiltImage(scratch, "manager_lost", "VIDEO_TS.IFO", 2)};
    const auto folder = [](const Damaged& d) { return d.folder; };
    const auto manager_ifo = [](const Damaged& d) { return d.folder / "VIDEO_TS/VIDEO_TS.IFO"; };
    const auto set_ifo_file = [](const Damaged& d) { return d.folder / "VIDEO_TS/VTS_01_0.IFO"; };
    const auto vob = [](const Damaged& d) { return d.folder / "VIDEO_TS/VTS_01_1.VOB"; };
    const auto image = [](const Damaged& d) { return d.image; };
    const struct {
        const char* what;
        const Damaged& disc;
        std::function<fs::path(const Damaged&)> road;
        const DiscTitle* title; // none: refused
        std::vector<std::string> lines;
    } cases[] = {
        {"set's IFO damaged, folder", set_ifo, folder, &kFeature, {backup_read}},
        {"set's IFO damaged, VIDEO_TS.IFO", set_ifo, manager_ifo, &kFeature, {backup_read}},
        {"set's IFO damaged, VTS IFO", set_ifo, set_ifo_file, &kFeature, {backup_read}},
        {"set's IFO damaged, VOB", set_ifo, vob, &kFeature, {backup_read}},
        {"set's IFO damaged, image", set_ifo, image, &kFeature, {backup_read}},
        {"manager damaged, folder", manager, folder, &kFeature, {manager_backup_read}},
        {"manager damaged, image", manager, image, &kFeature, {manager_backup_read}},
        {"set lost, folder", set_lost_disc, folder, nullptr, {set_lost, feature_lost}},
        {"set lost, VIDEO_TS.IFO", set_lost_disc, manager_ifo, nullptr, {set_lost, feature_lost}},
        {"set lost, VTS IFO", set_lost_disc, set_ifo_file, nullptr, {set_lost}},
        {"set lost, VOB", set_lost_disc, vob, &kFeature, {set_lost, plain_vob}},
        {"set lost, image", set_lost_disc, image, nullptr, {set_lost, feature_lost}},
        {"manager lost, folder", manager_lost_disc, folder, &kFeature, {manager_lost}},
        {"manager lost, VIDEO_TS.IFO", manager_lost_disc, manager_ifo, &kFeature, {manager_lost}},
        {"manager lost, image", manager_lost_disc, image, &kFeature, {manager_lost}},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Converted converted =
            ConvertDisc(c.road(c.disc), scratch / Format("road%d.wav", row++));
        if (c.title)
            ExpectTitle(converted, *c.title);
        else
            EXPECT_EQ(converted.status, 1) << converted.log;
        for (const std::string& line : c.lines)
            EXPECT_EQ(Occurrences(converted.log, line), 1) << line << "\n" << converted.log;
        if (c.lines.front() != backup_read) {
            EXPECT_EQ(Occurrences(converted.log, backup_read), 0) << converted.log;
        }
        // Each title the refusal names converts by that name: here the bonus, alone.
        if (const std::size_t at = converted.log.find(feature_lost); at != std::string::npos) {
            const std::vector<std::string> named =
                IndentedLines(converted.log.substr(at + feature_lost.size()));
            ASSERT_EQ(named.size(), 1u) << converted.log;
            ExpectTitle(ConvertDisc(named.front(), scratch / Format("named%d.wav", row)), kBonus);
        }
    }
}

// Both copies of title set 1's information file damaged or missing (also with the manager's
// two copies damaged, where the folder is searched for title sets): `titles` and `classify`
// name the lost set beside what is left.
TEST(DamagedIfoDisc, ATitleSetNeitherCopyGivesIsNamed) {
    const ScratchFolder scratch;
    const std::vector<std::string> set1 = {"VTS_01_0.IFO", "VTS_01_0.BUP"};
    const std::vector<std::string> manager_and_set1 = {"VIDEO_TS.IFO", "VIDEO_TS.BUP",
                                                       "VTS_01_0.IFO", "VTS_01_0.BUP"};
    const std::string lost_log = "title set 1 cannot be read";
    const struct {
        const char* what;
        fs::path disc;
    } cases[] = {
        {"both zeroed", SpoiltFolder(scratch, "zeroed", set1, EDamage::Zeroed)},
        {"both missing", SpoiltFolder(scratch, "missing", set1, EDamage::Missing)},
        {"manager too", SpoiltFolder(scratch, "manager", manager_and_set1, EDamage::Zeroed)},
        {"image", SpoiltImage(scratch, "image", "VTS_01_0.IFO", 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result titles = RunPeer(std::string(PELVOR_DVDTOOL) + " titles " + Quote(c.disc));
        EXPECT_EQ(titles.Status, 0) << titles.Output;
        EXPECT_NE(titles.Output.find("\nlost set 1\n"), std::string::npos) << titles.Output;
        EXPECT_NE(titles.Output.find(lost_log), std::string::npos) << titles.Output;
        EXPECT_NE(titles.Output.find("title 1 set 2 "), std::string::npos) << titles.Output;
        EXPECT_EQ(titles.Output.find(" set 1 chain"), std::string::npos) << titles.Output;
        const Result classified =
            RunPeer(std::string(PELVOR_DVDTOOL) + " classify " + Quote(c.disc));
        EXPECT_EQ(classified.Status, 0) << classified.Output;
        EXPECT_NE(classified.Output.find("\nlost set 1\n"), std::string::npos) << classified.Output;
    }
}

// `list` and `group` say a lost manager, or a lost title set, once, in the words the other
// roads use; `group` names the lost set beside what is left. The intact disc says neither.
TEST(DamagedIfoDisc, ListAndGroupSayALostManagerOrTitleSetOnce) {
    const ScratchFolder scratch;
    const std::string manager_lost = "DVD: neither VIDEO_TS.IFO nor VIDEO_TS.BUP is a good "
                                     "information file: the disc's menus and title order are "
                                     "lost, and its title sets are found by their files";
    const std::string set_lost = "DVD: title set 1 cannot be read: neither VTS_01_0.IFO nor "
                                 "VTS_01_0.BUP is a good information file";
    const fs::path intact = scratch / "intact";
    fs::copy(FeatureAndBonusDisc() / "disc", intact, fs::copy_options::recursive);
    const struct {
        const char* what;
        fs::path disc;
        std::vector<std::string> lines;
    } cases[] = {
        {"healthy", intact, {}},
        {"manager lost",
         SpoiltFolder(scratch, "manager", {"VIDEO_TS.IFO", "VIDEO_TS.BUP"}, EDamage::Zeroed),
         {manager_lost}},
        {"set lost",
         SpoiltFolder(scratch, "set", {"VTS_01_0.IFO", "VTS_01_0.BUP"}, EDamage::Missing),
         {set_lost}},
    };
    for (const auto& c : cases)
        for (const char* tool : {"list", "group"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + tool);
            const Result run =
                RunPeer(std::string(PELVOR_DVDTOOL) + " " + tool + " " + Quote(c.disc));
            EXPECT_EQ(run.Status, 0) << run.Output;
            for (const std::string& line : {manager_lost, set_lost}) {
                const int said = std::ranges::count(c.lines, line) > 0 ? 1 : 0;
                EXPECT_EQ(Occurrences(run.Output, line), said) << line << "\n" << run.Output;
            }
            const bool names_set = c.lines.size() == 1 && c.lines.front() == set_lost;
            if (std::string(tool) == "group") {
                EXPECT_EQ(run.Output.find("\nlost set 1\n") != std::string::npos, names_set)
                    << run.Output;
            }
        }
}
#endif

} // namespace damaged_ifo_disc_test
} // namespace pelvor::test
