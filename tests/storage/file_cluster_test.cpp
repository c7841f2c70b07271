/*
 * Runs the file cluster, an ordered row of files addressed as one span of bytes, over small files
 * in a scratch folder. The tests fill clusters in several ways: member by member, from a text
 * list, by following numbered names on disk, or by planning the parts of an output still to be
 * written. They then compare member names and start offsets, which have to stay gapless after
 * inserting, removing or resizing. Builders that look for existing parts need the files made
 * first, while writer builders work from names alone.
 */
#include "storage/file_cluster.h"

#include <gtest/gtest.h>

#include "storage/file_cluster_stream.h"
#include "storage/path_text.h"
#include "storage_test_support.h"

namespace pelvor {
namespace file_cluster_test {

using test::Bytes;

class FileClusterTest : public ::testing::Test {
protected:
    // Creates missing parent folders, so a name such as "one/a.ts" works, and returns the full
    // path. Calling it again with the same name rewrites the file at the new size, which is how
    // CheckAndFixTakesPresentSizes changes a member behind the cluster's back.
    std::string Make(const std::string& name, std::size_t size) {
        const std::string file = folder.file(name);
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        test::WriteFile(file, test::Pattern(size));
        return file;
    }
    // Cuts each member down to its last path component, so expectations need not contain the
    // scratch folder's path.
    static std::vector<std::string> Names(const TFileCluster& cluster) {
        std::vector<std::string> names;
        for (std::int32_t i = 0; i < cluster.Count(); ++i)
            names.push_back(ExtractFileName(cluster.Files(i).GetFileName()));
        return names;
    }
    static std::vector<std::int64_t> Offsets(const TFileCluster& cluster) {
        std::vector<std::int64_t> offsets;
        for (std::int32_t i = 0; i < cluster.Count(); ++i)
            offsets.push_back(cluster.Files(i).GetCluster_offset());
        return offsets;
    }

