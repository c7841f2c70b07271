// The tree refresher's records and which nodes it refreshes.
#include <QStandardItemModel>
#include <QTreeView>
#include <gtest/gtest.h>

#include "app/ui/tree_refresher.h"
#include "tests/common/qt_test_application.h"

namespace pelvor::test {
namespace tree_refresher_test {

// Drives the updater over a three-row model shown in one view and judges it by the counts, flags
// and lookups it returns. Model indexes serve as the keys of its records. Model, view and updater
// are members, so every test starts with no records and with all rows visible.
class TreeRefresherTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        for (const char* text : {"a", "b", "c"})
            model_.appendRow(new QStandardItem(text));
        view_.setModel(&model_);
    }
    QModelIndex Node(int row) { return model_.index(row, 0); }

    QStandardItemModel model_;
    QTreeView view_;
    TMultiVTV_Updater updater_;
};

TEST_F(TreeRefresherTest, ANodeAddedTwiceKeepsOneRecord) {
    EXPECT_TRUE(updater_.Add(Node(0), &view_));
    EXPECT_TRUE(updater_.Add(Node(0), &view_));
    // Both calls to Add return true, so only the count, 1 rather than 2, shows that the second
    // added no record.
    EXPECT_EQ(updater_.UpdateTreeViews(true), 1);
    TVTV_Rec record;
    ASSERT_TRUE(updater_.find(Node(0), record));
    EXPECT_EQ(record.Tree, &view_);
    EXPECT_TRUE(updater_.ChangeNode(Node(0), Node(1)));
    EXPECT_FALSE(updater_.find(Node(0), record));
    EXPECT_TRUE(updater_.Remove(Node(1)));
    EXPECT_FALSE(updater_.Remove(Node(1)));
}

TEST_F(TreeRefresherTest, HiddenNodesAreSkippedUnlessAllAreAsked) {
    for (int row = 0; row < 3; ++row)
        updater_.Add(Node(row), &view_);
    view_.setRowHidden(1, {}, true);
    EXPECT_EQ(updater_.UpdateTreeViews(false), 2);
    EXPECT_EQ(updater_.UpdateTreeViews(true), 3);
    // Rows that are gone are never refreshed.
    model_.removeRow(2);
    // Row 1 is still hidden here, so it takes true to reach 2: rows 0 and 1 remain of the three
    // added.
    EXPECT_EQ(updater_.UpdateTreeViews(true), 2);
    updater_.Clear();
    EXPECT_EQ(updater_.UpdateTreeViews(true), 0);
}

} // namespace tree_refresher_test
} // namespace pelvor::test
