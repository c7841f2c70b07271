// Custom profile files: saving and loading through the declared properties, the names new
// files get, the folder of custom profiles, and files that are not profiles.
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "foundation/published_props_compare.h"
#include "media/conversion/encoder_templates.h"
#include "media/conversion/profile_xml_store.h"
#include "tests/common/peer_tools.h"
#include "tests/foundation/settings_environment.h"

namespace pelvor {
namespace encoder_profile_file_test {

namespace fs = std::filesystem;

// Reads in binary mode so the comparison sees the bytes as they lie on disk. A file that cannot be
// opened gives the same empty string as an empty file, so callers check for existence first or
// compare with text that is not empty.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The cases save into and load from the data folder under `dir_`, so no real profile of the user
// is touched. Several count or list what lies in the profile folder, which needs it to be free of
// other cases' files.
class ProfileFiles : public test::SettingsEnvironment {
protected:
    // With --noout the document itself is not printed, so whatever xmllint writes is a message.
    // The output is checked beside the status because a warning can come with status 0.
    static void ExpectValidXml(const fs::path& file) {
        const test::Result lint = test::RunPeer("xmllint --noout " + test::Quote(file));
        EXPECT_EQ(lint.Status, 0) << file << ": " << lint.Output;
        EXPECT_EQ(lint.Output, "");
    }

    // Sets the text properties and all three lists, so a property lost in saving shows in a
    // comparison. The description holds &, <, > and quotes, which a writer has to escape in XML;
    // the image index is what makes the profile count as custom.
    static void Fill(TZELEncoderContext& profile, const std::string& name) {
        profile.SetContextName(name);
        profile.SetDescription("Small & <quick> \"files\"");
        profile.SetDefaultFileExtension("mkv");
        profile.SetVideoProfile("codec=h264\nwidth=1280\nheight=720\nfilter.crop=1\n");
        profile.SetAudioProfile("codec=aac\nab=128000\n");
        profile.SetSubtitleProfile("codec=raw\n");
        profile.SetImageIndex(TZELEncoderContext::kCustomImageIndex);
    }