    test::ScratchFolder folder;
};

TEST_F(FileClusterTest, AppendedMembersFollowEachOtherWithoutGap) {
    TFileCluster cluster;
    // The file exists with 1000 bytes, so its real size wins over the limit of 4096. That puts b
    // at offset 1000 and makes the whole 1000 + 500 = 1500.
    TFileAtom* a = cluster.AddFileAtom(Make("a", 1000), 4096);
    TFileAtom* b = cluster.AddFileAtom(Make("b", 500), 0);
    EXPECT_EQ(a->MaxFileSize(), 1000);
    EXPECT_EQ(b->GetCluster_offset(), 1000);
    EXPECT_EQ(cluster.size(), 1500);
    // No path was set, so the cluster takes the folder of its members. The stored name is then
    // relative to it, and GetFileName joins the two again.
    EXPECT_EQ(cluster.Path(), folder.text());
    EXPECT_EQ(a->StoredName(), "a");
    EXPECT_EQ(a->GetFileName(), folder.file("a"));

    // A missing member keeps its limit as span; the next member starts after it.
    TFileCluster writer;
    TFileAtom* missing = writer.AddFileAtom(folder.file("none"), 4096);
    EXPECT_EQ(missing->GetFileSize(), 0);
    EXPECT_EQ(missing->MaxFileSize(), 4096);
    EXPECT_EQ(writer.AddFileAtom(folder.file("none2"), 4096)->GetCluster_offset(), 4096);
}

TEST_F(FileClusterTest, InsertAndRemoveShiftLaterMembers) {
    TFileCluster cluster;
    cluster.AddFileAtom(Make("a", 100), 0);
    cluster.AddFileAtom(Make("c", 300), 0);
    // Inserting at index 1 puts b at 100, right after a, and pushes c from 100 to 100 + 200 = 300.
    cluster.InsertFileAtom(1, Make("b", 200), 0);
    EXPECT_EQ(Names(cluster), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(Offsets(cluster), (std::vector<std::int64_t>{0, 100, 300}));
    // Without a, both later members move down by its 100 bytes: b from 100 to 0 and c from 300 to
    // 200.
    EXPECT_TRUE(cluster.RemoveFileAtom(0));
    EXPECT_EQ(Offsets(cluster), (std::vector<std::int64_t>{0, 200}));
    // Two members remain, so 2 is one past the last valid index. Bad indexes are answered with
    // false.
    EXPECT_FALSE(cluster.RemoveFileAtom(2));
    EXPECT_FALSE(cluster.RemoveFileAtom(-1));
}

TEST_F(FileClusterTest, MembersOutsideThePathKeepTheirWholeName) {
    const std::string first = Make("one/a.ts", 10);
    const std::string second = Make("two/b.ts", 20);
    // The list mixes a quoted and a bare name, blanks around the separator, an empty entry between
    // two semicolons and a file that does not exist. The empty entry and the missing file are left
    // out, which leaves two members.
    auto cluster = TFileCluster::CreateMultifileCluster("  \"" + first + "\" ; " + second + ";;" +
                                                        folder.file("missing.ts"));
    ASSERT_EQ(cluster->Count(), 2);
    // The files lie in sibling folders, so a bare name joined to one common path would point to
    // the wrong place for one of them.
    EXPECT_EQ(cluster->Files(0).GetFileName(), first);
    EXPECT_EQ(cluster->Files(1).GetFileName(), second);
    std::string changed;
    // Both files still have the sizes recorded when they were added, so Check succeeds and names
    // no changed file.
    EXPECT_TRUE(cluster->Check(changed));
    EXPECT_EQ(changed, "");
}

TEST_F(FileClusterTest, FileNamesRoundTrip) {
    TFileCluster cluster;
    EXPECT_EQ(cluster.file_names(), "");
    const std::string spaced = Make("with blank.vob", 5);
    cluster.AddFileAtom(spaced, 0);
    // A blank also separates names in the list, so a name containing one has to be quoted to be
    // read back as a single member. The comma in the next name needs quotes for the same reason.
    EXPECT_EQ(cluster.file_names(), "\"" + spaced + "\"");
    cluster.AddFileAtom(Make("b,c.vob", 5), 0);
    const std::string names = cluster.file_names();
    EXPECT_EQ(names, "\"" + spaced + "\" \"" + folder.file("b,c.vob") + "\"");

    TFileCluster copy;
    copy.Setfile_names(names);
    EXPECT_TRUE(copy.Equals(&cluster));
    // The setter replaces the two earlier members and takes commas, blanks and single quotes too.
    // The files x and y do not exist yet become members, unlike in CreateMultifileCluster, which
    // drops missing files.
    copy.Setfile_names(folder.file("x") + "," + folder.file("y") + " '" + spaced + "'");
    EXPECT_EQ(Names(copy), (std::vector<std::string>{"x", "y", "with blank.vob"}));
}

TEST_F(FileClusterTest, EqualsComparesMemberNames) {
    TFileCluster empty1, empty2, a, b;
    // Two different empty clusters do not count as equal, but a cluster always equals itself, even
    // when empty.
    EXPECT_FALSE(empty1.Equals(&empty2));
    EXPECT_TRUE(empty1.Equals(&empty1));
    a.AddFileAtom(Make("a", 1), 0);
    // The names differ only in case, and that is enough to make the clusters unequal.
    b.AddFileAtom(folder.file("A"), 0);
    EXPECT_FALSE(a.Equals(&b));
    EXPECT_FALSE(a.Equals(nullptr));
    TFileCluster copy;
    copy.Assign(a);
    EXPECT_TRUE(copy.Equals(&a));
}

TEST_F(FileClusterTest, CheckAndFixTakesPresentSizes) {
    TFileCluster cluster;
    cluster.AddFileAtom(Make("a", 100), 0);
    cluster.AddFileAtom(Make("b", 200), 0);
    cluster.AddFileAtom(Make("c", 300), 0);
    // The cluster recorded 100 bytes for a. Rewriting it and deleting b afterwards leaves one
    // member with a wrong size and one that is gone.
    Make("a", 150);
    std::filesystem::remove(folder.file("b"));

    std::string changed;
    EXPECT_FALSE(cluster.Check(changed));
    // Only a is reported although b is missing as well, so a single call to Check does not list
    // all differences.
    EXPECT_EQ(changed, folder.file("a"));
    EXPECT_FALSE(cluster.Files(0).Check_file());
    EXPECT_EQ(cluster.Files(0).check_size(), 150);

    std::vector<std::string> report;
    // The result counts the corrected members: a takes its new size and b drops to zero, while c
    // is untouched.
    EXPECT_EQ(cluster.Check_and_fix(&report), 2);
    // The two messages name the file differently: a changed member by its stored name, a missing
    // one by its full path.
    EXPECT_EQ(report,
              (std::vector<std::string>{"File \"a\" changed: expected size 100 bytes, got 150.\r\n",
                                        "File \"" + folder.file("b") +
                                            "\" not found: expected size 200 bytes.\r\n"}));
    // The missing b stays in the cluster with an empty span, so b and c both start at 150. Indexes
    // of later members are therefore unchanged.
    EXPECT_EQ(Offsets(cluster), (std::vector<std::int64_t>{0, 150, 150}));
    EXPECT_TRUE(cluster.Check(changed));

    std::vector<std::string> list;
    EXPECT_EQ(cluster.Get_FileList(list, true), 3);
    // With true as second argument each entry carries its size after a comma.
    EXPECT_EQ(list[2], folder.file("c") + ",300");
}

TEST_F(FileClusterTest, DeleteOnDestroyRemovesTheMembers) {
    const std::string a = Make("a", 10);
    {
        // The inner block ends the cluster's life before the file is looked for. Deletion happens
        // in the destructor, not in SetDeleteOnDestroy.
        TFileCluster cluster;
        cluster.AddFileAtom(a, 0);
        EXPECT_TRUE(cluster.Exists());
        cluster.SetDeleteOnDestroy(true);
    }
    EXPECT_FALSE(std::filesystem::exists(a));
}

TEST_F(FileClusterTest, NumberedSplitsAreFound) {
    // Each case shows where the search for the next number stops. In the first, .003 is missing,
    // so .004 is not reached. In the fourth, 9 is followed by 10, but 011 is not accepted as the
    // number after 10 because of its leading zero.
    struct Case {
        std::vector<std::string> files; // the first one is given to the builder
        std::vector<std::string> members;
    } cases[] = {
        {{"rec.ts", "rec.ts.001", "rec.ts.002", "rec.ts.004"},
         {"rec.ts", "rec.ts.001", "rec.ts.002"}},
        {{"rec.000", "rec.001", "rec.002"}, {"rec.000", "rec.001", "rec.002"}},
        {{"show.001.ts", "show.002.ts", "show.003.ts"},
         {"show.001.ts", "show.002.ts", "show.003.ts"}},
        {{"take.9.mpg", "take.10.mpg", "take.011.mpg"}, {"take.9.mpg", "take.10.mpg"}},
        {{"single.ts"}, {"single.ts"}},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case keeps files of an earlier case from being taken for parts
        // of this one.
        test::ScratchFolder caseFolder;
        for (const std::string& f : c.files)
            test::WriteFile(caseFolder.file(f), test::Pattern(3));
        auto cluster = TFileCluster::CreateCluster(caseFolder.file(c.files.front()));
        EXPECT_EQ(Names(*cluster), c.members) << c.files.front();
    }
}

TEST_F(FileClusterTest, VobSetsAreReadFromTheGivenPartWithoutGap) {
    // Part 5 is left out on purpose, so part 6 must never appear in a result. The files are
    // created out of order, so the order of the members has to come from their numbers.
    for (const char* name : {"VTS_03_2.VOB", "VTS_03_3.VOB", "VTS_03_4.VOB", "VTS_03_6.VOB",
                             "VTS_03_0.VOB", "VTS_03_1.VOB", "VIDEO_TS.VOB"})
        Make(name, 10);
    // Reading starts at the part that was named, so part 1 is not included although it exists.
    EXPECT_EQ(Names(*TFileCluster::CreateVobCluster(folder.file("VTS_03_2.VOB"))),
              (std::vector<std::string>{"VTS_03_2.VOB", "VTS_03_3.VOB", "VTS_03_4.VOB"}));
    EXPECT_EQ(Names(*TFileCluster::CreateCluster(folder.file("VIDEO_TS.VOB"))),
              (std::vector<std::string>{"VIDEO_TS.VOB"}));
    // Given the IFO name, the flag picks between the two kinds of VOB: false gives the parts from
    // 1 upward, true gives part 0 alone. The IFO itself is never created here, so its name is
    // enough.
    EXPECT_EQ(
        Names(*TFileCluster::CreateVobSetReaderCluster(folder.file("VTS_03_0.IFO"), false)),
        (std::vector<std::string>{"VTS_03_1.VOB", "VTS_03_2.VOB", "VTS_03_3.VOB", "VTS_03_4.VOB"}));
    EXPECT_EQ(Names(*TFileCluster::CreateVobSetReaderCluster(folder.file("VTS_03_0.IFO"), true)),
              (std::vector<std::string>{"VTS_03_0.VOB"}));
    // VIDEO_TS has no numbered parts, so even false leads to its single VOB.
    EXPECT_EQ(Names(*TFileCluster::CreateVobSetReaderCluster(folder.file("VIDEO_TS.IFO"), false)),
              (std::vector<std::string>{"VIDEO_TS.VOB"}));
}

TEST_F(FileClusterTest, VobWriterClustersHoldNineLimitedParts) {
    TFileCluster cluster;
    // The 5 in the given name does not matter: the parts run from 1 to 9. None of them exists, so
    // each spans its full limit and part i + 1 starts at i times that limit.
    cluster.BuildVobWriterCluster(folder.file("out/VTS_02_5.VOB"));
    ASSERT_EQ(cluster.Count(), 9);
    for (std::int32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(cluster.Files(i).GetFileName(),
                  folder.file("out/VTS_02_" + std::to_string(i + 1) + ".VOB"));
        EXPECT_EQ(cluster.Files(i).MaxFileSize(), kVobFileSizeLimit);
        EXPECT_EQ(cluster.Files(i).GetCluster_offset(), i * kVobFileSizeLimit);
    }
    // Building again replaces the nine members. Part 0 stands alone, as a set has just one such
    // file.
    cluster.BuildVobWriterCluster(folder.file("out/VTS_02_0.VOB"));
    EXPECT_EQ(Names(cluster), (std::vector<std::string>{"VTS_02_0.VOB"}));
    // Title set 0 with the last argument true maps to VIDEO_TS.VOB instead of a VTS name.
    auto menu = TFileCluster::CreateVobWriterCluster(folder.text(), 0, true);
    EXPECT_EQ(Names(*menu), (std::vector<std::string>{"VIDEO_TS.VOB"}));
}

TEST_F(FileClusterTest, SpannedWriterAndReaderAgreeOnPartNames) {
    TFileCluster writer;
    writer.SetPath(folder.text());
    // The first part keeps the plain name and numbering starts at 00 with the second, so three
    // parts end at 01. The path is set beforehand because the name is given without a folder.
    writer.BuildSpannedWriterFileCluster("image.iso", 3, 4096);
    EXPECT_EQ(Names(writer), (std::vector<std::string>{"image.iso", "image00.iso", "image01.iso"}));
    // The reader is not told the number of parts, so the files must exist on disk for it to find
    // all three.
    for (const std::string& name : Names(writer))
        Make(name, 4096);

    TFileCluster reader;
    reader.SetPath(folder.text());
    reader.BuildSpannedReaderFileCluster("image.iso");
    EXPECT_TRUE(reader.Equals(&writer));

    // A total of exactly one part size already plans a second part, while one byte less stays with
    // one. The first part's limit is the full part size in both cases.
    for (const auto& [total, parts] :
         {std::pair{kSpannedPartSize, 2}, std::pair{kSpannedPartSize - 1, 1}}) {
        test::ScratchFolder spanned;
        auto stream = TFileCluster::CreateSpannedWriterStream(spanned.file("big.iso"), total);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->FileCluster().Count(), parts) << total;
        EXPECT_EQ(stream->FileCluster().Files(0).MaxFileSize(), kSpannedPartSize);
    }
}

} // namespace file_cluster_test
} // namespace pelvor
