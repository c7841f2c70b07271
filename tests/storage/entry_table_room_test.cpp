#include "storage/entry_table_room.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "foundation/unicode_text.h"
#include "storage/image_tree.h"

namespace pelvor {
namespace entry_table_room_test {

constexpr std::int64_t kSector = 2048;
// Beyond what entries take, a layout rounds the image to blocks of 16 sectors and UDF 2.50's
// metadata (mirrored) to units of 32.
constexpr std::int64_t kRoundingSlack = (16 + 2 * 32) * kSector;

TFindData Entry(const std::string& name, bool folder) {
    TFindData data;
    data.FileName = name;
    if (folder) data.Attributes = kFileAttributeDirectory;
    return data;
}

// Fills `into` with entries and answers what the rule gives them.
using TreeFiller = std::function<std::int64_t(TDirEntry& into)>;

std::int64_t AddFile(TDirEntry& into, const std::string& name) {
    into.AddFile("/nowhere/" + name, Entry(name, false));
    return FileTableBytesAtMost(Utf8ToUtf16(name).size());
}

std::int64_t AddFolder(TDirEntry& into, const std::string& name, TDirEntry*& added) {
    added = &into.AddDir(Entry(name, true));
    return FolderTableBytesAtMost(Utf8ToUtf16(name).size());
}

std::string Repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

// What entries add to a laid-out image is at most what the rule gives them, for every set
// of file systems; the rule stays close to its worst case (UDF 2.50's mirrored metadata) and
// within twice what the bridge takes.
TEST(EntryTableRoom, BoundsWhatEntriesAddToTheLaidOutImage) {
    const struct {
        const char* Name;
        TreeFiller Fill;
    } trees[] = {
        {"many small files",
         [](TDirEntry& root) {
             std::int64_t rule = 0;
             for (int i = 0; i < 300; ++i)
                 rule += AddFile(root, "f" + std::to_string(i) + ".txt");
             return rule;
         }},
        {"folders twelve deep, a file in each",
         [](TDirEntry& root) {
             std::int64_t rule = 0;
             TDirEntry* at = &root;
             for (int level = 1; level <= 12; ++level) {
                 rule += AddFolder(*at, "level " + std::to_string(level), at);
                 rule += AddFile(*at, "file.txt");
             }
             return rule;
         }},
        {"long names",
         [](TDirEntry& root) {
             std::int64_t rule = 0;
             for (int i = 0; i < 40; ++i)
                 rule += AddFile(root, std::string(200, 'n') + std::to_string(i) + ".dat");
             return rule;
         }},
        {"long names beyond Latin-1, in folders",
         [](TDirEntry& root) {
             std::int64_t rule = 0;
             for (int f = 0; f < 5; ++f) {
                 TDirEntry* folder = nullptr;
                 rule += AddFolder(root, Repeated("\xCE\xBB", 90) + std::to_string(f), folder);
                 for (int i = 0; i < 10; ++i)
                     rule += AddFile(*folder, Repeated("\xCE\xBB", 120) + std::to_string(i));
             }
             return rule;
         }},
    };
    const struct {
        const char* Name;
        bool Iso, Joliet, Udf;
        TUDF_Revision Revision;
        int Closeness; // percent of what the tree adds the rule stays within; 0: unbounded
    } systems[] = {
        {"ISO 9660 and Joliet", true, true, false, UDF_102, 0},
        {"bridge with UDF", true, true, true, UDF_102, 200},
        {"UDF 2.50 alone", false, false, true, UDF_250, 150},
    };
    for (const auto& system : systems)
        for (const auto& tree : trees) {
            SCOPED_TRACE(std::string(system.Name) + ", " + tree.Name);
            TImageTree image;
            image.IncludeIso = system.Iso;
            image.IncludeJoliet = system.Joliet;
            image.IncludeUdf = system.Udf;
            image.UDF_Rev = system.Revision;
            const std::int64_t empty = image.LaidOutImageSectors();
            const std::int64_t rule = tree.Fill(image.rootdir());
            const std::int64_t added = (image.LaidOutImageSectors() - empty) * kSector;
            EXPECT_LE(added, rule + kRoundingSlack);
            if (system.Closeness > 0) {
                EXPECT_LE(rule, added * system.Closeness / 100 + kRoundingSlack);
            }
        }
}

} // namespace entry_table_room_test
} // namespace pelvor