    // Where SaveToXML puts a file when it is given no path.
    fs::path Folder() const { return dir_.path() / "data" / "custom_profiles"; }
};

// Goes from the object to the file, past xmllint, and back into a fresh object. The stars stay in
// the file name, while the loaded object also remembers the path it came from.
TEST_F(ProfileFiles, SavedProfileIsValidXmlAndLoadsBackEqual) {
    TZELEncoderContext profile;
    Fill(profile, "Web *HQ*");
    ASSERT_TRUE(profile.SaveToXML());
    const fs::path file = Folder() / "Web *HQ*.xml";
    ASSERT_TRUE(fs::exists(file));
    ExpectValidXml(file);
    const std::string text = ReadAll(file);
    EXPECT_NE(text.find("<Doravel_profile>"), std::string::npos) << text;
    EXPECT_NE(text.find("<ZEL_custom_profile>"), std::string::npos) << text;

    TZELEncoderContext loaded;
    ASSERT_TRUE(loaded.LoadFromXML(file));
    EXPECT_EQ(loaded.CustomFilename(), file.string());
    EXPECT_TRUE(SamePublishedProps(&profile, &loaded));
    // The file holds the lists as a read leaves them.
    EXPECT_EQ(loaded.VideoProfile(), "codec=h264\nwidth=1280\nheight=720\nfilter.crop=1\n"
                                     "flags=+global_header\npix_fmt=yuv420p\npreset=slow\n");
    // RawProfile shows a list without adjusting it. Both objects have been read by now, so both
    // hold the lines a read adds: global_header for mkv, the default pix_fmt, and the slow preset
    // that *HQ* in the name brings.
    EXPECT_EQ(*loaded.RawProfile(AVMEDIA_TYPE_VIDEO), *profile.RawProfile(AVMEDIA_TYPE_VIDEO));
    EXPECT_EQ(loaded.Description(), "Small & <quick> \"files\"");
    EXPECT_TRUE(loaded.CustomContext());
}

// Saving does not tie an object to the file it wrote: the second and third saves of the same
// object make new files. Loading does make that tie, which is why the save further down replaces
// P_1.xml.
TEST_F(ProfileFiles, NewProfilesNeverReplaceAnotherFile) {
    TZELEncoderContext profile;
    Fill(profile, "P");
    ASSERT_TRUE(profile.SaveToXML());
    ASSERT_TRUE(profile.SaveToXML());
    ASSERT_TRUE(profile.SaveToXML());
    EXPECT_TRUE(fs::exists(Folder() / "P.xml"));
    EXPECT_TRUE(fs::exists(Folder() / "P_1.xml"));
    // P is taken, so 1 is appended; P_1 is taken too, so 2 is appended to the name just tried. The
    // result is P_1_2, not P_2.
    EXPECT_TRUE(fs::exists(Folder() / "P_1_2.xml"));
    // Saving under the name a profile was loaded from replaces that file.
    TZELEncoderContext loaded;
    ASSERT_TRUE(loaded.LoadFromXML(Folder() / "P_1.xml"));
    loaded.SetDescription("changed");
    ASSERT_TRUE(loaded.SaveToXML());
    TZELEncoderContext again;
    ASSERT_TRUE(again.LoadFromXML(Folder() / "P_1.xml"));
    EXPECT_EQ(again.Description(), "changed");
    // Still three entries: the replacing save made no fourth profile and left no temporary file
    // behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 3);
}

TEST_F(ProfileFiles, NamesBecomeFileNamesInsideTheFolder) {
    // In "../../evil" the four dots and two slashes become six underscores, while the dot inside
    // "v1.2 DVD" stays. The full name is kept inside the XML, so it loads back even where the file
    // name was changed or cut to 200 characters. Rows share one folder, so their file names must
    // differ: a repeated one would be saved with a number appended.
    const struct {
        std::string name, file, loaded_name;
    } cases[] = {
        {"../../evil", "______evil.xml", "../../evil"},
        {"a/b\\c", "a_b_c.xml", "a/b\\c"},
        {"..", "__.xml", ".."},
        {".hidden", "_hidden.xml", ".hidden"},
        // XML cannot hold the control character; the file stays valid without it
        {"tab\there\x01", "tab_here_.xml", "tab\there"},
        {"", "_.xml", ""},
        {"v1.2 DVD", "v1.2 DVD.xml", "v1.2 DVD"},
        {std::string(300, 'n'), std::string(200, 'n') + ".xml", std::string(300, 'n')},
    };
    for (const auto& c : cases) {
        TZELEncoderContext profile;
        Fill(profile, c.name);
        ASSERT_TRUE(profile.SaveToXML()) << c.name;
        const fs::path file = Folder() / c.file;
        ASSERT_TRUE(fs::exists(file)) << c.name;
        ExpectValidXml(file);
        TZELEncoderContext loaded;
        ASSERT_TRUE(loaded.LoadFromXML(file)) << c.name;
        EXPECT_EQ(loaded.ContextName(), c.loaded_name);
    }
    // From data/custom_profiles, one step up leads to data and two steps to the root of the
    // scratch folder. A name used as a path would have left its file there.
    EXPECT_FALSE(fs::exists(dir_.path() / "data" / "evil.xml"));
    EXPECT_FALSE(fs::exists(dir_.path() / "evil.xml"));
}

TEST_F(ProfileFiles, FailedSaveKeepsTheOldFile) {
    TZELEncoderContext profile;
    Fill(profile, "Keep");
    // A name so long that no temporary file fits beside it: the write fails (also as root).
    const fs::path file = dir_.path() / (std::string(250, 'k') + ".xml");
    // The name has 250 + 4 = 254 bytes, one below the usual limit of 255. The old file can
    // therefore be made, but not a longer name beside it.
    dir_.Write(file.filename().string(), "the old profile");
    EXPECT_FALSE(profile.SaveToXML(file));
    EXPECT_EQ(ReadAll(file), "the old profile");

    // A folder that cannot be made: nothing saved, nothing claimed.
    dir_.Write("data/custom_profiles", "a file where the folder should be");
    // The plain file can stand here because the save above was given its own path and had no need
    // of the default folder.
    EXPECT_FALSE(profile.SaveToXML());
    EXPECT_EQ(ReadAll(dir_.path() / "data" / "custom_profiles"),
              "a file where the folder should be");
}

TEST_F(ProfileFiles, FilesThatAreNoProfilesDoNotLoad) {
    TZELEncoderContext good;
    Fill(good, "Good");
    ASSERT_TRUE(good.SaveToXML());
    // A file known to be good is the base for two of the bad ones, so they differ from it just in
    // the damage described.
    const std::string valid = ReadAll(Folder() / "Good.xml");

    std::string bad_index = valid;
    const std::size_t at = bad_index.find("<ImageIndex>6<");
    ASSERT_NE(at, std::string::npos) << valid;
    // The 14 characters are the opening tag (12), the digit and the "<" of the closing tag.
    // Putting that "<" back keeps the XML well formed, so the number alone is at fault. The check
    // before it matters: replace() throws when the position is npos.
    bad_index.replace(at, 14, "<ImageIndex>six<");

    // A row should fail for its own reason alone. The oversized one is a proper profile whose
    // description already fills kMaxFileSize, so its tags push the file over the limit.
    const struct {
        const char* what;
        std::string content;
    } cases[] = {
        {"not XML", "codec=h264"},
        {"truncated", valid.substr(0, valid.size() / 2)},
        {"another root", "<settings><ZEL_custom_profile/></settings>"},
        {"no profile element", "<Doravel_profile/>"},
        {"a number that is no number", bad_index},
        {"too large", "<Doravel_profile><ZEL_custom_profile><Description>" +
                          std::string(TProfileXmlStore::kMaxFileSize, 'x') +
                          "</Description></ZEL_custom_profile></Doravel_profile>"},
    };
    for (const auto& c : cases) {
        const fs::path file = dir_.Write(std::string("bad/") + c.what + ".xml", c.content);
        TZELEncoderContext profile;
        EXPECT_FALSE(profile.LoadFromXML(file)) << c.what;
        // A refused file must not be remembered as the profile's own, as a loaded one is.
        EXPECT_EQ(profile.CustomFilename(), "") << c.what;
    }
    EXPECT_FALSE(TZELEncoderContext().LoadFromXML(dir_.path() / "missing.xml"));
}

TEST_F(ProfileFiles, LoadCustomContextsSkipsWhatDoesNotLoad) {
    TZELEncoderContext profile;
    // B is saved before A, so the order checked below comes from sorting and not from the order of
    // saving.
    Fill(profile, "B");
    ASSERT_TRUE(profile.SaveToXML());
    Fill(profile, "A");
    ASSERT_TRUE(profile.SaveToXML());
    dir_.Write("data/custom_profiles/broken.xml", "<Doravel_profile>");
    dir_.Write("data/custom_profiles/notes.txt", "not a profile");
    // A folder whose name ends in .xml must be passed over like the broken file and the text file.
    fs::create_directories(Folder() / "folder.xml");

    TZELEncoderContextCollection contexts;
    // An entry from before the load, which has to be gone afterwards: the count of 3 is the
    // placeholder, A and B.
    contexts.AddContext(false).SetContextName("old");
    ASSERT_TRUE(contexts.LoadCustomContexts());
    ASSERT_EQ(contexts.Count(), 3u);
    const TZELEncoderContext& placeholder = *contexts.GetContext(0);
    EXPECT_TRUE(placeholder.Dummy);
    EXPECT_TRUE(placeholder.CustomContext());
    EXPECT_EQ(placeholder.ContextName(), "Click here to add a custom profile...");
    EXPECT_EQ(contexts.GetContext(1)->ContextName(), "A");
    EXPECT_EQ(contexts.GetContext(2)->ContextName(), "B");
    EXPECT_EQ(contexts.GetContext(2)->CustomFilename(), (Folder() / "B.xml").string());
    EXPECT_FALSE(contexts.GetContext(1)->Dummy);

    // Another folder, given; one without a loadable file answers false but keeps the entry.
    const fs::path other = dir_.path() / "other";
    fs::create_directories(other);
    ASSERT_TRUE(fs::copy_file(Folder() / "A.xml", other / "only.xml"));
    ASSERT_TRUE(contexts.LoadCustomContexts(other));
    EXPECT_EQ(contexts.Count(), 2u);
    // The count drops to 1 because a failed load also clears the profiles of the load before it,
    // leaving just the placeholder.
    EXPECT_FALSE(contexts.LoadCustomContexts(dir_.path() / "nowhere"));
    EXPECT_EQ(contexts.Count(), 1u);
}

} // namespace encoder_profile_file_test
} // namespace pelvor
