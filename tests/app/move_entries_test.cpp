/*
 * Builds a small data project before each test and moves its entries with MoveEntries, then checks
 * the return value, the parents and the order of the target names. The fixture keeps pointers to
 * the entries it creates, so a test can name source and target directly and follow them after the
 * move. A handler on the project counts the conflict questions in asked_ and answers them with
 * choice_, which a test may change before it moves anything.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/project_fixture.h"

namespace pelvor::test {
namespace move_entries_test {

// A data project:  \A\ (B\ (C\), x.txt, y.txt, z.txt), \D\ (B\), \w.txt
class MoveEntriesTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        project_->SetProjectMode(PM_Data);
        a_ = &Root().NewFolder(0, nullptr, "A");
        b_ = &a_->NewFolder(0, nullptr, "B");
        c_ = &b_->NewFolder(0, nullptr, "C");
        x_ = &a_->NewFile(0, nullptr, "/src/x.txt");
        y_ = &a_->NewFile(0, nullptr, "/src/y.txt");
        z_ = &a_->NewFile(0, nullptr, "/src/z.txt");
        d_ = &Root().NewFolder(0, nullptr, "D");
        db_ = &d_->NewFolder(0, nullptr, "B");
        w_ = &Root().NewFile(0, nullptr, "/src/w.txt");
        // Reads choice_ when it is called, so a value set after SetUp still takes effect. The
        // policy set it receives is left as it came.
        project_->OnFoundFileDoublon = [this](TManagerBaseEntry&, const std::string&,
                                              TFileDuplicatePolicySet&, TFileCompareResult,
                                              TConflictChoice& choice) {
            ++asked_;
            choice = choice_;
        };
    }

    // Borrowed from the project's tree. The tests go on using them after a move, so a move has to
    // relocate the entry itself and not put a copy in its place.
    TManagerFolderEntry *a_, *b_, *c_, *d_, *db_;
    TManagerFileEntry *x_, *y_, *z_, *w_;
    TConflictChoice choice_ = TConflictChoice::KeepBoth;
    int asked_ = 0;
};

TEST_F(MoveEntriesTest, FileOntoAFileOfItsFolderTakesItsPlace) {
    EXPECT_TRUE(project_->MoveEntries(*z_, *x_));
    EXPECT_EQ(TargetNames(*a_), (std::vector<std::string>{"B\\", "z.txt", "x.txt", "y.txt"}));
    // z.txt now stands before y.txt, so this move goes downwards: from z, x, y it takes the last
    // place, after y.txt and not before it.
    EXPECT_TRUE(project_->MoveEntries(*z_, *y_));
    EXPECT_EQ(TargetNames(*a_), (std::vector<std::string>{"B\\", "x.txt", "y.txt", "z.txt"}));
    EXPECT_EQ(asked_, 0);
}

TEST_F(MoveEntriesTest, EntriesGoToTheEndOfTheTargetFolder) {
    EXPECT_TRUE(project_->MoveEntries(*w_, *y_)); // onto a file of another folder
    EXPECT_EQ(w_->Parent(), a_);
    EXPECT_EQ(TargetNames(*a_),
              (std::vector<std::string>{"B\\", "x.txt", "y.txt", "z.txt", "w.txt"}));
    EXPECT_TRUE(project_->MoveEntries(*c_, *d_)); // a folder onto a folder
    EXPECT_EQ(c_->Parent(), d_);
    EXPECT_EQ(TargetNames(*d_), (std::vector<std::string>{"B\\", "C\\"}));
    EXPECT_EQ(b_->FolderCount(false), 0);
    EXPECT_EQ(c_->MediaPath(), "\\D\\C\\");
}

TEST_F(MoveEntriesTest, SameNamedFolderAsksAndKeepingBothNumbersTheMovedOne) {
    EXPECT_TRUE(project_->MoveEntries(*b_, *d_));
    EXPECT_EQ(asked_, 1);
    EXPECT_EQ(TargetNames(*d_), (std::vector<std::string>{"B\\", "B_1\\"}));
    EXPECT_EQ(b_->Parent(), d_);
    EXPECT_EQ(c_->MediaPath(), "\\D\\B_1\\C\\");
}

TEST_F(MoveEntriesTest, RefusedConflictsMoveNothing) {
    for (const TConflictChoice answer : {TConflictChoice::KeepExisting, TConflictChoice::Replace}) {
        SCOPED_TRACE(static_cast<int>(answer));
        // Replacing a folder merges it into the one there: a move cannot merge, so it is
        // refused rather than leaving two folders with one name.
        choice_ = answer;
        // Both answers can run on one fixture because a refusal leaves b_ under a_ for the next
        // round.
        EXPECT_FALSE(project_->MoveEntries(*b_, *d_));
        EXPECT_EQ(b_->Parent(), a_);
        EXPECT_EQ(TargetNames(*d_), (std::vector<std::string>{"B\\"}));
    }
}

TEST_F(MoveEntriesTest, RefusedMovesChangeNothing) {
    const struct {
        const char* what;
        TManagerBaseEntry* src;
        TManagerBaseEntry* dst;
    } cases[] = {
        {"onto itself", a_, a_},         {"into its child", a_, b_},
        {"into its grandchild", a_, c_}, {"onto a file below itself", a_, x_},
        {"the root", &Root(), d_},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(project_->MoveEntries(*c.src, *c.dst));
        EXPECT_EQ(a_->Parent(), &Root());
        EXPECT_EQ(c_->Parent(), b_);
        EXPECT_EQ(TargetNames(Root()), (std::vector<std::string>{"A\\", "D\\", "w.txt"}));
    }
    x_->State = BS_ReadOnly;
    EXPECT_FALSE(project_->MoveEntries(*x_, *d_));
    EXPECT_EQ(x_->Parent(), a_);
}

TEST_F(MoveEntriesTest, OntoItsOwnFolderChangesNothing) {
    EXPECT_TRUE(project_->MoveEntries(*y_, *a_));
    // x_ lies in a_, which already holds b_, so b_ meets no other entry of its name and no
    // question is due.
    EXPECT_TRUE(project_->MoveEntries(*b_, *x_)); // a file of its own folder
    EXPECT_EQ(TargetNames(*a_), (std::vector<std::string>{"B\\", "x.txt", "y.txt", "z.txt"}));
    EXPECT_EQ(asked_, 0);
}

} // namespace move_entries_test
} // namespace pelvor::test
