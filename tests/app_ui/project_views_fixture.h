// The project views in a test window over a scratch project, with the scripted prompt
// answering their questions and the structure-changed notification routed back to them as
// the main window routes it.
#pragma once

#include <QSortFilterProxyModel>
#include <QTreeView>

#include <memory>

#include "app/ui/views/project_views.h"
#include "tests/app/project_fixture.h"
#include "tests/app/scripted_prompt.h"
#include "tests/common/qt_test_application.h"

namespace pelvor::test {

class ProjectViewsTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        TestApplication();
        prompt_ = std::make_shared<ScriptedPrompt>();
        RegisterUserPrompt(prompt_);
        project_->SetProjectMode(PM_Data);
        views_ = std::make_unique<TProjectViews>(*project_);
        project_->OnStructureChanged = [this] { views_->Refresh(); };
    }
    void TearDown() override {
        project_->OnStructureChanged = nullptr;
        views_.reset();
        RegisterUserPrompt(nullptr);
        ProjectTest::TearDown();
    }

    // The list's index of an entry of the folder shown.
    QModelIndex Row(const TManagerBaseEntry& entry, int column = FLC_Name) {
        const int row = views_->FileModel().RowOf(entry);
        EXPECT_GE(row, 0) << entry.TargetName();
        return views_->FileProxy().mapFromSource(views_->FileModel().index(row, column));
    }
    void SelectRows(std::initializer_list<const TManagerBaseEntry*> entries) {
        views_->vst_Files->clearSelection();
        for (const TManagerBaseEntry* entry : entries)
            views_->vst_Files->selectionModel()->select(Row(*entry), QItemSelectionModel::Select |
                                                                         QItemSelectionModel::Rows);
    }
    void Show(TManagerFolderEntry& folder) {
        views_->Refresh();
        views_->SelectFolder(&folder);
    }

    std::shared_ptr<ScriptedPrompt> prompt_;
    std::unique_ptr<TProjectViews> views_;
};

} // namespace pelvor::test
